#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/TunerReading.h"

class zuCustomLookAndFeel;

namespace zu::gui
{
// The tuner's face: note and octave, frequency, a -50..+50 cent needle meter, the deviation and a
// verdict. The editor's update timer hands it readings; its own timer smooths the needle.
class TunerComponent : public juce::Component,
                       private juce::Timer
{
public:
    explicit TunerComponent (zuCustomLookAndFeel* lookAndFeelToUse);
    ~TunerComponent() override;

    void setReading (const zu::dsp::TunerReading& reading);

    void paint (juce::Graphics&) override;
    void resized() override {}

    // Driven directly by tests instead of waiting for the 30 Hz tick.
    void timerCallback() override;

    const zu::dsp::TunerReading& getDisplayedReading() const noexcept { return displayed; }
    float getSmoothedCents() const noexcept { return smoothedCents; }

    static juce::String verdictFor (float cents);
    juce::Colour stateColourFor (float cents) const;
    // The needle's x for a meter box starting at boxX, boxWidth wide; cents beyond +-50 stay at the ends.
    static float needleX (float cents, int boxX, int boxWidth);

    // The five stacked boxes at scale s; a section gets at most the height still left.
    struct Sections
    {
        juce::Rectangle<int> note, frequency, meter, deviation, verdict;
    };
    static Sections computeSections (juce::Rectangle<int> bounds, float s);

    static constexpr int baseWidth = 600;
    static constexpr int baseHeight = 400;

private:
    void paintNeedle (juce::Graphics&, float cents, juce::Rectangle<int> box, float s);

    zu::dsp::TunerReading latest;
    zu::dsp::TunerReading displayed;
    float smoothedCents = 0.0f;
    zuCustomLookAndFeel* lf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
} // namespace zu::gui
