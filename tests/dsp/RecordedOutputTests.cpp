/*
 * Renders fixed noise through five effects and compares a 64-bit hash of the output with a
 * recorded number. A shared routine binds the effect, processes stereo, changes settings halfway,
 * then finishes the stereo and runs a mono signal through the same instance. State therefore
 * carries across all three passes, and a difference early on can alter everything after it. A
 * mismatch tells that some output bit changed, not which one.
 */
#include <gtest/gtest.h>

#include "ModFxSignals.h"
#include "dsp/Flanger.h"
#include "dsp/GraphicEQ.h"
#include "dsp/ParametricEQ.h"
#include "dsp/Phaser.h"
#include "dsp/Wah.h"
#include "support/TestParameters.h"

#include <cstdint>
#include <cstring>

namespace mfx = zu::test::modfx;

// These effects share their block loops with a sibling; the hashes pin every output bit as it was
// recorded (with this toolchain's maths library), so a refactoring that changes a sample fails here.
// The pins hold glibc's sin, cos and exp. Windows' maths library (and Wine's stand-in for it) rounds
// some of them differently, so there these pins would test the library, not our code.
#ifdef _WIN32
#define SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS() GTEST_SKIP() << "output bits recorded with glibc's maths library"
#else
// Elsewhere the macro expands to nothing. It is a macro and not a function because GTEST_SKIP
// returns from the function it stands in; inside a helper it would leave just the helper, and the
// test would carry on.
#define SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS()
#endif

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// FNV-1a over the bytes of each sample. Passing an earlier result as `hash` continues that hash,
// so several buffers can be chained into one number in which their order counts.
std::uint64_t hashOf (const std::vector<float>& samples, std::uint64_t hash = 14695981039346656037ull)
{
    for (auto s : samples)
    {
        // The bit pattern is hashed, not the value, so even 0.0 and -0.0 differ. memcpy is the
        // well-defined way to read a float's bits.
        std::uint32_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        // Shifting takes the lowest byte first whatever the machine's byte order, so the hash does
        // not depend on it.
        for (int b = 0; b < 4; ++b)
            hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
    }
    return hash;
}

// Stereo then mono through one effect, with the settings changed halfway so that the smoothing and
// the sweep's rate changes are part of what is pinned.
template <typename Effect, typename Bind>
std::uint64_t render (Effect& effect, zu::test::TestParameters& params, const juce::String& prefix, const Settings& later, Bind&& bind)
{
    // Must come first: the callback sets the starting parameters and attaches and prepares the
    // effect, and the processing below relies on that.
    bind();
    auto left = mfx::noise (6000, 11), right = mfx::noise (6000, 12), mono = mfx::noise (6000, 13);
    // Splits the 6000 samples into halves of 3000. The first runs as 30 full blocks of 100; the
    // second as 81 blocks of 37 with 3 samples left over, so uneven block ends are covered as
    // well.
    const auto half = left.size() / 2;
    std::vector<float> l1 (left.begin(), left.begin() + (long) half), r1 (right.begin(), right.begin() + (long) half);
    std::vector<float> l2 (left.begin() + (long) half, left.end()), r2 (right.begin() + (long) half, right.end());
    mfx::processStereoInBlocks (effect, l1, r1, 100);
    // A pin on a bypassed effect would pin nothing.
    EXPECT_NE (l1, std::vector<float> (left.begin(), left.begin() + (long) half));
    // Applied between the halves without preparing again, so the effect has to move from its
    // running state to the new values.
    for (const auto& [suffix, value] : later)
        params.set (prefix + suffix, value);
    mfx::processStereoInBlocks (effect, l2, r2, 37);
    mfx::processMonoInBlocks (effect, mono, 64);
    // Read from the inside out: first left half, first right half, second left, second right, then
    // mono. Changing this order would change every recorded number.
    return hashOf (mono, hashOf (r2, hashOf (l2, hashOf (r1, hashOf (l1)))));
}

template <typename Effect>
std::uint64_t renderSweep (const juce::String& prefix, const Settings& settings, const Settings& later)
{
    // Declared before the effect so that it is destroyed after it; the effect is attached to this
    // object's tree. Both are new for each row, so no state passes from one row to the next.
    zu::test::TestParameters params;
    Effect effect;
    return render (effect, params, prefix, later, [&]
                   {
        // The row's settings are in place before attach and prepare, so rendering starts at those
        // values and does not glide towards them.
        params.set (prefix + "Enabled", 1.0f);
        for (const auto& [suffix, value] : settings)
            params.set (prefix + suffix, value);
        effect.attach (&params.tree, prefix);
        effect.prepare (44100.0, 128); });
}
} // namespace

TEST (RecordedOutput, FlangerMatchesItsRecordedSamples)
{
    SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS();
    // Applied to each row at the halfway point, so even rows that begin with the same delay range
    // have to move to a new one while audio is running.
    const Settings later { { "Feedback", -0.5f }, { "Mix", 0.9f }, { "MaxDelay", 12.0f }, { "LeftRate", 3.0f } };
    const std::pair<Settings, std::uint64_t> rows[] = {
        { { { "Mode", 0.0f }, { "Feedback", 0.7f }, { "Mix", 0.6f }, { "MaxDelay", 8.0f } }, 4691322125379842542ull },
        { { { "Mode", 1.0f }, { "Feedback", 0.4f }, { "RateLinked", 0.0f }, { "RightRate", 2.5f } }, 14480854570795604708ull },
        { { { "Mode", 2.0f }, { "Waveform", 1.0f }, { "MinDelay", 0.2f }, { "MaxDelay", 30.0f } }, 5282220613056167606ull },
        { { { "Mode", 0.0f }, { "Waveform", 2.0f }, { "RateLinked", 0.0f } }, 17291700682676367515ull },
    };
    for (const auto& [settings, expected] : rows)
        EXPECT_EQ (renderSweep<zu::dsp::Flanger> ("flanger", settings, later), expected);
}

TEST (RecordedOutput, PhaserMatchesItsRecordedSamples)
{
    SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS();
    // MaxFrequency and LeftRate change together here, so the sweep's range and speed both shift in
    // mid-stream.
    const Settings later { { "Feedback", -0.5f }, { "Mix", 0.9f }, { "MaxFrequency", 5000.0f }, { "LeftRate", 3.0f } };
    const std::pair<Settings, std::uint64_t> rows[] = {
        { { { "Mode", 0.0f }, { "Feedback", 0.7f }, { "Mix", 0.6f }, { "Stages", 4.0f } }, 13258724082264423400ull },
        { { { "Mode", 1.0f }, { "Feedback", 0.4f }, { "RateLinked", 0.0f }, { "RightRate", 2.5f } }, 5348670359498568548ull },
        { { { "Mode", 2.0f }, { "Waveform", 1.0f }, { "Stages", 12.0f }, { "MinFrequency", 50.0f } }, 14711985332319128293ull },
        { { { "Mode", 0.0f }, { "Waveform", 2.0f }, { "RateLinked", 0.0f }, { "Stages", 2.0f } }, 14518032805073091893ull },
    };
    for (const auto& [settings, expected] : rows)
        EXPECT_EQ (renderSweep<zu::dsp::Phaser> ("phaser", settings, later), expected);
}

// The wah skips its coefficient updates once the centre stands; the rows glide, settle and glide
// again (the later position), across blocks that do not divide its update interval.
TEST (RecordedOutput, WahMatchesItsRecordedSamples)
{
    SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS();
    const Settings later { { "Position", 0.9f }, { "Q", 12.0f }, { "Mix", 0.7f } };
    // The second row puts MinFreq above MaxFreq, which pins the reversed direction: raising
    // Position to 0.9 then lowers the centre frequency.
    const std::pair<Settings, std::uint64_t> rows[] = {
        { { { "Position", 0.2f } }, 11011341266364224137ull },
        { { { "Position", 0.6f }, { "MinFreq", 3000.0f }, { "MaxFreq", 300.0f }, { "Q", 2.0f } }, 8389421373437481686ull },
    };
    for (const auto& [settings, expected] : rows)
    {
        zu::test::TestParameters params;
        zu::dsp::Wah wah;
        const auto hash = render (wah, params, "wah", later, [&]
                                  {
            params.set ("wahEnabled", 1.0f);
            for (const auto& [suffix, value] : settings)
                params.set (juce::String ("wah") + suffix, value);
            wah.attach (&params.tree, "wah");
            wah.prepare (44100.0, 128); });
        EXPECT_EQ (hash, expected);
    }
}

TEST (RecordedOutput, GraphicEqMatchesItsRecordedSamples)
{
    SKIP_WHERE_THE_MATHS_LIBRARY_DIFFERS();
    // Both modes are held to the same hash, so the FFT mode must not influence the audio at all.
    for (float fftMode : { 0.0f, 2.0f })
    {
        zu::test::TestParameters params;
        zu::dsp::GraphicEQ eq;
        const auto hash = render (eq, params, "geq1", { { "Strength", 6.0f }, { "Output", 2.0f } }, [&]
                                  {
            // Two prefixes are in play: the enable switch and FFT mode belong to "eq1", the
            // equaliser's own controls to "geq1". The changes made halfway use the second one.
            params.set ("eq1Enabled", 1.0f);
            params.set ("eq1FFTMode", fftMode);
            params.set ("geq1Q", 3.0f);
            params.set ("geq1Output", -4.0f);
            eq.attach (&params.tree, "geq1", "eq1");
            eq.prepare (44100.0, 128, 2);
            // The seed has to be set before the bands are randomised; otherwise the gains would
            // not be the repeatable set behind the recorded hash.
            eq.setRandomSeed (5);
            eq.randomizeBands(); });
        EXPECT_EQ (hash, 18057484388930159337ull) << fftMode;
    }
}

TEST (RecordedOutput, ParametricEqMatchesItsRecordedSamples)
{
    for (float fftMode : { 0.0f, 1.0f })
    {
        zu::test::TestParameters params;
        zu::dsp::ParametricEQ eq;
        const auto hash = render (eq, params, "peq1", { { "Gain1", -0.8f }, { "Output", 3.0f }, { "GlobalQ", 2.0f } }, [&]
                                  {
            // Each tuple holds type, frequency, gain and Q, and its index becomes the parameter
            // suffix. Index 1 is type 8 at 900 Hz with gain 0.3 and Q 2, so the halfway change of
            // "Gain1" takes that band from 0.3 to -0.8.
            const std::tuple<int, float, float, float> bands[] = { { 3, 120.0f, 0.5f, 0.7f }, { 8, 900.0f, 0.3f, 2.0f }, { 9, 6000.0f, -0.4f, 1.0f } };
            for (int i = 0; i < 3; ++i)
            {
                const auto& [type, frequency, gain, q] = bands[i];
                const auto n = juce::String (i);
                params.set ("peq1Type" + n, (float) type);
                params.set ("peq1Freq" + n, frequency);
                params.set ("peq1Gain" + n, gain);
                params.set ("peq1Q" + n, q);
            }
            // Covers indices 0 to 2, the three bands written above.
            params.set ("peq1NumBands", 3.0f);
            params.set ("peq1Output", -2.0f);
            params.set ("eq1Enabled", 1.0f);
            params.set ("eq1FFTMode", fftMode);
            eq.attach (&params.tree, "peq1", "eq1");
            eq.prepare (44100.0, 128, 2); });
        EXPECT_EQ (hash, 7093935905585942127ull) << fftMode;
    }
}
