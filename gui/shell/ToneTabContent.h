#pragma once

#include "gui/shell/TabContentBase.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace zu::gui
{
// The Tone tab: the two EQ slots with their filters, the amplifier and the cabinet, and the tab's
// own randomization strip for every control tagged "tone", which exists before the panels do.
class ToneTabContent : public TabContentBase
{
public:
    enum Panel
    {
        eqSelector1,
        filter1,
        eqSelector2,
        filter2,
        amplifier,
        cabinet
    };

    explicit ToneTabContent (zuCustomLookAndFeel&);
    ~ToneTabContent() override;

    void setModulationManager (modulation::zuModulationManager*);
    void randomizeEqBands (float amount);
    void resetEqBands();

    void resized() override;

    zu::zuRandomizationControlStrip strip;

private:
    // The EQ selectors' band operations, set by the constructor once the selector class is part
    // of the build; each acts only while its selector shows the matching EQ.
    struct EqBandActions
    {
        std::function<void (RandomizableEffectComponent&)> randomizeGraphic, resetGraphic, resetParametric;
        std::function<void (RandomizableEffectComponent&, float)> randomizeParametric;
    };
    EqBandActions eqBands;

    std::vector<juce::Rectangle<int>> computeAreas() const override;
    void afterContext (ZuEffectAudioProcessor&) override;
    void forEachEqSelector (const std::function<void (RandomizableEffectComponent&)>& action);
};
} // namespace zu::gui
