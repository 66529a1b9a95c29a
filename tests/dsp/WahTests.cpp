/*
 * Tests the wah's centre frequency, its band-pass, its limits at low sample rates and its work on
 * the audio thread. The centre moves a tenth of the remaining way on each update, once per eight
 * samples, so tests of the final value call settle() first while the glide test counts updates
 * exactly. The fixture sets parameters before attach and prepare, because prepare already makes
 * one update towards the target.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "dsp/Wah.h"
#include "support/AllocationCounter.h"
#include "support/AudioChecks.h"
#include "support/TestParameters.h"

namespace mfx = zu::test::modfx;

namespace
{
struct WahFixture
{
    explicit WahFixture (std::initializer_list<std::pair<const char*, float>> settings = {},
                         double sampleRate = 48000.0)
    {
        params.set ("wahEnabled", 1.0f);
        // Settings name only the suffix, which is joined to the same prefix that attach gets
        // below.
        for (const auto& [suffix, value] : settings)
            params.set (juce::String ("wah") + suffix, value);
        wah.attach (&params.tree, "wah");
        wah.prepare (sampleRate, 64);
    }

    // Lets the centre glide to its target (well over ten time constants).
    void settle()
    {
        // 4096 samples are 512 updates, which leave 0.9 to the power of 512 of the distance,
        // practically nothing.
        std::vector<float> silence (4096, 0.0f);
        mfx::processMonoInBlocks (wah, silence, 64);
    }

    zu::test::TestParameters params;
    zu::dsp::Wah wah;
};
} // namespace

TEST (Wah, CentreSettlesBetweenMinimumAndMaximumByPosition)
{
    struct Row
    {
        float position, minimum, maximum, centre;
    };
    // The centre is minimum + position x (maximum - minimum): 400 + 0.5 x 2100 = 1450. The fourth
    // row swaps the limits, which is allowed, and the fifth shows the cap at 20000 Hz.
    const Row rows[] = {
        { 0.0f, 400.0f, 2500.0f, 400.0f },
        { 0.5f, 400.0f, 2500.0f, 1450.0f },
        { 1.0f, 400.0f, 2500.0f, 2500.0f },
        { 0.0f, 2500.0f, 400.0f, 2500.0f },
        { 1.0f, 20.0f, 22000.0f, 20000.0f },
        { 0.0f, 20.0f, 22000.0f, 20.0f },
    };
    for (const auto& row : rows)
    {
        WahFixture f ({ { "Position", row.position }, { "MinFreq", row.minimum }, { "MaxFreq", row.maximum } });
        f.settle();
        EXPECT_NEAR (f.wah.getCentreFrequency(), row.centre, row.centre * 1.0e-3f) << row.position;
    }
}

TEST (Wah, CentreGlidesATenthOfTheWayEveryEightSamples)
{
    zu::test::TestParameters params;
    zu::dsp::Wah wah;
    EXPECT_FLOAT_EQ (wah.getCentreFrequency(), 1045.0f); // one step from 1000 towards the default 1450

    params.set ("wahEnabled", 1.0f);
    params.set ("wahPosition", 1.0f);
    wah.attach (&params.tree, "wah");
    wah.prepare (48000.0, 64); // the prepare's update is the first step towards 2500
    // The share of the distance still to go, with 1045, the centre before prepare, counting as 1.
    auto remaining = [&]
    { return (2500.0f - wah.getCentreFrequency()) / (2500.0f - 1045.0f); };
    EXPECT_NEAR (remaining(), 0.9f, 1.0e-5f);

    std::vector<float> samples (160, 0.0f);
    // Blocks of 7 never line up with the step of 8, so the counter has to carry over between
    // calls. 160 / 8 = 20 updates, and with the one from prepare that makes 21.
    mfx::processMonoInBlocks (wah, samples, 7); // 20 more updates, counted across block edges
    // 0.9 to the power of 21 is about 0.109, just above a tenth; one more update gives about
    // 0.098.
    EXPECT_NEAR (remaining(), std::pow (0.9f, 21.0f), 1.0e-4f);
    EXPECT_GT (remaining(), 0.1f);

    samples.assign (8, 0.0f);
    wah.processMono (samples.data(), 8);
    EXPECT_LT (remaining(), 0.1f); // 90 % of the way after 22 updates, 176 samples
}

TEST (Wah, BandPassHasUnitGainAtItsCentreAndMixZeroIsDry)
{
    // Equal limits pin the centre to 1000 Hz whatever the position is.
    WahFixture f ({ { "MinFreq", 1000.0f }, { "MaxFreq", 1000.0f } });
    f.settle();
    const auto atCentre = mfx::sine (1000.0, 48000.0, 9600);
    auto out = atCentre;
    mfx::processMonoInBlocks (f.wah, out, 64);
    EXPECT_NEAR (mfx::gainDb (atCentre, out, 4800), 0.0, 0.1);

    // A tone a decade below the centre has to lose more than 20 dB, which a plain pass-through
    // would fail.
    const auto below = mfx::sine (100.0, 48000.0, 9600);
    out = below;
    mfx::processMonoInBlocks (f.wah, out, 64);
    EXPECT_LT (mfx::gainDb (below, out, 4800), -20.0);

    WahFixture dry ({ { "Mix", 0.0f } });
    auto left = mfx::noise (4800, 1), right = mfx::noise (4800, 2);
    const auto inLeft = left, inRight = right;
    mfx::processStereoInBlocks (dry.wah, left, right, 64);
    // Compared exactly, not within a tolerance: at mix 0 the filter must leave no trace in the
    // samples.
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
}

TEST (Wah, CentreStaysBelowNyquistAtLowSampleRates)
{
    // A centre above Nyquist made the band-pass unstable and its state NaN until the next prepare.
    for (double rate : { 22050.0, 32000.0 })
    {
        // The highest position, a maximum above Nyquist and a high Q together ask for the least
        // stable filter.
        WahFixture f ({ { "Position", 1.0f }, { "MaxFreq", 22000.0f }, { "Q", 20.0f } }, rate);
        auto left = mfx::noise ((int) rate, 3), right = mfx::noise ((int) rate, 4);
        mfx::processStereoInBlocks (f.wah, left, right, 64);
        // The cap is 0.49 of the rate, 10804.5 Hz at 22050 and 15680 Hz at 32000. One second of
        // noise is long enough for the glide to reach it.
        EXPECT_FLOAT_EQ (f.wah.getCentreFrequency(), (float) (rate * 0.49)) << rate;
        EXPECT_TRUE (mfx::allFinite (left)) << rate;
        EXPECT_LT (mfx::peak (left), 4.0f) << rate;
    }
}

TEST (Wah, EnabledAtExactlyHalfCountsAsOff)
{
    WahFixture f;
    // Calls the listener directly, so the exact value 0.5 arrives without passing through the
    // parameter. Only values above it switch the effect on.
    f.wah.parameterChanged ("wahEnabled", 0.5f);
    EXPECT_FALSE (f.wah.enableCrossfade.enabled.load());
    f.wah.parameterChanged ("wahEnabled", 0.51f);
    EXPECT_TRUE (f.wah.enableCrossfade.enabled.load());
}

TEST (Wah, PassesTheStandardAudioChecks)
{
    // The defaults, then a sharp filter at the top of the range and one at the bottom with half
    // the dry signal mixed in.
    const std::vector<std::vector<std::pair<const char*, float>>> settings {
        {},
        { { "Position", 1.0f }, { "MaxFreq", 22000.0f }, { "Q", 20.0f } },
        { { "Position", 0.0f }, { "MinFreq", 20.0f }, { "Q", 20.0f }, { "Mix", 0.5f } },
    };
    for (const auto& s : settings)
    {
        zu::test::TestParameters params;
        params.set ("wahEnabled", 1.0f);
        for (const auto& [suffix, value] : s)
            params.set (juce::String ("wah") + suffix, value);
        zu::test::runStandardAudioChecks ([&]
                                          {
            auto effect = std::make_shared<zu::dsp::Wah>();
            effect->attach (&params.tree, "wah");
            return zu::test::contractOf (effect); });
    }
}

TEST (Wah, CoefficientUpdatesAllocateNothing)
{
    WahFixture f;
    f.wah.meteringEnabled = true;
    const auto input = mfx::noise (64, 5);
    auto left = input, right = input;
    // Created after the buffers and the fixture, so only processing is counted. The centre is
    // still gliding at this point, so the updates do change the filter.
    zu::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        left = input;
        right = input;
        f.wah.processStereo (left.data(), right.data(), 64);
        f.wah.processMono (left.data(), 64);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (f.wah.outputPeak.load(), 0.0f);
}
