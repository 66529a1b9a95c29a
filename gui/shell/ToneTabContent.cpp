#include "gui/shell/ToneTabContent.h"

#include "core/ZuEffectAudioProcessor.h"
#include "gui/widgets/RandomizationManager.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
namespace
{
    // Member order. The panel classes join here as they land: a create and a set-up each.
    std::vector<TabContentBase::PanelEntry> toneEntries()
    {
        return {
            { "EQ slot 1", {}, {}, {}, {}, {} },
            { "Filter 1", {}, {}, {}, {}, {} },
            { "EQ slot 2", {}, {}, {}, {}, {} },
            { "Filter 2", {}, {}, {}, {}, {} },
            { "Amplifier", {}, {}, {}, {}, {} },
            { "Cabinet", {}, {}, {}, {}, {} },
        };
    }

    using P = ToneTabContent;

    const std::vector<int> memberOrder { P::eqSelector1, P::filter1, P::eqSelector2, P::filter2, P::amplifier, P::cabinet };

    // The cabinet panel reports its own size; its empty place takes the room left below.
    constexpr float cabinetPlaceWidth = 1000.0f, cabinetPlaceHeight = 115.0f;
} // namespace

ToneTabContent::ToneTabContent (zuCustomLookAndFeel& lf)
    : TabContentBase (lf, toneEntries(), { memberOrder, { P::eqSelector1, P::filter1, P::amplifier, P::eqSelector2, P::filter2, P::cabinet }, memberOrder, memberOrder })
{
    addAndMakeVisible (strip);
    strip.setLookAndFeelPointer (&lf);
    strip.setRandomizationGroups ({ "tone" });
}

ToneTabContent::~ToneTabContent()
{
    strip.setLookAndFeelPointer (nullptr);
}

void ToneTabContent::setModulationManager (modulation::zuModulationManager* manager)
{
    for (auto index : { filter1, filter2, amplifier, cabinet })
        if (auto* panel = getPanel (index))
            panel->setModulationManager (manager);
}

void ToneTabContent::forEachEqSelector (const std::function<void (RandomizableEffectComponent&)>& action)
{
    for (auto index : { eqSelector1, eqSelector2 })
        if (auto* panel = getPanel (index); panel != nullptr && action)
            action (*panel);
}

void ToneTabContent::randomizeEqBands (float amount)
{
    if (isBuilt() && eqBands.randomizeParametric)
        forEachEqSelector ([this, amount] (auto& selector)
                           { eqBands.randomizeParametric (selector, amount); });
}

void ToneTabContent::resetEqBands()
{
    if (isBuilt())
        forEachEqSelector (eqBands.resetParametric);
}

void ToneTabContent::afterContext (ZuEffectAudioProcessor& processor)
{
    strip.setRandomizationManager (&processor.randomizationManager);
    strip.setModulationManager (processor.randomizationManager.getModulationManager());
    strip.setOnRandomize ([this] (float amount)
                          {
                              forEachEqSelector (eqBands.randomizeGraphic);
                              randomizeEqBands (amount); });
    strip.setOnReset ([this]
                      {
                          forEachEqSelector (eqBands.resetGraphic);
                          resetEqBands(); });
    addAndMakeVisible (strip);
}

void ToneTabContent::resized()
{
    const auto w = strip.getRequiredWidth();
    const auto h = static_cast<int> (lookAndFeel.uiScale * lookAndFeel.smallButtonSize);
    strip.setBounds (getWidth() - scaled (15.0f) - w, getHeight() - scaled (10.0f) - h, w, h);
    TabContentBase::resized();
}

std::vector<juce::Rectangle<int>> ToneTabContent::computeAreas() const
{
    const auto x = scaled (20.0f);
    const auto y0 = scaled (10.0f);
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
        { x, y2 + scaled (150.0f), scaled (cabinetPlaceWidth), scaled (cabinetPlaceHeight) },
    };
}
} // namespace zu::gui
