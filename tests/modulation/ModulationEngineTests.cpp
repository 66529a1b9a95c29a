/*
 * Tests the modulation engine by feeding it blocks of samples, ticking it and reading offsets back
 * by parameter ID or host index. The usual path is to prepare, add records, tick so that they take
 * effect, push input and player blocks, then tick through the block and look at the results.
 * Expected values come from range widths or from other records that run beside the tested one.
 * Further tests push non-finite and extreme values, count allocations during processing, and
 * change records on one thread while another ticks.
 */
#include <gtest/gtest.h>

#include "ModulationTestHelpers.h"
#include "support/AllocationCounter.h"

#include <thread>

using namespace zu::modulation;
using namespace zu::test;

namespace
{
// Starts inverted, with lowest at the largest float and highest at the most negative one, so the
// first value seen replaces both.
struct Extremes
{
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
};

// Reads after each tick, so the value from before the call is not included. The engine is left
// numTicks further on.
Extremes offsetExtremes (ModulationEngine& engine, const juce::String& id, int numTicks)
{
    Extremes e;
    for (int i = 0; i < numTicks; ++i)
    {
        engine.tick();
        const auto v = engine.getModulationOffset (id);
        e.lowest = std::min (e.lowest, v);
        e.highest = std::max (e.highest, v);
    }
    return e;
}
} // namespace

// No record exists here, so look-ups by ID, by index and by the invalid index -1 must give 0.
TEST (ModulationEngine, AnUnknownParameterHasNoModulation)
{
    ModulationEngine engine;
    prepareEngine (engine);
    tickFor (engine, 10);
    EXPECT_EQ (engine.getModulationOffset ("nothing"), 0.0f);
    EXPECT_EQ (engine.getModulationOffset (3), 0.0f);
    EXPECT_EQ (engine.getModulationOffset (-1), 0.0f);
    EXPECT_EQ (engine.getNormalisedModulation ("nothing"), 0.0f);
    EXPECT_FALSE (engine.isModulated ("nothing"));
    EXPECT_FALSE (engine.hasActiveModulation());
}

// The offset is the term times the range width: a sine between -1 and 1 at depth 1 on 0..10 gives
// -10 to 10, not half of that to each side.
TEST (ModulationEngine, SineAtFullDepthSwingsAcrossTheWholeRangeWidth)
{
    ModulationEngine engine;
    prepareEngine (engine);
    auto s = lfoSettings (0, 1.0f);
    s.rate = 1.0f;
    addRecord (engine, "p", s, { 0.0f, 10.0f }, 4);

    const auto e = offsetExtremes (engine, "p", 48000);
    EXPECT_NEAR (e.highest, 10.0f, 0.01f);
    EXPECT_NEAR (e.lowest, -10.0f, 0.01f);
    EXPECT_TRUE (engine.isModulated ("p"));

    // The index and the ID reach the same record, and the normalised value is the offset over the width.
    EXPECT_EQ (engine.getModulationOffset (4), engine.getModulationOffset ("p"));
    EXPECT_FLOAT_EQ (engine.getNormalisedModulation ("p") * 10.0f, engine.getModulationOffset ("p"));
}

// Depth and amount sit exactly on 0.001, which still counts as inactive. The blocks carry a loud
// signal, so the zero from the envelope record is due to its amount and not to silence.
TEST (ModulationEngine, TermsAtOrBelowTheActivityThresholdAndNarrowRangesGiveNothing)
{
    ModulationEngine engine;
    prepareEngine (engine);
    addRecord (engine, "shallow", lfoSettings (0, 0.001f), { 0.0f, 10.0f });
    addRecord (engine, "quiet", envelopeSettings (0.001f), { 0.0f, 10.0f });
    // Full depth, but on a width of only 0.00005.
    addRecord (engine, "narrow", lfoSettings (4, 1.0f), { 5.0f, 5.00005f });

    for (int i = 0; i < 20; ++i)
    {
        runBlock (engine, 0.8f, 0.8f);
        for (auto* id : { "shallow", "quiet", "narrow" })
        {
            EXPECT_EQ (engine.getModulationOffset (id), 0.0f) << id;
            EXPECT_EQ (engine.getNormalisedModulation (id), 0.0f) << id;
        }
    }
    EXPECT_FALSE (engine.isModulated ("shallow"));
    EXPECT_FALSE (engine.isModulated ("quiet"));
    // Activity depends on the terms alone, so a record whose range is too narrow for an offset
    // still reports itself as modulated.
    EXPECT_TRUE (engine.isModulated ("narrow"));
    // The one envelope record is inactive, so nothing needs the input.
    EXPECT_FALSE (engine.needsInputAudio());
}

// Depth is read as a position on the parameter's own scale, and the swing is the share of the
// width at that position. Skew 0.3 at depth 0.5 gives 0.5 ^ (1 / 0.3), about 0.099. The symmetric
// range at 0.75 gives the value 0.25, which is 0.625 of the way from -1 to 1. The squaring range
// at 0.5 gives 0.25. Depth 1.7 is held at 1.
TEST (ModulationEngine, DepthFollowsTheTaperOfTheParameterRange)
{
    struct Case
    {
        juce::NormalisableRange<float> range;
        float depth;
        // Expected peak as a share of the range width.
        float amplitude;
    };
    juce::NormalisableRange<float> skewed (0.0f, 1.0f, 0.0f, 0.3f);
    juce::NormalisableRange<float> symmetric (-1.0f, 1.0f, 0.0f, 0.5f, true);
    juce::NormalisableRange<float> custom (
        0.0f, 100.0f, [] (float start, float end, float p)
        { return start + (end - start) * p * p; },
        [] (float start, float end, float v)
        { return std::sqrt ((v - start) / (end - start)); });

    for (const auto& c : { Case { { 0.0f, 10.0f }, 0.4f, 0.4f },
                           Case { skewed, 0.5f, std::pow (0.5f, 1.0f / 0.3f) },
                           Case { skewed, 1.7f, 1.0f },
                           Case { symmetric, 0.75f, (symmetric.convertFrom0to1 (0.75f) + 1.0f) / 2.0f },
                           Case { custom, 0.5f, 0.25f } })
    {
        ModulationEngine engine;
        prepareEngine (engine);
        // Waveform 4 is a square, which sits on its peaks, so the tolerance can be far tighter
        // than for the sine above.
        auto s = lfoSettings (4, c.depth);
        s.rate = 1.0f;
        addRecord (engine, "p", s, c.range);
        const auto e = offsetExtremes (engine, "p", 24000);
        const auto width = c.range.end - c.range.start;
        EXPECT_NEAR (e.highest / width, c.amplitude, 1.0e-5);
        EXPECT_NEAR (e.lowest / width, -c.amplitude, 1.0e-5);
    }
}

namespace
{
// f and e are the terms as the solo LFO and envelope records give them, with the envelope amount
// already in e.
struct CombineCase
{
    int lfoMode;
    int envMode;
    std::function<float (float f, float e)> expected;
};
} // namespace

// Three records run side by side on the same signal: one with the LFO, one with the envelope, one
// with both. The solo records supply the terms, so the table needs no waveform or follower maths
// of its own.
TEST (ModulationEngine, CombineModesMixTheTermsAsTheirTableSays)
{
    // With f = 0.4 and e = 0.5, modes 0/0 give 0.9, 1/0 give 0.1, 0/1 give -0.1, 0/2 give 0.2, 0/3
    // give 0.8 and 4/0 give 0.45. Division falls back to f when e is close to 0, and 7/9, which
    // lie beyond the other modes here, simply add.
    const std::vector<CombineCase> cases {
        { 0, 0, [] (float f, float e)
          { return f + e; } },
        { 1, 0, [] (float f, float e)
          { return -f + e; } },
        { 0, 1, [] (float f, float e)
          { return f - e; } },
        { 0, 2, [] (float f, float e)
          { return f * e; } },
        { 2, 2, [] (float f, float e)
          { return f * e; } },
        { 0, 3, [] (float f, float e)
          { return std::abs (e) < 0.0001f ? f : f / e; } },
        { 3, 0, [] (float f, float e)
          { return (std::abs (f) < 0.0001f ? 0.0f : f) + e; } },
        { 4, 0, [] (float f, float e)
          { return (f + e) / 2.0f; } },
        { 0, 4, [] (float f, float e)
          { return (f + e) / 2.0f; } },
        { 7, 9, [] (float f, float e)
          { return f + e; } },
    };

    for (const auto& c : cases)
    {
        ModulationEngine engine;
        prepareEngine (engine);
        auto lfo = lfoSettings (0, 0.8f);
        lfo.rate = 0.7f;
        auto env = envelopeSettings (2.0f);
        // Copies the LFO settings and takes over the envelope fields, so each term matches its
        // solo record; a difference there would look like a wrong mix.
        auto both = lfo;
        both.envEnabled = true;
        both.envAmount = env.envAmount;
        both.envAttackMs = env.envAttackMs;
        both.envReleaseMs = env.envReleaseMs;
        both.lfoCombineMode = c.lfoMode;
        both.envCombineMode = c.envMode;
        addRecord (engine, "lfo", lfo);
        addRecord (engine, "env", env);
        addRecord (engine, "both", both);

        for (int block = 0; block < 200; ++block)
        {
            // 25 loud blocks and 25 silent ones in turn make the envelope term rise and fall, so
            // the modes meet large and small values of e.
            runBlock (engine, block % 50 < 25 ? 0.6f : 0.0f, 0.0f);
            const auto f = engine.getNormalisedModulation ("lfo");
            const auto e = engine.getNormalisedModulation ("env");
            const auto expected = c.expected (f, e);
            // Dividing by a small e gives large results, so beyond an expected 10 the tolerance
            // grows with the value.
            ASSERT_NEAR (engine.getNormalisedModulation ("both"), expected, std::max (1.0e-4f, 1.0e-5f * std::abs (expected)))
                << "modes " << c.lfoMode << "/" << c.envMode << " block " << block;
        }
    }
}

// With the LFO off there is nothing to multiply, divide or average with, so the envelope term
// passes through whole; only mode 1 still turns its sign.
TEST (ModulationEngine, EnvelopeAloneOutputsItsTermInEveryModeButSubtract)
{
    for (int mode = 0; mode <= 4; ++mode)
    {
        ModulationEngine engine;
        prepareEngine (engine);
        auto s = envelopeSettings (1.0f);
        s.envCombineMode = mode;
        addRecord (engine, "p", s);
        auto inverted = s;
        // Inverting maps a level x to 1 - x. The input of 0.5 is where both agree, so one expected
        // value serves both records.
        inverted.envInvert = true;
        addRecord (engine, "inverted", inverted);

        for (int i = 0; i < 100; ++i)
            runBlock (engine, 0.5f, 0.0f);
        const auto expected = mode == 1 ? -0.5f : 0.5f;
        EXPECT_NEAR (engine.getNormalisedModulation ("p"), expected, 1.0e-3) << mode;
        EXPECT_NEAR (engine.getNormalisedModulation ("inverted"), expected, 1.0e-3) << mode;
    }
}

// The next tick picks new settings up, and the activity flags follow the same rule in both
// directions: still false after adding, still true after clearing.
TEST (ModulationEngine, NewSettingsWaitForTheNextTick)
{
    ModulationEngine engine;
    prepareEngine (engine);
    addRecord (engine, "p", envelopeSettings (1.0f));
    EXPECT_FALSE (engine.isModulated ("p"));
    EXPECT_FALSE (engine.needsInputAudio());

    engine.tick();
    EXPECT_TRUE (engine.isModulated ("p"));
    EXPECT_TRUE (engine.needsInputAudio());

    // Default settings have both terms off.
    engine.setModulatorSettings ("p", {});
    EXPECT_TRUE (engine.isModulated ("p"));
    engine.tick();
    EXPECT_FALSE (engine.isModulated ("p"));
    EXPECT_FALSE (engine.needsInputAudio());
    EXPECT_EQ (engine.getModulationOffset ("p"), 0.0f);
}

// A threshold of 0.5 between the levels 0 and 1 keeps a term at 0 until the tick that reads the
// step, so the first positive value tells which sample that tick has read.
TEST (ModulationEngine, TickKOfABlockReadsSampleKOfBothRings)
{
    ModulationEngine engine;
    prepareEngine (engine);
    auto input = envelopeSettings (1.0f);
    input.envThreshold = 0.5f;
    auto player = input;
    // Source 1 follows the player ring, the default 0 the input ring.
    player.envSource = 1;
    addRecord (engine, "input", input);
    addRecord (engine, "player", player);
    // Makes the records active first, so the first tick after the push is tick 0 of the block.
    engine.tick();

    // The input steps up at sample 40, the player signal at sample 20.
    std::vector<float> in (64, 0.0f), pl (64, 0.0f);
    std::fill (in.begin() + 40, in.end(), 1.0f);
    std::fill (pl.begin() + 20, pl.end(), 1.0f);
    engine.pushInputSamples (in.data(), 64);
    engine.pushPlayerSamples (pl.data(), 64);
    for (int k = 0; k < 64; ++k)
    {
        engine.tick();
        EXPECT_EQ (engine.getNormalisedModulation ("input") > 0.0f, k >= 40) << k;
        EXPECT_EQ (engine.getNormalisedModulation ("player") > 0.0f, k >= 20) << k;
    }
}

TEST (ModulationEngine, BlocksLongerThanTheRingsStayInsideThem)
{
    ModulationEngine engine;
    prepareEngine (engine);
    auto s = envelopeSettings (1.0f);
    // Without attack and release times the follower takes each sample's level at once, so a single
    // sample from the other ring is enough to go over 0.25.
    s.envAttackMs = 0.0f;
    s.envReleaseMs = 0.0f;
    addRecord (engine, "p", s);
    engine.tick();

    // Input and player rings hold different levels: a read that strays shows the wrong one.
    for (int length : { 2049, 5000, 8192 })
    {
        std::vector<float> in ((size_t) length, 0.25f), pl ((size_t) length, 0.9f);
        engine.pushInputSamples (in.data(), length);
        engine.pushPlayerSamples (pl.data(), length);
        for (int k = 0; k < length; ++k)
        {
            engine.tick();
            const auto v = engine.getNormalisedModulation ("p");
            // Values below 0.25 pass within the block; only the last one has to match the input.
            ASSERT_TRUE (v >= 0.0f && v <= 0.25f + 1.0e-6f) << length << " " << k << " " << v;
        }
        EXPECT_NEAR (engine.getNormalisedModulation ("p"), 0.25f, 1.0e-3);
    }
}

// The block is 0 but for its last sample, 0.7. Ticking on past the end must keep reading that
// sample, or the follower would not climb to 0.7 and stay there.
TEST (ModulationEngine, WithoutPushesTheLastSampleStaysCurrentAndTheNextBlockStartsAtItsFirst)
{
    ModulationEngine engine;
    prepareEngine (engine);
    auto s = envelopeSettings (1.0f);
    s.envReleaseMs = 1.0f;
    addRecord (engine, "p", s);
    engine.tick();

    std::vector<float> ramp (64);
    for (int i = 0; i < 64; ++i)
        ramp[(size_t) i] = i == 63 ? 0.7f : 0.0f;
    engine.pushInputSamples (ramp.data(), 64);
    engine.pushPlayerSamples (ramp.data(), 64);
    tickFor (engine, 1000000);
    EXPECT_NEAR (engine.getNormalisedModulation ("p"), 0.7f, 1.0e-3);

    std::vector<float> silence (64, 0.0f);
    engine.pushInputSamples (silence.data(), 64);
    engine.pushPlayerSamples (silence.data(), 64);
    tickFor (engine, 64);
    // 64 ticks with a 1 ms release must at least halve the level, which needs the silent block to
    // be read without delay.
    EXPECT_LT (engine.getNormalisedModulation ("p"), 0.7f * 0.5f);
}

// A NaN that got into a follower's state would stay, because sums and products with NaN are NaN
// again. So the test looks for recovery: after ordinary blocks the level has to settle at 0.5.
TEST (ModulationEngine, NonFiniteInputNeverReachesTheFollowers)
{
    ModulationEngine engine;
    prepareEngine (engine);
    addRecord (engine, "p", envelopeSettings (1.0f));
    engine.tick();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        runBlock (engine, bad, bad);
    runBlock (engine, 0.5f, 0.5f);
    for (int i = 0; i < 100; ++i)
        runBlock (engine, 0.5f, 0.5f);
    EXPECT_NEAR (engine.getNormalisedModulation ("p"), 0.5f, 1.0e-3);
}

// A phase of 1e30 cannot be wrapped by taking off 1 at a time, since the float would not change,
// so such a loop would hang the test. 11 waveforms, five values and two variants make 110 records
// per engine.
TEST (ModulationEngine, WildSettingsNeitherStallTheAudioThreadNorReachItAsNonFinite)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::vector<ModulationSettings> wild;
    for (int waveform : { 0, 1, 2, 3, 4, 5, 6, 7, 8, -7, 40 })
        for (float value : { nan, inf, -inf, 1.0e30f, -1.0e30f })
        {
            auto s = lfoSettings (waveform);
            s.envEnabled = true;
            s.rate = value;
            s.phase = value;
            s.smoothing = value;
            s.chaosAmount = value;
            s.perlinOctaves = value;
            s.perlinOffset = value;
            s.envAttackMs = value;
            s.envReleaseMs = value;
            s.envThreshold = value;
            s.noteValueIndex = (int) 1.0e9f;
            s.tempoSync = waveform % 2 == 0;
            wild.push_back (s);
            // The first variant keeps its depth and amount, so its terms stay active and the wild
            // rates and times come to bear; this one makes the amounts wild as well.
            auto amounts = s;
            amounts.lfoDepth = value;
            amounts.envAmount = value;
            wild.push_back (amounts);
        }

    // 1e300 is finite as a double but too large for a float, so a check for finite values made
    // before a conversion to float would miss it.
    for (double bpm : { 120.0, 1.0e300, (double) inf, -5.0, (double) nan })
    {
        ModulationEngine engine;
        prepareEngine (engine);
        engine.setGlobalRate (99.0f);
        engine.setTempo (bpm);
        for (size_t i = 0; i < wild.size(); ++i)
            addRecord (engine, "p" + juce::String ((int) i), wild[i], { -1.0f, 1.0f }, (int) i);

        for (int block = 0; block < 40; ++block)
        {
            runBlock (engine, 0.5f, 0.5f);
            for (size_t i = 0; i < wild.size(); ++i)
                ASSERT_TRUE (std::isfinite (engine.getModulationOffset ((int) i))) << bpm << " record " << i;
        }
    }
}

// Out-of-range values move to the nearest limit: 150 to 99, -3 to 0, 40 to 15. The first three
// checks pin the defaults of a fresh engine.
TEST (ModulationEngine, GlobalSettersClampAndIgnoreNonFiniteValues)
{
    ModulationEngine engine;
    EXPECT_EQ (engine.getGlobalRate(), 7.83f);
    EXPECT_EQ (engine.getGlobalSmoothing(), 42.0f);
    EXPECT_EQ (engine.getGlobalNoteValueIndex(), 7);

    engine.setGlobalRate (150.0f);
    engine.setGlobalSmoothing (-3.0f);
    engine.setGlobalNoteValueIndex (40);
    EXPECT_EQ (engine.getGlobalRate(), 99.0f);
    EXPECT_EQ (engine.getGlobalSmoothing(), 0.0f);
    EXPECT_EQ (engine.getGlobalNoteValueIndex(), 15);

    // Infinity is dropped like NaN, not taken to an upper limit, so the smoothing stays at 0.
    engine.setGlobalRate (std::numeric_limits<float>::quiet_NaN());
    engine.setGlobalSmoothing (std::numeric_limits<float>::infinity());
    EXPECT_EQ (engine.getGlobalRate(), 99.0f);
    EXPECT_EQ (engine.getGlobalSmoothing(), 0.0f);
}

// The two records differ only in their smoothing share, 0 and 1, so a gap between them comes from
// the smoothing alone.
TEST (ModulationEngine, SmoothingFollowsTheGlobalTimeTimesTheRecordShare)
{
    ModulationEngine engine;
    prepareEngine (engine);
    engine.setGlobalSmoothing (500.0f);
    auto sharp = lfoSettings (4, 1.0f);
    sharp.rate = 0.1f;
    auto smooth = sharp;
    smooth.smoothing = 1.0f;
    addRecord (engine, "sharp", sharp);
    addRecord (engine, "smooth", smooth);

    // A square at 0.78 Hz steps at once; smoothed by 500 ms it is still far from its step after 100 ms.
    float largestGap = 0.0f;
    for (int i = 0; i < 96000; ++i)
    {
        engine.tick();
        // Keeps the largest gap, because it is wide only shortly after a step and then closes
        // again.
        largestGap = std::max (largestGap, std::abs (engine.getNormalisedModulation ("sharp") - engine.getNormalisedModulation ("smooth")));
    }
    EXPECT_GT (largestGap, 0.3f);
    EXPECT_LE (std::abs (engine.getNormalisedModulation ("smooth")), 1.0f);
}

// Setup may allocate, so the counter starts only when the records, the sample block and the name
// exist.
TEST (ModulationEngine, ProcessingAllocatesNothing)
{
    ModulationEngine engine;
    prepareEngine (engine);
    for (int waveform = 0; waveform <= 8; ++waveform)
    {
        auto s = lfoSettings (waveform);
        s.smoothing = waveform % 2 == 0 ? 0.5f : 0.0f;
        s.envEnabled = waveform % 3 == 0;
        s.envSource = waveform % 2;
        addRecord (engine, "p" + juce::String (waveform), s, { 0.0f, 1.0f, 0.0f, 0.3f }, waveform);
    }
    runBlock (engine, 0.1f, 0.1f);

    std::vector<float> block (512, 0.3f);
    // Changed before the counter starts but picked up by the first tick inside it, so taking over
    // new settings is part of what is measured. Waveform 0 becomes 4, and 8 becomes 3.
    for (int waveform = 0; waveform <= 8; ++waveform)
        engine.setModulatorSettings ("p" + juce::String (waveform), lfoSettings ((waveform + 4) % 9));

    const juce::String byName ("p3");
    AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        engine.needsInputAudio();
        engine.pushInputSamples (block.data(), (int) block.size());
        engine.pushPlayerSamples (block.data(), (int) block.size());
        for (size_t i = 0; i < block.size(); ++i)
            engine.tick();
        // Index 9 has no record, so a miss is measured as well.
        for (int index = 0; index <= 9; ++index)
            engine.getModulationOffset (index);
        engine.getModulationOffset (byName);
        engine.setTempo (90.0 + b);
    }
    EXPECT_EQ (counter.count(), 0u);
}

// One thread ticks and reads without pause while this one adds 700 records and removes 50.
// Expecting zero makes sense only with a counter that counts its own thread, since strings are
// built here at the same time.
TEST (ModulationEngine, TheAudioThreadNeverAllocatesWhileRecordsAreCreatedThreaded)
{
    ModulationEngine engine;
    prepareEngine (engine);
    std::atomic<bool> running { true };
    std::atomic<size_t> audioAllocations { 0 };
    std::atomic<int> ticks { 0 };

    std::thread audio ([&]
                       {
                           AllocationCounter counter;
                           while (running.load())
                           {
                               engine.tick();
                               engine.getModulationOffset (ticks.load() % 700);
                               ++ticks;
                           }
                           audioAllocations = counter.count(); });

    for (int i = 0; i < 700; ++i)
    {
        const auto id = "p" + juce::String (i);
        addRecord (engine, id, i % 2 == 0 ? lfoSettings (i % 9) : envelopeSettings(), { 0.0f, 1.0f }, i);
    }
    for (int i = 0; i < 50; ++i)
        engine.removeModulator ("p" + juce::String (i));
    // Waits for 10000 more ticks, so the last changes have been picked up before the thread stops;
    // the activity flag of p600 depends on that.
    const auto ticksAfterChanges = ticks.load();
    while (ticks.load() < ticksAfterChanges + 10000)
        std::this_thread::yield();
    running = false;
    // The thread stores its count as its last act, so the count is complete only after the join.
    audio.join();

    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_FALSE (engine.hasModulator ("p10"));
    EXPECT_TRUE (engine.hasModulator ("p600"));
    EXPECT_EQ (engine.getModulationOffset (10), 0.0f);
    EXPECT_TRUE (engine.isModulated ("p600"));
}

// Reset clears the running values but keeps the settings, so the offset is 0 while the record
// still counts as active.
TEST (ModulationEngine, ResetReturnsEveryRecordToItsStartingState)
{
    ModulationEngine engine;
    prepareEngine (engine);
    addRecord (engine, "p", lfoSettings (0));
    tickFor (engine, 1000);
    EXPECT_NE (engine.getModulationOffset ("p"), 0.0f);
    engine.reset();
    EXPECT_EQ (engine.getModulationOffset ("p"), 0.0f);
    EXPECT_TRUE (engine.hasActiveModulation());
}

// With no record the look-ups answer without the spin lock; the answers must be those of the
// locked path whenever records come and go, also while the audio thread reads on.
TEST (ModulationEngine, LookUpsAgreeAsTheFirstRecordComesAndTheLastGoesThreaded)
{
    ModulationEngine engine;
    prepareEngine (engine);
    // Asks by ID and by index, since both kinds of look-up have to give the same answer.
    const auto expectUnmodulated = [&engine]
    {
        EXPECT_EQ (engine.getModulationOffset ("p"), 0.0f);
        EXPECT_EQ (engine.getModulationOffset (4), 0.0f);
        EXPECT_EQ (engine.getNormalisedModulation ("p"), 0.0f);
        EXPECT_FALSE (engine.isModulated ("p"));
        EXPECT_FALSE (engine.hasActiveModulation());
    };

    expectUnmodulated();
    tickFor (engine, 100);

    auto s = lfoSettings (0, 1.0f);
    s.rate = 5.0f;
    addRecord (engine, "p", s, { 0.0f, 10.0f }, 4);
    const auto e = offsetExtremes (engine, "p", 48000);
    EXPECT_GT (e.highest, 9.0f);
    EXPECT_TRUE (engine.isModulated ("p"));
    EXPECT_TRUE (engine.hasActiveModulation());

    // Removal shows at once, without a tick, unlike new settings.
    engine.removeModulator ("p");
    expectUnmodulated();
    tickFor (engine, 100);
    expectUnmodulated();

    // A reader beside a thread that adds and removes the only record sees either answer, never
    // anything outside the range.
    std::atomic<bool> done { false };
    // Sets done after the final removal, so the reader keeps going through all 200 rounds.
    std::thread structure ([&]
                           {
        for (int i = 0; i < 200; ++i)
        {
            addRecord (engine, "p", s, { 0.0f, 10.0f }, 4);
            engine.removeModulator ("p");
        }
        done = true; });
    float largest = 0.0f;
    while (! done.load())
    {
        engine.tick();
        // Only the largest value is kept, to be checked after the join. Full depth on a width of
        // 10 bounds it to 10.
        largest = std::max ({ largest, std::abs (engine.getModulationOffset (4)), std::abs (engine.getModulationOffset ("p")) });
    }
    structure.join();
    EXPECT_LE (largest, 10.0f);
    expectUnmodulated();
}

// Look-ups by host index follow every change of the records: a record that replaces another under
// the same ID, one removed, indices far beyond the earlier ones, and records listed without one.
TEST (ModulationEngine, LookUpsByIndexFollowRecordsThatAreReplacedRemovedOrAddedLater)
{
    ModulationEngine engine;
    prepareEngine (engine);
    auto up = envelopeSettings (1.0f);
    // With no input the level is 0, and inverted it is 1, so each offset settles at its range
    // width: 10, 20 and 30.
    up.envInvert = true;
    addRecord (engine, "a", up, { 0.0f, 10.0f }, 3);
    addRecord (engine, "far", up, { 0.0f, 20.0f }, 5000);
    // Added without an index, so only the ID leads to it; the look-up of -1 below must not find
    // it.
    addRecord (engine, "unlisted", up, { 0.0f, 30.0f });
    tickFor (engine, 64);

    struct Case
    {
        int index;
        float expected;
    };
    const auto expectOffsets = [&engine] (std::initializer_list<Case> cases, const char* when)
    {
        for (const auto& c : cases)
            EXPECT_NEAR (engine.getModulationOffset (c.index), c.expected, 1.0e-4f) << when << ", index " << c.index;
    };
    // Besides the two used indices, their neighbours and -1 are checked, where a table that is off
    // by one would show.
    expectOffsets ({ { 3, 10.0f }, { 5000, 20.0f }, { 0, 0.0f }, { 4, 0.0f }, { 4999, 0.0f }, { 5001, 0.0f }, { -1, 0.0f } }, "added");

    // Same ID and index with a narrower range: index 3 must now give 2, not the 10 of the record
    // it replaces.
    addRecord (engine, "a", up, { 0.0f, 2.0f }, 3);
    tickFor (engine, 64);
    expectOffsets ({ { 3, 2.0f }, { 5000, 20.0f } }, "replaced");

    engine.removeModulator ("far");
    tickFor (engine, 64);
    expectOffsets ({ { 3, 2.0f }, { 5000, 0.0f } }, "removed");
    EXPECT_NEAR (engine.getModulationOffset ("unlisted"), 30.0f, 1.0e-4f);
}
