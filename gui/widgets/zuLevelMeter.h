#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu
{
// Vertical level bar with instant attack, a per-update release and a clip colour above 0 dB.
class zuLevelMeter : public juce::Component
{
public:
    zuLevelMeter() = default;

    void setLevel (float dB);
    void paint (juce::Graphics&) override;

    float getLevel() const noexcept { return level; }
    float getNormalisedLevel() const noexcept { return normalisedLevel; }
    bool isClipping() const noexcept { return clip; }

private:
    float level = -60.0f;
    float normalisedLevel = 0.0f;
    bool clip = false;
    float minimum = -60.0f;
    float maximum = 6.0f;
    float releaseCoefficient = 0.15f;
};
} // namespace zu
