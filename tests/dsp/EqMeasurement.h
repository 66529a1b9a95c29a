#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zu::test
{
// The magnitude response of an in-place stereo process, measured from its impulse response (run
// in blocks, as the chain would) with an FFT; both channels are kept apart.
class ImpulseResponseSpectrum
{
public:
    static constexpr int order = 17;
    static constexpr int size = 1 << order;

    using Process = std::function<void (float* left, float* right, int numSamples)>;

    ImpulseResponseSpectrum (double sampleRate, const Process& process, int blockSize = 512)
        : rate (sampleRate)
    {
        std::vector<float> left ((size_t) size, 0.0f), right ((size_t) size, 0.0f);
        left[0] = right[0] = 1.0f;
        for (int start = 0; start < size; start += blockSize)
            process (left.data() + start, right.data() + start, std::min (blockSize, size - start));
        finite = std::all_of (left.begin(), left.end(), [] (float x)
                              { return std::isfinite (x); });
        leftMagnitudes = magnitudesOf (left);
        rightMagnitudes = magnitudesOf (right);
    }

    // The bin a frequency falls in, and that bin's own frequency (where a design should be compared).
    int binOf (double frequency) const { return (int) std::lround (frequency * size / rate); }
    double binFrequency (double frequency) const { return binOf (frequency) * rate / size; }

    float leftDbAt (double frequency) const { return toDb (leftMagnitudes[(size_t) binOf (frequency)]); }
    float rightDbAt (double frequency) const { return toDb (rightMagnitudes[(size_t) binOf (frequency)]); }
    float leftLinearAt (double frequency) const { return leftMagnitudes[(size_t) binOf (frequency)]; }

    bool isFinite() const { return finite; }

private:
    static float toDb (float magnitude) { return 20.0f * std::log10 (std::max (magnitude, 1.0e-12f)); }

    static std::vector<float> magnitudesOf (const std::vector<float>& signal)
    {
        std::vector<float> work ((size_t) (2 * size), 0.0f);
        std::copy (signal.begin(), signal.end(), work.begin());
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (work.data(), true);
        work.resize ((size_t) (size / 2 + 1));
        return work;
    }

    double rate;
    bool finite = true;
    std::vector<float> leftMagnitudes, rightMagnitudes;
};
} // namespace zu::test
