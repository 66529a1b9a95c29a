/*
 * Drives the whole processor with a 1 kHz sine and compares the output level with the input's, for
 * both EQ slots in both modes.
 */
#include <gtest/gtest.h>

#include "support/ProcessorDriver.h"

#include <cmath>

namespace
{
// RMS of the samples from the given index on; that index must be below the size, as the sum is
// divided by the number of samples left.
float rmsOf (const std::vector<float>& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += (double) s[i] * s[i];
    return (float) std::sqrt (sum / (double) (s.size() - from));
}
} // namespace

// Each EQ slot runs the EQ its mode selects, and that EQ's settings are what is heard.
TEST (EqChain, BothSlotsRunTheEqTheirModeSelects)
{
    for (int slot : { 1, 2 })
    {
        for (int mode : { 0, 1 })
        {
            SCOPED_TRACE ("slot " + std::to_string (slot) + (mode == 0 ? " graphic" : " parametric"));
            zu::test::ProcessorDriver d;
            const auto s = juce::String (slot);
            d.set ("eq" + s + "Mode", (float) mode);
            d.set ("eq" + s + "Enabled", 1.0f);
            // +12 dB at 1 kHz either way.
            d.set ("peq" + s + "NumBands", 1.0f);
            d.set ("peq" + s + "Freq0", 1000.0f);
            d.set ("peq" + s + "Gain0", 0.5f);
            auto& graphic = slot == 1 ? d.processor.effectChain.graphicEq1 : d.processor.effectChain.graphicEq2;
            graphic.setBandValueNearFrequency (1000.0f, 1.0f);

            const auto out = d.run (24000, 512, 0, [] (int, int64_t i)
                                    { return 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / 48000.0); });
            // The first 12000 samples are skipped so the filters can settle; the other 12000 hold
            // 250 whole cycles, so the sine's RMS is its amplitude over the root of 2.
            EXPECT_NEAR (20.0f * std::log10 (rmsOf (out, 12000) / (0.1f / std::sqrt (2.0f))), 12.0f, 0.1f);
        }
    }
}
