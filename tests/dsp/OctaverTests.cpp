/*
 * Runs the Octaver effect and two signal blocks, ErbQuadratureBank and FractionalDelayTap, on
 * generated signals and checks what comes out. The Octaver tests set voiceGains, call prepare,
 * then process buffers in place and measure the overwritten samples by spectrum, RMS, peak or
 * exact comparison. Because the input is lost that way, a test that needs it later takes a copy or
 * a level before the run.
 */
#include <gtest/gtest.h>

#include <memory>

#include "SpectrumProbe.h"
#include "dsp/ErbQuadratureBank.h"
#include "dsp/FractionalDelayTap.h"
#include "dsp/Octaver.h"
#include "support/AllocationCounter.h"

using zu::dsp::Octaver;

namespace
{
constexpr double octaverRate = 44100.0;

// Writes the gains before prepare, so a test starts with its voices already set; changing a gain
// afterwards is what the ramp test does on purpose.
std::unique_ptr<Octaver> makeOctaver (std::array<float, Octaver::numVoices> gains, int block = 256)
{
    auto octaver = std::make_unique<Octaver>();
    for (size_t v = 0; v < gains.size(); ++v)
        octaver->voiceGains[v] = gains[v];
    octaver->prepare (octaverRate, block);
    return octaver;
}

// Processes in place, and left.size() alone sets the length, so right must be at least as long.
// The last block may be short: 44100 samples in blocks of 256 give 172 full blocks and one of 68.
void run (Octaver& octaver, std::vector<float>& left, std::vector<float>& right, int block = 256)
{
    for (size_t done = 0; done < left.size(); done += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, left.size() - done);
        octaver.process (left.data() + done, right.data() + done, n);
    }
}

// The start index lets a caller skip the settling time. It must be below x.size(), since the mean
// is taken over x.size() - from samples.
double rmsFrom (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}
} // namespace

// Each shifted voice alone, on a stereo signal whose channels differ: 440 Hz left, 330 Hz right.
// The down voices are spliced once per head cycle (80 ms, 120 ms), which turns their line into a
// comb at the cycle octaverRate; the strongest tooth lies within half a tooth spacing of the interval.
TEST (Octaver, EachVoiceMovesBothChannelsToItsInterval)
{
    struct Case
    {
        // The expected peak is factor times the input frequency; rival is the factor of a wrong
        // result that must stay far weaker. Tolerances are in Hz.
        const char* name;
        size_t voice;
        double factor, rival, tolerance;
    };
    // The down voices allow half a tooth: 1 / 80 ms is 12.5 Hz and 1 / 120 ms about 8.34 Hz. For
    // voice 4 the rival is the true second octave, so at 440 Hz the peak must be at 1320 Hz, not
    // 1760 Hz.
    const Case cases[] { { "two octaves down", 0, 0.25, 1.0, 12.5 / 2.0 }, { "one octave down", 1, 0.5, 1.0, 8.34 / 2.0 }, { "one octave up", 3, 2.0, 1.0, 5.4 }, { "+2 is three times, not four", 4, 3.0, 4.0, 5.4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<float, Octaver::numVoices> gains {};
        gains[c.voice] = 1.0f;
        auto octaver = makeOctaver (gains);
        auto left = zu::test::sine (440.0, octaverRate, 44100);
        auto right = zu::test::sine (330.0, octaverRate, 44100);
        run (*octaver, left, right);

        for (auto [channel, input] : { std::pair { &left, 440.0 }, std::pair { &right, 330.0 } })
        {
            SCOPED_TRACE (input);
            const zu::test::SpectrumProbe spectrum (*channel, 20000, octaverRate);
            EXPECT_NEAR (spectrum.dominantFrequency(), c.factor * input, c.tolerance);
            EXPECT_GT (spectrum.levelAt (c.factor * input), 10.0f * spectrum.levelAt (c.rival * input));
        }
    }
}

TEST (Octaver, DownVoicesKeepRoughlyTheInputLevel)
{
    for (size_t voice : { 0u, 1u })
    {
        SCOPED_TRACE (voice);
        std::array<float, Octaver::numVoices> gains {};
        gains[voice] = 1.0f;
        auto octaver = makeOctaver (gains);
        auto left = zu::test::sine (440.0, octaverRate, 44100);
        auto right = left;
        // Must be measured before run overwrites the buffer.
        const auto inputLevel = rmsFrom (left, 0);
        run (*octaver, left, right);

        // The tap pair loses about 3 dB where its two windows overlap; the +3 dB boost restores it.
        const auto ratio = rmsFrom (left, 8000) / inputLevel;
        // Sample 8000 is 181 ms in, past a full cycle of either down voice. The limits are about
        // -3.1 dB and +3.5 dB.
        EXPECT_GT (ratio, 0.7);
        EXPECT_LT (ratio, 1.5);
    }
}

TEST (Octaver, DefaultsGiveHalfTheInputThroughThe20HzHighPass)
{
    auto octaver = std::make_unique<Octaver>();
    octaver->prepare (octaverRate, 128);
    auto left = zu::test::sine (97.0, octaverRate, 8000);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] += 0.25f; // a DC offset that the high-pass removes
    auto right = left;
    const auto input = left;
    run (*octaver, left, right, 128);

    // Exact equality holds only if the effect halves first and filters second, as here, and
    // carries its filter state across blocks: the reference runs in one call, the effect in blocks
    // of 128.
    juce::SingleThreadedIIRFilter reference;
    reference.setCoefficients (juce::IIRCoefficients::makeHighPass (octaverRate, 20.0));
    auto expected = input;
    for (auto& x : expected)
        x *= 0.5f;
    reference.processSamples (expected.data(), (int) expected.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], expected[i]) << i;
        ASSERT_EQ (right[i], expected[i]) << i;
    }
}

TEST (Octaver, LoweredVoiceRampsOutOver5Ms)
{
    auto octaver = makeOctaver ({ 0.0f, 0.0f, 0.0f, 0.8f, 0.0f }, 64);
    auto left = zu::test::sine (440.0, octaverRate, 8000), right = left;
    run (*octaver, left, right, 64);

    // The ramp lasts about 220 samples at 44.1 kHz, so it runs through several 64-sample blocks.
    octaver->voiceGains[3] = 0.0f;
    auto tailLeft = zu::test::sine (440.0, octaverRate, 4000), tailRight = tailLeft;
    run (*octaver, tailLeft, tailRight, 64);

    // Returns the signed sample of largest magnitude, hence the std::abs in the checks. The range
    // must not be empty.
    const auto peakIn = [&] (size_t from, size_t to)
    { return *std::max_element (tailLeft.begin() + (long) from, tailLeft.begin() + (long) to, [] (float a, float b)
                                { return std::abs (a) < std::abs (b); }); };
    EXPECT_GT (std::abs (peakIn (0, 50)), 0.2f); // still near full level at the start of the ramp
    EXPECT_GT (std::abs (peakIn (150, 220)), 0.01f); // still sounding late in the ramp
    EXPECT_LT (std::abs (peakIn (600, 4000)), 0.01f); // gone once it has ended
}

TEST (ErbQuadratureBank, OctaveUpBandsGiveExactZerosOnceSilenceHasRungOut)
{
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        zu::dsp::ErbQuadratureBank bank;
        mode == 1 ? bank.design (2.0, 5.0, 4.5, octaverRate) : bank.design (3.0, 6.0, 2.75, octaverRate);
        for (auto x : zu::test::sine (440.0, octaverRate, 4410))
            bank.process (x, mode);

        // Holds the index of the last non-zero output, so a tail that decays without reaching
        // exactly zero fails the test.
        int nonZero = 0;
        for (int i = 0; i < 44100; ++i)
            if (bank.process (0.0f, mode) != 0.0f)
                nonZero = i;
        EXPECT_LT (nonZero, 22050) << "still ringing half a second after the input stopped";
    }
}

TEST (FractionalDelayTap, HalfCyclePairSumsToAContinuousSignal)
{
    for (float speed : { 0.5f, 0.25f })
    {
        SCOPED_TRACE (speed);
        zu::dsp::FractionalDelayTap first, second;
        first.prepare (octaverRate, 0.0f);
        second.prepare (octaverRate, 0.5f);
        first.setSpeed (speed);
        second.setSpeed (speed);

        // A constant input reads back constant once the line is full: the windows sum to one.
        for (int i = 0; i < 3000; ++i)
        {
            first.process (1.0f);
            second.process (1.0f);
        }
        // About 0.45 s, several of the 80 ms and 120 ms cycles, so the splices are covered too.
        for (int i = 0; i < 20000; ++i)
            ASSERT_NEAR (first.process (1.0f) + second.process (1.0f), 1.0f, 2.0e-3f) << i;
    }
}

TEST (Octaver, ProcessingAllocatesNothing)
{
    auto octaver = makeOctaver ({ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 512);
    std::vector<float> l (512, 0.1f), r (512, -0.1f);
    // Created after the effect and buffers, whose own allocations must not count.
    zu::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        // Five is odd, so a voice gets the opposite value each time its turn returns: voice 0 goes
        // 0, 1, 0, 1 at blocks 0, 5, 10 and 15.
        octaver->voiceGains[(size_t) (i % 5)] = (float) (i % 2);
        octaver->process (l.data(), r.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
