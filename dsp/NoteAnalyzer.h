#pragma once

#include "dsp/TunerReading.h"

namespace zu::dsp
{
// Stand-in for the tuner's note analyser: every reading is invalid until it is built.
class NoteAnalyzer
{
public:
    TunerReading analyze (float, float) const { return {}; }

    float referencePitch = 440.0f;
};
} // namespace zu::dsp
