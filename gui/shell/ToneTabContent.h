#pragma once

#include "gui/shell/TabContentBase.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace zu::gui
{
class EQSelectorComponent;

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
    std::vector<juce::Rectangle<int>> computeAreas() const override;
    juce::Rectangle<int> cabinetSize() const;
    void afterContext (ZuEffectAudioProcessor&) override;
    void forEachEqSelector (const std::function<void (EQSelectorComponent&)>& action);
};
} // namespace zu::gui
