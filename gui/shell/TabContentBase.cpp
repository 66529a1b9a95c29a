/*
 * Builds the panels of a tab from its entries, wires them to the processor and keeps them placed
 * as the scale changes. The entries, panels and areas are parallel vectors under one index, and
 * the order lists hold such indices. createPanels does the work once, in passes, calling the hooks
 * of the derived class between steps; until it has finished, the built flag keeps layout,
 * painting, randomizing and resetting away from the panels. An entry that yields no panel leaves a
 * null slot, which the loops skip and paint marks as an empty place.
 */
#include "gui/shell/TabContentBase.h"

#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
// Sizes come from the member entries, already initialised by declaration order, since panelEntries
// has been moved from by then.
TabContentBase::TabContentBase (zuCustomLookAndFeel& lf, std::vector<PanelEntry> panelEntries, Orders panelOrders)
    : lookAndFeel (lf), entries (std::move (panelEntries)), orders (std::move (panelOrders)), panels (entries.size()), areas (entries.size())
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (false);
    // Clicks between the panels pass through to what lies behind, while the panels themselves
    // still get theirs.
    setInterceptsMouseClicks (false, true);
}

TabContentBase::~TabContentBase()
{
    setLookAndFeel (nullptr);
    // Destroys the panels explicitly, last index first, rather than leaving the order to the
    // vector.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        it->reset();
}

void TabContentBase::createPanels (ZuEffectAudioProcessor& processor)
{
    if (built)
        return;

    // An entry without a create function keeps its null slot. The indices are not checked, so the
    // lists must stay within the entries.
    for (auto index : orders.creation)
        if (const auto& create = entries[(size_t) index].create)
            panels[(size_t) index] = create (lookAndFeel);

    for (auto index : orders.setUp)
    {
        auto* panel = panels[(size_t) index].get();
        if (panel == nullptr)
            continue;
        const auto& entry = entries[(size_t) index];
        addAndMakeVisible (*panel);
        if (entry.setUp)
            entry.setUp (*panel, processor);
        // Comes after setUp so that the entry's title replaces one written there; an empty title
        // leaves the panel's own.
        if (auto* frame = dynamic_cast<EffectPanelFrame*> (panel); frame != nullptr && entry.title.isNotEmpty())
            frame->groupFrame.setText (entry.title);
        panel->parameterRandomizableStates = &processor.parameterRandomizableStates;
        panel->configureControls();
        panelSetUp (index);
    }
    afterSetUp (processor);

    // A pass of its own, so that each panel has been through set-up before the first one gets its
    // context.
    for (auto index : orders.context)
        if (auto* panel = panels[(size_t) index].get())
            panel->setRandomizationContext (&processor.randomizableStates, &processor.randomizationManager);
    afterContext (processor);

    // Must be set before resized(), which otherwise computes the areas but returns without placing
    // the panels.
    built = true;
    resized();
    repaint();
}

void TabContentBase::randomizePanels (float amount)
{
    if (built)
        for (auto& panel : panels)
            if (panel != nullptr)
                panel->randomizeParameters (amount);
}

void TabContentBase::resetPanelsToDefaults()
{
    if (built)
        for (auto& panel : panels)
            if (panel != nullptr)
                panel->resetParametersToDefaults();
}

// Needs no check of built, as the slots are null before creation. Panels whose entry has no hook
// are left alone.
void TabContentBase::applyThemeColours()
{
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr && entries[i].applyThemeColours)
            entries[i].applyThemeColours (*panels[i]);
}

std::vector<juce::Rectangle<int>> TabContentBase::getPanelBounds() const
{
    std::vector<juce::Rectangle<int>> bounds;
    if (! built)
        return bounds;
    // Missing panels are left out, so a position in the result is not a Panel value.
    for (auto index : orders.bounds)
        if (auto* panel = panels[(size_t) index].get())
            bounds.push_back (panel->getBounds());
    return bounds;
}

void TabContentBase::resized()
{
    // Computed even before the panels exist, so getPanelArea already gives valid places.
    // computeAreas must return one rectangle per entry, because the loops here and in paint index
    // it without a check.
    areas = computeAreas();
    if (! built)
        return;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] != nullptr)
            panels[i]->setBounds (areas[i]);
}

void TabContentBase::paint (juce::Graphics& g)
{
    if (! built)
        return;
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i] == nullptr)
            paintEmptyPlace (g, areas[i], entries[i].name);
}

void TabContentBase::paintEmptyPlace (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name)
{
    if (area.isEmpty())
        return;
    // Dashed, so that an empty place never passes for a finished panel.
    const auto outline = area.toFloat().reduced (0.5f);
    g.setColour (lookAndFeel.groupBkgColour.withAlpha (0.35f));
    g.fillRect (outline);
    const float dashes[] = { 6.0f, 4.0f };
    juce::Path frame, dashed;
    frame.addRectangle (outline);
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
    g.setColour (lookAndFeel.outlineColour);
    g.fillPath (dashed);
    g.setColour (lookAndFeel.textColour.withAlpha (0.7f));
    g.setFont (lookAndFeel.getDefaultFont());
    g.drawFittedText (name + " (not available)", area.reduced (4), juce::Justification::centred, 2);
}

int TabContentBase::scaled (float k) const
{
    return lookAndFeel.scaled (k);
}

// Each term is scaled on its own, which keeps the step between rows the same whole number. At
// scale 1, row 2 starts at 10 + 2 * 145 = 300 and ends at 435; the step exceeds the height of 135
// by a gap of 10.
std::vector<juce::Rectangle<int>> TabContentBase::gridAreas (const std::vector<GridPlace>& places) const
{
    std::vector<juce::Rectangle<int>> result;
    for (const auto& place : places)
        result.emplace_back (scaled (place.x), scaled (10.0f) + place.row * scaled (145.0f), scaled (place.width), scaled (135.0f));
    return result;
}
} // namespace zu::gui
