#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/HpLpControl.h"

namespace zu::dsp
{
class HpLpFilter;
}

namespace zu::gui
{
// The panel of one tone-stage high-/low-pass filter ("flt1" before the amplifier, "flt2" after).
// Its controls also answer the Tone tab's "tone" group; its own strip never switches the filter.
// A triggered update repaints it (message-thread callers only).
class HpLpComponent : public EffectPanelFrame, public juce::AsyncUpdater
{
public:
    explicit HpLpComponent (zuCustomLookAndFeel* lf);
    explicit HpLpComponent (zuCustomLookAndFeel& lf)
        : HpLpComponent (&lf) {}
    ~HpLpComponent() override;

    void setup (zu::dsp::HpLpFilter* filter, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    zu::HpLpControl hpLp;

private:
    void handleAsyncUpdate() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HpLpComponent)
};
} // namespace zu::gui
