/*
 * Holds one tuner result as plain values; a default-constructed one is not valid.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace zu::dsp
{
struct TunerReading
{
    juce::String noteName;
    int octave = 0;
    float cents = 0.0f;
    float frequency = 0.0f;
    float confidence = 0.0f;
    bool valid = false;
};
} // namespace zu::dsp
