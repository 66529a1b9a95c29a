/*
 * Assembles the Tone tab: a list of entries pairs each panel type with the function that binds it
 * to its effect and parameters, and computeAreas gives each panel its place in four rows. The base
 * class takes the entries at construction and the panels come to life later, so code that reaches
 * one goes through getPanel and copes with null. The randomization strip is a member and visible
 * from the start, but it gets its managers and callbacks only when afterContext runs.
 */
#include "gui/shell/ToneTabContent.h"

#include "core/ParameterIds.h"
#include "core/ZuEffectAudioProcessor.h"
#include "gui/panels/tone/CabSimulator2Component.h"
#include "gui/panels/tone/EQSelectorComponent.h"
#include "gui/panels/tone/HpLpComponent.h"
#include "gui/panels/tone/MultibandSaturatorComponent.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    using Processor = ZuEffectAudioProcessor;

    // Member order.
    std::vector<TabContentBase::PanelEntry> toneEntries()
    {
        using T = TabContentBase;
        // The order is that of the Panel enum, eqSelector1 = 0 up to cabinet = 5, and computeAreas
        // returns its rectangles in the same order. A new panel has to take the same place in all
        // three.
        return {
            T::entry<EQSelectorComponent> ("EQ slot 1", {}, [] (auto& panel, Processor& p)
                                           { panel.setup (p, zu::ids::prefix::eqSlot1, zu::ids::prefix::graphicEq1, zu::ids::prefix::parametricEq1, &p.effectChain.graphicEq1, &p.effectChain.parametricEq1); }),
            T::entry<HpLpComponent> ("Filter 1", {}, [] (auto& panel, Processor& p)
                                     { panel.setup (&p.effectChain.filter1, &p.parameters, zu::ids::prefix::filter1); }),
            T::entry<EQSelectorComponent> ("EQ slot 2", {}, [] (auto& panel, Processor& p)
                                           { panel.setupSecondSlot (p, zu::ids::prefix::eqSlot2, zu::ids::prefix::graphicEq2, zu::ids::prefix::parametricEq2); }),
            T::entry<HpLpComponent> ("Filter 2", {}, [] (auto& panel, Processor& p)
                                     { panel.setup (&p.effectChain.filter2, &p.parameters, zu::ids::prefix::filter2); }),
            T::entry<MultibandSaturatorComponent> ("Amplifier", {}, [] (auto& panel, Processor& p)
                                                   { panel.setup (&p.effectChain.amplifier, &p.parameters); }),
            T::entry<CabSimulator2Component> ("Cabinet", {}, [] (auto& panel, Processor& p)
                                              { panel.setup (&p.effectChain.cabinet, &p.parameters); }),
        };
    }

    using ToneTab = ToneTabContent;

    const std::vector<int> toneMemberOrder { ToneTab::eqSelector1, ToneTab::filter1, ToneTab::eqSelector2, ToneTab::filter2, ToneTab::amplifier, ToneTab::cabinet };

} // namespace

// Of the four index lists only the second differs: it puts the amplifier before the second EQ
// slot, which is the order of the rows on screen from top to bottom.
ToneTabContent::ToneTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf, toneEntries(), { toneMemberOrder, { ToneTab::eqSelector1, ToneTab::filter1, ToneTab::amplifier, ToneTab::eqSelector2, ToneTab::filter2, ToneTab::cabinet }, toneMemberOrder, toneMemberOrder })
{
    addAndMakeVisible (strip);
    strip.setLookAndFeelPointer (&lf);
    strip.setRandomizationGroups ({ "tone" });
}

ToneTabContent::~ToneTabContent()
{
    // Takes back the pointer given in the constructor, so the strip no longer refers to the look
    // and feel while it is being destroyed.
    strip.setLookAndFeelPointer (nullptr);
}

void ToneTabContent::setModulationManager (modulation::zuModulationManager* manager)
{
    // Reaches only panels that exist at the time of the call, so it has to follow createPanels.
    // The two EQ selectors are not in the list.
    for (auto index : { filter1, filter2, amplifier, cabinet })
        if (auto* panel = getPanel (index))
            panel->setModulationManager (manager);
}

void ToneTabContent::forEachEqSelector (const std::function<void (EQSelectorComponent&)>& action)
{
    // The cast is unchecked: it holds because toneEntries puts an EQSelectorComponent at both of
    // these indices.
    for (auto index : { eqSelector1, eqSelector2 })
        if (auto* panel = getPanel (index))
            action (static_cast<EQSelectorComponent&> (*panel));
}

void ToneTabContent::randomizeEqBands (float amount)
{
    if (isBuilt())
        forEachEqSelector ([amount] (auto& selector)
                           { selector.randomizeParametricBands (amount); });
}

void ToneTabContent::resetEqBands()
{
    if (isBuilt())
        forEachEqSelector ([] (auto& selector)
                           { selector.resetParametricBands(); });
}

void ToneTabContent::afterContext (ZuEffectAudioProcessor& processor)
{
    strip.setRandomizationManager (&processor.randomizationManager);
    strip.setModulationManager (processor.randomizationManager.getModulationManager());
    // The graphic bands are redrawn without the amount; only the parametric bands scale with it.
    // The lambdas may capture this because the strip is a member and dies with the tab.
    strip.setOnRandomize ([this] (float amount)
                          {
                              forEachEqSelector ([] (auto& selector)
                                                 { selector.randomizeGraphicBands(); });
                              randomizeEqBands (amount); });
    strip.setOnReset ([this]
                      {
                          forEachEqSelector ([] (auto& selector)
                                             { selector.resetGraphicBands(); });
                          resetEqBands(); });
    // Adding a child again leaves its place in JUCE; the strip must lie in front of the panels.
    strip.toFront (false);
}

void ToneTabContent::resized()
{
    const auto w = strip.getRequiredWidth();
    const auto h = static_cast<int> (lookAndFeel.uiScale * lookAndFeel.smallButtonSize);
    // Anchored to the bottom right corner: in a 1400 by 580 tab at scale 1 the strip ends at x =
    // 1385 and y = 570, whatever width it asks for.
    strip.setBounds (getWidth() - scaled (15.0f) - w, getHeight() - scaled (10.0f) - h, w, h);
    TabContentBase::resized();
}

juce::Rectangle<int> ToneTabContent::cabinetSize() const
{
    // Only the width and height matter here, since computeAreas replaces the position. The cast
    // also yields null for a panel that does not exist yet.
    if (auto* cabinetPanel = dynamic_cast<CabSimulator2Component*> (getPanel (cabinet)))
        return cabinetPanel->getPreferredBounds();
    // Before the build, the room left below the other rows.
    return { scaled (1300.0f), scaled (115.0f) };
}

std::vector<juce::Rectangle<int>> ToneTabContent::computeAreas() const
{
    const auto x = scaled (20.0f);
    const auto y0 = scaled (10.0f);
    // Found by subtraction from scaled terms, so the filter's right edge lands exactly on x +
    // scaled (1355) at every scale. At scale 1 the EQ is 1170 wide, the filter starts at 1200 and
    // ends at 1375, and the rows start at 10, 160, 305 and 455.
    const auto eqWidth = scaled (1355.0f) - scaled (175.0f) - scaled (10.0f);
    const auto rowHeight = scaled (140.0f);
    const auto filterX = x + scaled (10.0f) + eqWidth;
    const auto y1 = y0 + scaled (150.0f);
    const auto y2 = y1 + scaled (145.0f);
    return {
        { x, y0, eqWidth, rowHeight },
        { filterX, y0, scaled (175.0f), rowHeight },
        { x, y2, eqWidth, rowHeight },
        { filterX, y2, scaled (175.0f), rowHeight },
        { x, y1, scaled (1355.0f) - scaled (55.0f), scaled (135.0f) },
        cabinetSize().withPosition (x, y2 + scaled (150.0f)),
    };
}
} // namespace zu::gui
