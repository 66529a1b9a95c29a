#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/TwoValueRotarySliderAttachment.h"
#include "gui/widgets/zuRandomizableSlider.h"

class zuCustomLookAndFeel;

namespace zu
{
class RandomizationManager;

// The high-pass/low-pass pair shared by the filter, reverb and delay panels: one range knob whose
// ends are the two cutoffs, beside a resonance knob, bound to prefix + "HPFFreq"/"LPFFreq"/"FilterQ".
class HpLpControl : public juce::Component
{
public:
    explicit HpLpControl (zuCustomLookAndFeel* lookAndFeel);
    ~HpLpControl() override;

    // Replaces both attachments; an ID the store does not know stays unbound.
    void bind (juce::AudioProcessorValueTreeState* store, const juce::String& prefix);

    // Cutoffs first, then Q, each to its parameter's default; nothing before bind.
    void resetToDefaults();

    // 60 + 100 wide and 90 high at scale 1, each term scaled on its own.
    static juce::Rectangle<int> getPreferredSize (const zuCustomLookAndFeel* lookAndFeel);

    // The owning panel's configureControls: the range knob's IDs and Q's editable text box.
    void configureControls();

    // The owning panel's randomization wiring: lock map, IDs, defaults, tags and registration
    // (range knob, then Q). Without a map or a registry nothing is wired.
    void wireRandomization (RandomizableStateMap* map, RandomizationManager* registry, const juce::StringArray& tags);

    juce::String getParameterId (const juce::String& suffix) const { return prefix + suffix; }

    void resized() override;

    gui::TwoValueRotarySlider hpLpKnob;
    zuRandomizableSlider qKnob;

private:
    juce::RangedAudioParameter* findParameter (const juce::String& suffix) const;

    zuCustomLookAndFeel* lookAndFeel = nullptr;
    // After the knobs, so they detach before the knobs go.
    std::unique_ptr<gui::TwoValueRotarySliderAttachment> rangeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> qAttachment;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::String prefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HpLpControl)
};
} // namespace zu
