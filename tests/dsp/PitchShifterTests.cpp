/*
 * Drives the complete pitch shifter through its bound parameters and checks audio, reported
 * latency, metering and allocations. Each test sets parameters on the fixture, calls prepare,
 * which also clears the report counter, and then streams noise or sines in blocks. Expected
 * signals are mostly built independently by delaying, scaling or high-passing the input, or come
 * from a second run of the same shifter. Algorithm 0 has latencies that can be worked out by hand,
 * while those of algorithm 1 are compared with a separately configured spectral engine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "SpectrumProbe.h"
#include "dsp/PitchShifter.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

using zu::dsp::PitchShifter;

namespace
{
// The seed makes the noise repeatable within a build. The standard leaves the distribution's exact
// algorithm to the library, so expectations are computed from the generated vector and not from
// stored sample values.
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> out (length);
    for (auto& x : out)
        x = dist (rng);
    return out;
}

// A bound pitch shifter on the real layout, counting its latency reports.
struct PitchShifterFixture : testing::Test
{
    // The callback is installed after attach, so a report made during this first binding would not
    // be counted; the refresh test binds again to check that case.
    void SetUp() override
    {
        shifter->attach (&params.tree, "ps");
        shifter->onLatencyChanged = [this]
        { ++latencyReports; };
    }

    void setAll (const std::vector<std::pair<const char*, float>>& values)
    {
        for (const auto& [id, value] : values)
            params.set (id, value);
    }

    // Clears the counter after preparing, so a test counts just the reports caused by its own
    // later changes.
    void prepare (double rate, int block = 512)
    {
        shifter->prepare (rate, block);
        latencyReports = 0;
    }

    // Takes its inputs by value because processing overwrites them; callers can reuse the
    // originals for expectations or a second run. The left length controls the loop, so the right
    // vector must be at least as long. The last block is cut to what remains.
    std::pair<std::vector<float>, std::vector<float>> runStereo (std::vector<float> left, std::vector<float> right, int block = 512)
    {
        for (size_t done = 0; done < left.size(); done += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, left.size() - done);
            shifter->processStereo (left.data() + done, right.data() + done, n);
        }
        return { left, right };
    }

    std::vector<float> runMono (std::vector<float> samples, int block = 512)
    {
        for (size_t done = 0; done < samples.size(); done += (size_t) block)
            shifter->processMono (samples.data() + done, (int) std::min ((size_t) block, samples.size() - done));
        return samples;
    }

    // Declared before the shifter and therefore destroyed after it, so the tree that the shifter
    // is attached to still exists while the shifter is torn down.
    zu::test::TestParameters params;
    std::unique_ptr<PitchShifter> shifter = std::make_unique<PitchShifter>();
    int latencyReports = 0;
};

// Reference for the wet path: a JUCE 20 Hz high-pass run over the whole signal in one call,
// starting from a cleared filter state.
std::vector<float> highPassed (std::vector<float> x, double rate)
{
    juce::SingleThreadedIIRFilter filter;
    filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 20.0));
    filter.processSamples (x.data(), (int) x.size());
    return x;
}

// Keeps the input's length: the first `delay` samples are zero and the last `delay` input samples
// drop out. A delay longer than the signal gives silence.
std::vector<float> delayed (const std::vector<float>& x, size_t delay, float gain = 1.0f)
{
    std::vector<float> out (x.size(), 0.0f);
    for (size_t i = delay; i < x.size(); ++i)
        out[i] = gain * x[i - delay];
    return out;
}
} // namespace

TEST_F (PitchShifterFixture, OffAndFadedOutPassesBlocksUntouchedWithNoLatency)
{
    for (float algorithm : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (algorithm);
        // The effect is prepared while enabled and switched off afterwards, so there is a fade-out
        // to run through before the bypass can be exact.
        setAll ({ { "psAlgorithm", algorithm }, { "psSemitones", 12.0f }, { "psEnabled", 1.0f } });
        prepare (44100.0);
        params.set ("psEnabled", 0.0f);
        // Latency falls to zero as soon as the effect is disabled, before a single block of the
        // fade has been processed.
        EXPECT_EQ (shifter->getLatencySamples(), 0);
        runStereo (noise (1024, 1), noise (1024, 2)); // the 256-sample fade-out

        const auto left = noise (4096, 3), right = noise (4096, 4);
        const auto [outLeft, outRight] = runStereo (left, right);
        EXPECT_EQ (outLeft, left);
        EXPECT_EQ (outRight, right);
        EXPECT_EQ (shifter->getLatencySamples(), 0);
    }
}

TEST_F (PitchShifterFixture, BaseVoiceAloneIsTheInputDelayedByTheWindowAndHighPassed)
{
    setAll ({ { "psEnabled", 1.0f }, { "psOctBase", 1.0f } });
    prepare (44100.0);
    // 5 ms at 44100 Hz is 220 whole samples, and the window at zero semitones is four times that:
    // 880.
    EXPECT_EQ (shifter->getLatencySamples(), 880);

    const auto left = noise (12000, 5), right = noise (12000, 6);
    // Blocks of 100 do not divide the 880-sample window, so the delay has to carry over block
    // boundaries correctly.
    const auto [outLeft, outRight] = runStereo (left, right, 100);
    const auto expectedLeft = highPassed (delayed (left, 880), 44100.0);
    const auto expectedRight = highPassed (delayed (right, 880), 44100.0);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_FLOAT_EQ (outLeft[i], expectedLeft[i]) << i;
        ASSERT_FLOAT_EQ (outRight[i], expectedRight[i]) << i;
    }
}

// With every voice silent the output is the dry path alone.
TEST_F (PitchShifterFixture, DryIsAddedDelayedByTheWindowOnlyWhileTheWindowFitsTheRing)
{
    struct Case
    {
        double rate;
        float crossfadeMs, semitones, delayDry;
        size_t expectedDelay;
    };
    // Windows of 5292 and 6144 samples do not fit the 4096-sample ring: the dry then comes undelayed.
    const Case cases[] { { 44100.0, 5.0f, 0.0f, 1.0f, 880 }, { 44100.0, 5.0f, 0.0f, 0.0f, 0 }, { 44100.0, 20.0f, 12.0f, 1.0f, 0 }, { 96000.0, 20.0f, 12.0f, 1.0f, 0 }, { 48000.0, 2.0f, -24.0f, 1.0f, 960 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.crossfadeMs << " ms, " << c.semitones
                                         << " st, delay " << c.delayDry);
        // Every setting that varies is written for each case, because the parameter set is shared
        // by all of them and would otherwise keep the previous row's value.
        setAll ({ { "psEnabled", 1.0f }, { "psOctBase", 0.0f }, { "psSignalsmithDry", 0.5f }, { "psSignalsmithDelayDry", c.delayDry }, { "psResampleCrossfadeMs", c.crossfadeMs }, { "psSemitones", c.semitones } });
        prepare (c.rate);

        const auto left = noise (16000, 7), right = noise (16000, 8);
        const auto [outLeft, outRight] = runStereo (left, right, 64);
        const auto expectedLeft = delayed (left, c.expectedDelay, 0.5f);
        const auto expectedRight = delayed (right, c.expectedDelay, 0.5f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_FLOAT_EQ (outLeft[i], expectedLeft[i]) << i;
            ASSERT_FLOAT_EQ (outRight[i], expectedRight[i]) << i;
        }
    }
}

TEST_F (PitchShifterFixture, OctaverDryControlsChangeNothing)
{
    setAll ({ { "psEnabled", 1.0f }, { "psSemitones", 5.0f }, { "psOctPlus1", 0.5f }, { "psSignalsmithDry", 0.3f } });
    const auto left = noise (8000, 9), right = noise (8000, 10);

    prepare (48000.0);
    const auto reference = runStereo (left, right);

    setAll ({ { "psOctaverDry", 1.0f }, { "psOctaverDelayDry", 1.0f } });
    // Preparing again starts the second run from the same state as the first; without it, leftover
    // audio would make the exact comparison fail.
    prepare (48000.0);
    EXPECT_EQ (runStereo (left, right), reference);
}

TEST_F (PitchShifterFixture, OctaveUpOnA440HzSineGives880HzAndReportsItsWindow)
{
    setAll ({ { "psEnabled", 1.0f }, { "psOctBase", 1.0f }, { "psSemitones", 12.0f } });
    prepare (44100.0);
    // The window grows with the interval: 220 samples times 6 at an octave, against times 4 at
    // zero semitones.
    EXPECT_EQ (shifter->getLatencySamples(), 1320);

    const auto input = zu::test::sine (440.0, 44100.0, 44100);
    const auto output = runStereo (input, input).first;
    const zu::test::SpectrumProbe spectrum (output, 20000, 44100.0);
    // 440 Hz raised by 12 semitones is 880 Hz. The tolerance is two bins because the probe can
    // resolve frequency no finer than its bin spacing.
    EXPECT_NEAR (spectrum.dominantFrequency(), 880.0, 2.0 * spectrum.binWidth());
    EXPECT_GT (spectrum.levelAt (880.0), 10.0f * spectrum.levelAt (440.0));
}

TEST_F (PitchShifterFixture, SpectralAlgorithmShiftsAnOctaveAndReportsItsBlockAsLatency)
{
    setAll ({ { "psEnabled", 1.0f }, { "psAlgorithm", 1.0f }, { "psSemitones", 12.0f } });
    prepare (44100.0);
    const auto latency = shifter->getLatencySamples();
    // Only a positive value is asked for here; the step table below checks the exact figure
    // against a reference engine.
    EXPECT_GT (latency, 0);

    const auto input = zu::test::sine (440.0, 44100.0, 44100);
    const auto output = runStereo (input, input).first;
    const zu::test::SpectrumProbe spectrum (output, 20000, 44100.0);
    EXPECT_NEAR (spectrum.dominantFrequency(), 880.0, 2.0 * spectrum.binWidth());
    EXPECT_GT (spectrum.levelAt (880.0), 10.0f * spectrum.levelAt (440.0));
}

TEST_F (PitchShifterFixture, EachLatencyMovingChangeReportsOnceWithTheNewValue)
{
    setAll ({ { "psEnabled", 1.0f } });
    prepare (44100.0);
    EXPECT_EQ (shifter->getLatencySamples(), 880);

    // Under algorithm 1 the figure is the spectral engine's own for the settings made so far.
    constexpr int spectral = -1;
    // Builds a new engine from the parameters as they stand at the moment of the call, so it must
    // run after the step's value has been set. Rate and block size match the prepare call above; a
    // different pair could give a different latency.
    const auto spectralLatency = [this]
    {
        PitchShifter::SpectralEngine reference;
        reference.setBlockSamples ((int) params.get ("psSignalsmithBlockSamples"));
        reference.setIntervalSamples ((int) params.get ("psSignalsmithIntervalSamples"));
        reference.setSplitComputation (params.get ("psSignalsmithSplitComputation") >= 0.5f);
        reference.prepare (44100.0, 512);
        return reference.getLatencySamples();
    };

    struct Step
    {
        const char* id;
        float value;
        int reports, latency;
    };
    // The steps build on each other, so their order matters. The -24 semitone step still uses the
    // 2 ms crossfade from the row before: 88 * 10 = 880. Raising it to 20 ms gives 882 * 10 =
    // 8820, capped at 8192. The last row has returned to zero semitones with 20 ms still set: 882
    // * 4 = 3528. While the effect is disabled, a semitone change still reports, with latency 0.
    const Step steps[] {
        { "psSemitones", 12.0f, 1, 1320 },
        { "psSemitones", 11.5f, 1, 1320 }, // reported although the window stays
        { "psResampleCrossfadeMs", 2.0f, 1, 528 },
        { "psSemitones", -24.0f, 1, 880 },
        { "psResampleCrossfadeMs", 20.0f, 1, 8192 },
        { "psOctPlus1", 1.0f, 0, 8192 },
        { "psSignalsmithDry", 0.5f, 0, 8192 },
        { "psSignalsmithDelayDry", 1.0f, 0, 8192 },
        { "psOctaverDry", 0.5f, 0, 8192 },
        { "psOctaverDelayDry", 1.0f, 0, 8192 },
        { "psSignalsmithTonalityLimit", 1000.0f, 0, 8192 },
        { "psSignalsmithFormantFactor", 1.5f, 0, 8192 },
        { "psSignalsmithFormantCompensate", 1.0f, 0, 8192 },
        { "psSignalsmithFormantBase", 200.0f, 0, 8192 },
        { "psAlgorithm", 1.0f, 1, spectral },
        { "psSignalsmithBlockSamples", 2048.0f, 1, spectral },
        { "psSignalsmithIntervalSamples", 512.0f, 1, spectral },
        { "psSignalsmithSplitComputation", 1.0f, 1, spectral },
        { "psAlgorithm", 0.0f, 1, 8192 },
        { "psEnabled", 0.0f, 1, 0 },
        { "psSemitones", 0.0f, 1, 0 },
        { "psEnabled", 1.0f, 1, 3528 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.id << " = " << step.value);
        // Cleared for each step so that the count belongs to this one change.
        latencyReports = 0;
        params.set (step.id, step.value);
        EXPECT_EQ (latencyReports, step.reports);
        EXPECT_EQ (shifter->getLatencySamples(), step.latency == spectral ? spectralLatency() : step.latency);
    }
}

TEST_F (PitchShifterFixture, RefreshReportsSevenTimesAndBindingNever)
{
    setAll ({ { "psEnabled", 1.0f }, { "psSemitones", 7.0f } });
    // One report for enabling and one for the semitones; the callback was installed in SetUp,
    // before these writes.
    EXPECT_EQ (latencyReports, 2);

    latencyReports = 0;
    shifter->refreshAllParameters();
    // Seven is the number of different parameters that cause a report in the step table:
    // semitones, crossfade, algorithm, enabled and the three spectral engine settings for block,
    // interval and split computation.
    EXPECT_EQ (latencyReports, 7);

    latencyReports = 0;
    // Binds again with the callback still installed, so a count of zero shows that binding itself
    // stays silent.
    shifter->attach (&params.tree, "ps");
    EXPECT_EQ (latencyReports, 0);
    // 220 * 5 = 1100 is the 44100 Hz figure, and it is available although this test never calls
    // prepare.
    EXPECT_EQ (shifter->getLatencySamples(), 1100); // bound values: +7 st with the 5 ms default
}

TEST_F (PitchShifterFixture, BindingTakesTheCurrentValues)
{
    setAll ({ { "psEnabled", 1.0f }, { "psOctBase", 0.0f }, { "psSignalsmithDry", 0.5f }, { "psSignalsmithDelayDry", 1.0f }, { "psSemitones", 12.0f }, { "psResampleCrossfadeMs", 2.0f } });
    // The replacement is created after the parameters were written, so it can learn their values
    // only through attach. It has no latency callback, since SetUp gave that to the previous
    // object.
    shifter = std::make_unique<PitchShifter>();
    shifter->attach (&params.tree, "ps");
    prepare (44100.0);
    EXPECT_EQ (shifter->getLatencySamples(), 528);

    const auto input = noise (4000, 13);
    // 2 ms is 88 samples, times 6 for an octave is 528. That fits the dry ring, so the dry signal
    // arrives delayed, at half level.
    const auto expected = delayed (input, 528, 0.5f);
    EXPECT_EQ (runStereo (input, input).first, expected);
}

TEST_F (PitchShifterFixture, MonoEqualsTheLeftChannelOfIdenticalStereo)
{
    for (float algorithm : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (algorithm);
        setAll ({ { "psEnabled", 1.0f }, { "psAlgorithm", algorithm }, { "psSemitones", -5.0f }, { "psOctMinus2", 0.4f }, { "psOctMinus1", 0.4f }, { "psOctPlus1", 0.4f }, { "psOctPlus2", 0.4f }, { "psSignalsmithDry", 0.3f }, { "psSignalsmithDelayDry", 1.0f } });
        const auto input = noise (20000, 11);

        prepare (48000.0, 256);
        const auto stereoLeft = runStereo (input, input, 256).first;
        // Both runs start from a freshly prepared state, which the exact comparison with the
        // stereo result depends on.
        prepare (48000.0, 256);
        EXPECT_EQ (runMono (input, 256), stereoLeft);
    }
}

TEST_F (PitchShifterFixture, BlocksLongerThanPreparedAreProcessedInSlices)
{
    setAll ({ { "psEnabled", 1.0f }, { "psSemitones", 3.0f }, { "psOctPlus2", 0.5f } });
    const auto input = noise (6000, 12);

    prepare (48000.0, 128);
    const auto sliced = runStereo (input, input, 128);
    prepare (48000.0, 128);
    // Cut at the prepared size, a block of 3000 gives 23 slices of 128 and one of 56. The
    // boundaries then differ from those of the reference run, so equality also requires that the
    // output does not depend on where blocks end.
    EXPECT_EQ (runStereo (input, input, 3000), sliced);
}

TEST_F (PitchShifterFixture, MetersPeaksBeforeAndAfter)
{
    setAll ({ { "psEnabled", 1.0f }, { "psOctBase", 0.0f }, { "psSignalsmithDry", 0.5f } });
    prepare (48000.0, 64);
    shifter->meteringEnabled = true;
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    // The larger magnitude is negative and in the left channel, so the meter has to take absolute
    // values and look at both sides.
    left[10] = -0.8f;
    right[20] = 0.6f;
    shifter->processStereo (left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ (shifter->inputPeak.load(), 0.8f);
    // 0.8 * 0.5 = 0.4. The peak shows up within the same 64 samples, so the dry path must be
    // undelayed here; the 960-sample window would push it out of this block.
    EXPECT_FLOAT_EQ (shifter->outputPeak.load(), 0.4f);
}

TEST_F (PitchShifterFixture, PassesTheStandardAudioChecks)
{
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        { { "psEnabled", 1.0f } },
        { { "psEnabled", 1.0f }, { "psSemitones", 7.0f }, { "psOctMinus2", 1.0f }, { "psOctMinus1", 1.0f }, { "psOctBase", 1.0f }, { "psOctPlus1", 1.0f }, { "psOctPlus2", 1.0f }, { "psSignalsmithDry", 1.0f }, { "psSignalsmithDelayDry", 1.0f } },
        { { "psEnabled", 1.0f }, { "psSemitones", -24.0f }, { "psResampleCrossfadeMs", 20.0f }, { "psOctMinus1", 1.0f } },
        { { "psEnabled", 1.0f }, { "psAlgorithm", 1.0f } },
    };

    for (const auto& values : settings)
    {
        // Separate from the fixture's own parameters, so each row starts from the defaults. It is
        // declared outside the factory because the effects created there are attached to its tree.
        zu::test::TestParameters own;
        for (const auto& [id, value] : values)
            own.set (id, value);
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<PitchShifter>();
            effect->attach (&own.tree, "ps");
            return zu::test::contractOf (effect); });
    }
}

TEST_F (PitchShifterFixture, ProcessingAndParameterChangesAllocateNothing)
{
    setAll ({ { "psEnabled", 1.0f }, { "psSemitones", 12.0f }, { "psOctMinus1", 1.0f }, { "psOctPlus1", 1.0f }, { "psOctPlus2", 1.0f }, { "psSignalsmithDry", 0.5f }, { "psSignalsmithDelayDry", 1.0f } });
    prepare (48000.0, 512);
    // The ID strings are made before counting starts, because building a juce::String from text
    // allocates. Calling parameterChanged directly also keeps the parameter tree's own work out of
    // the count.
    const juce::String semitonesID ("psSemitones"), crossfadeID ("psResampleCrossfadeMs");
    std::vector<float> l (512, 0.1f), r (512, -0.1f);

    zu::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        // Cycles through -12, -6, 0, 6 and 12 semitones while the crossfade runs from 2 to 11 ms,
        // so the window keeps changing between blocks.
        shifter->parameterChanged (semitonesID, (float) (i % 5) * 6.0f - 12.0f);
        shifter->parameterChanged (crossfadeID, (float) (2 + i % 10));
        shifter->processStereo (l.data(), r.data(), 512);
        shifter->processMono (l.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0u);
}
