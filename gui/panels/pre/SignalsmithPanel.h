#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/widgets/RandomizableControl.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableSlider.h"

class zuCustomLookAndFeel;

namespace zu
{
class RandomizationManager;
}

namespace zu::gui::pitchshift
{
// The spectral engine's settings inside the pitch shifter's advanced panel: analysis block and
// interval, split computation, tonality limit and the three formant settings. It only binds them.
class SignalsmithPanel : public juce::Component
{
public:
    explicit SignalsmithPanel (zuCustomLookAndFeel* lookAndFeel);
    ~SignalsmithPanel() override;

    void attachParameters (juce::AudioProcessorValueTreeState* store, const juce::String& prefix);
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry, juce::AudioProcessorValueTreeState* store, const juce::String& prefix);
    void setHostParameterMenuCallback (const HostParameterMenuCallback& callback);

    void resized() override;

    // The page's size for the look-and-feel's scale; the advanced panel gives it exactly this.
    static juce::Rectangle<int> getPreferredBounds (const zuCustomLookAndFeel* lookAndFeel);

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    zuRandomizableSlider blockKnob, intervalKnob;
    zuRandomizableButton splitComputationToggle;
    zuRandomizableSlider tonalityKnob, formantKnob;
    zuRandomizableButton formantCompensationToggle;
    zuRandomizableSlider formantBaseKnob;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> blockAttachment, intervalAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> splitComputationAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tonalityAttachment, formantAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> formantCompensationAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> formantBaseAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalsmithPanel)
};
} // namespace zu::gui::pitchshift
