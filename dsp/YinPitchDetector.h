#pragma once

#include <vector>

namespace zu::dsp
{
// Stand-in for the tuner's detector: sized like the real one, detects nothing yet.
class YinPitchDetector
{
public:
    void prepare (double newSampleRate, int windowSize)
    {
        sampleRate = newSampleRate;
        halfWindow = windowSize / 2;
        work.assign ((size_t) halfWindow, 0.0f);
    }

    float detectPitch (const float*, int) noexcept
    {
        confidence = 0.0f;
        return 0.0f;
    }

    float confidence = 0.0f;

private:
    double sampleRate = 44100.0;
    int halfWindow = 0;
    std::vector<float> work;
};
} // namespace zu::dsp
