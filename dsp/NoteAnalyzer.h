#pragma once

#include "dsp/TunerReading.h"

namespace zu::dsp
{
// Turns a detected frequency and its confidence into the nearest equal-tempered note, its octave
// and the deviation in cents.
class NoteAnalyzer
{
public:
    TunerReading analyze (float frequency, float confidence) const;

    float referencePitch = 440.0f;
};
} // namespace zu::dsp
