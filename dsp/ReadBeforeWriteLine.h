#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace zu::dsp
{
// A linearly interpolated line read before each write, as JUCE's DelayLine reads (the same
// arithmetic, so the same samples), but on a power-of-two ring: JUCE's spends an integer
// division on every read and write, which lines read every sample cannot afford.
class ReadBeforeWriteLine
{
public:
    void prepare (int maximumDelay)
    {
        // Room for the longest delay plus the sample the interpolation reads beyond it.
        const auto size = juce::nextPowerOfTwo (maximumDelay + 2);
        buffer.assign ((size_t) size, 0.0f);
        mask = (size_t) size - 1;
        longestDelay = (float) maximumDelay;
        clear();
    }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    // Limited to 0..maximum; anything else (a NaN) reads as 0.
    void setDelay (float samples) noexcept { delay = samples >= 0.0f ? std::min (samples, longestDelay) : 0.0f; }

    // The sample that read() will give `ahead` writes from now; valid while ahead < wholeDelay().
    float read (size_t ahead = 0) const noexcept
    {
        const auto whole = (size_t) delay;
        const auto fraction = delay - (float) whole;
        const auto a = buffer[(writeIndex + ahead - whole) & mask];
        const auto b = buffer[(writeIndex + ahead - whole - 1) & mask];
        return a + fraction * (b - a);
    }

    int wholeDelay() const noexcept { return (int) delay; }
    int getMaximumDelay() const noexcept { return (int) longestDelay; }

    void push (float x) noexcept
    {
        buffer[writeIndex & mask] = x;
        ++writeIndex;
    }

private:
    std::vector<float> buffer;
    size_t mask = 0, writeIndex = 0;
    float delay = 0.0f, longestDelay = 0.0f;
};
} // namespace zu::dsp
