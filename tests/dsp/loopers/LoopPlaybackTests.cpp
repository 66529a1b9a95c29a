#include <gtest/gtest.h>

#include "dsp/loopers/LoopPlayback.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int toneLength = 4096, tonePeriod = 128; // whole periods in every region below

float loopToneAt (double index) { return (float) std::sin (juce::MathConstants<double>::twoPi * index / tonePeriod); }
} // namespace

// A take of whole periods played as a loop must sound as the endless tone it came from, across
// every wrap, whether the region starts at the first sample, ends at the last, or plays reversed.
TEST (LoopPlayback, LoopOfWholePeriodsPlaysAsOneContinuousToneAcrossItsWraps)
{
    juce::AudioBuffer<float> take (1, toneLength);
    for (int i = 0; i < toneLength; ++i)
        take.setSample (0, i, loopToneAt (i));
    const zu::dsp::loop::LoopSource source { take, toneLength, toneLength };

    struct Case
    {
        float start, end;
        bool reversed;
    };
    const Case cases[] = { { 0.0f, 1.0f, false }, { 0.0f, 1.0f, true }, { 0.25f, 1.0f, false }, { 0.25f, 1.0f, true }, { 0.0f, 0.75f, true }, { 0.25f, 0.75f, false }, { 0.25f, 0.75f, true } };
    for (const auto& c : cases)
    {
        const auto region = zu::dsp::loop::regionOf (toneLength, c.start, c.end);
        zu::dsp::loop::PlayHead head { (double) region.start };
        std::vector<float> out ((size_t) region.length() * 3, 0.0f);
        bool wrapped = false;
        for (size_t i = 0; i < out.size(); i += 100)
        {
            const int n = (int) std::min<size_t> (100, out.size() - i);
            wrapped |= zu::dsp::loop::playRegion (source, c.start, c.end, c.reversed, 1.0, 1.0f, head, out.data() + i, nullptr, n).wrapped;
        }
        ASSERT_TRUE (wrapped);

        const double first = c.reversed ? region.end - 1 : region.start;
        float largestError = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            largestError = std::max (largestError, std::abs (out[i] - loopToneAt (first + (c.reversed ? -(double) i : (double) i))));
        EXPECT_LT (largestError, 1.0e-4f) << "region " << c.start << ".." << c.end << (c.reversed ? " reversed" : "");
    }
}
