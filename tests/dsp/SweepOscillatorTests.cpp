/*
 * Checks the sweep shape functions, the oscillator that turns them into stereo tap positions, and
 * the tempo sync of the flanger and the phaser. The oscillator tests count time in calls: each
 * call of the local step helper moves the oscillator on by one sample, so a position in the cycle
 * follows from the number of calls, the rate and the sample rate. The tempo tests write
 * parameters, attach an effect to the tree and then read its atomic tempo and rates directly,
 * without processing audio. There the order matters, because attaching alone keeps the rates while
 * a later sync switch or tempo sets them.
 */
#include <gtest/gtest.h>

#include "dsp/Flanger.h"
#include "dsp/Phaser.h"
#include "dsp/SweepOscillator.h"
#include "dsp/SweepShapes.h"
#include "support/AllocationCounter.h"
#include "support/TestParameters.h"

using zu::dsp::SweepOscillator;
using zu::dsp::SweepShapes;

namespace
{
constexpr float sweepPi = juce::MathConstants<float>::pi;

SweepOscillator::Positions step (SweepOscillator& sweep, int mode, bool linked)
{
    SweepOscillator::Positions positions;
    sweep.nextStereo (mode, linked, positions);
    return positions;
}
} // namespace

TEST (SweepShapes, ShapesAtKeyPointsOfTheCycle)
{
    struct Row
    {
        // The sawtooth climbs through x / sweepPi + 1 below zero, drops to -1 at zero and climbs
        // again, so its jump sits mid-table: -sweepPi / 2 gives 0.5 and +sweepPi / 2 gives -0.5.
        float x, sine, triangle, square, sawtooth;
    };
    // x = phase - sweepPi; the last rows lie outside -sweepPi..pi and must wrap like the rest.
    const Row rows[] = {
        { -sweepPi / 2.0f, -1.0f, -1.0f, -1.0f, 0.5f },
        { -3.0f * sweepPi / 4.0f, -0.70710677f, -0.5f, -1.0f, 0.25f },
        { 0.0f, 0.0f, 0.0f, 1.0f, -1.0f },
        { sweepPi / 4.0f, 0.70710677f, 0.5f, 1.0f, -0.75f },
        { sweepPi / 2.0f, 1.0f, 1.0f, 1.0f, -0.5f },
        { 3.0f * sweepPi / 4.0f, 0.70710677f, 0.5f, 1.0f, -0.25f },
        { 5.0f * sweepPi / 2.0f, 1.0f, 1.0f, 1.0f, -0.5f },
        { -5.0f * sweepPi / 2.0f, -1.0f, -1.0f, -1.0f, 0.5f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.x);
        EXPECT_NEAR (SweepShapes::sine (row.x), row.sine, 1.0e-5f);
        EXPECT_NEAR (SweepShapes::triangle (row.x), row.triangle, 1.0e-5f);
        // The square takes just the values 1 and -1, so it is compared exactly; the other shapes
        // carry rounding from the argument.
        EXPECT_EQ (SweepShapes::square (row.x), row.square);
        EXPECT_NEAR (SweepShapes::sawtooth (row.x), row.sawtooth, 1.0e-5f);
    }
}

TEST (SweepShapes, TremoloShapesMatchTheSweepShapesExceptAtTheSquaresZero)
{
    for (float x = -sweepPi; x < sweepPi; x += 0.01f)
    {
        EXPECT_NEAR (SweepShapes::tremoloTriangle (x), SweepShapes::triangle (x), 1.0e-3f) << x;
        // Where the sine is exactly zero the two squares choose opposite signs, so such a point is
        // left out here and pinned down after the loop.
        if (std::sin (x) != 0.0f)
        {
            EXPECT_EQ (SweepShapes::tremoloSquare (x), SweepShapes::square (x)) << x;
        }
    }
    EXPECT_EQ (SweepShapes::square (0.0f), 1.0f);
    EXPECT_EQ (SweepShapes::tremoloSquare (0.0f), -1.0f);
}

TEST (SweepShapes, ShapeIndicesOutsideTheirListsGiveNoShape)
{
    // Four sweep shapes and three tremolo shapes exist, so index 3 is a sawtooth in the first list
    // and a null pointer in the second. A caller must test the pointer before calling through it.
    EXPECT_EQ (SweepShapes::sweepShape (0), &SweepShapes::sine);
    EXPECT_EQ (SweepShapes::sweepShape (3), &SweepShapes::sawtooth);
    EXPECT_EQ (SweepShapes::sweepShape (4), nullptr);
    EXPECT_EQ (SweepShapes::sweepShape (-1), nullptr);
    EXPECT_EQ (SweepShapes::tremoloShape (1), &SweepShapes::tremoloTriangle);
    EXPECT_EQ (SweepShapes::tremoloShape (3), nullptr);
}

TEST (SweepShapes, TapWeightsFadeAroundTheWrapAndMixByWeight)
{
    // The weight rises from 0 at the wrap to 1 at 0.18 and falls the same way from 0.82, so 0.09
    // and 0.91, each halfway along a ramp, both give 0.5.
    const std::pair<float, float> weights[] = { { 0.0f, 0.0f }, { 0.09f, 0.5f }, { 0.18f, 1.0f }, { 0.5f, 1.0f }, { 0.82f, 1.0f }, { 0.91f, 0.5f } };
    for (auto [p, w] : weights)
        EXPECT_NEAR (SweepShapes::tapWeight (p), w, 1.0e-5f) << p;

    EXPECT_GT (SweepShapes::tapWeight (0.999f), 0.0f);
    EXPECT_LT (SweepShapes::tapWeight (0.999f), 0.01f);
    for (float p = 0.0f; p <= 1.0f; p += 0.01f)
        EXPECT_NEAR (SweepShapes::tapWeight (p), SweepShapes::tapWeight (1.0f - p), 1.0e-4f) << p;

    // The mix is a weighted mean of two position and value pairs. Positions 0.09 and 0.5 weigh 0.5
    // and 1, so values 4 and 1 give (2 + 1) / 1.5 = 2.
    EXPECT_FLOAT_EQ (SweepShapes::tapMix (0.0f, 5.0f, 0.25f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ (SweepShapes::tapMix (0.09f, 4.0f, 0.5f, 1.0f), (0.5f * 4.0f + 1.0f) / 1.5f);
    // Both taps sit on the wrap and weigh nothing. The result must be 0, not the outcome of
    // dividing by a zero sum of weights.
    EXPECT_FLOAT_EQ (SweepShapes::tapMix (0.0f, 4.0f, 1.0f, 1.0f), 0.0f);
}

TEST (SweepOscillator, TapOneLeadsByAQuarterCycleUpToTheCap)
{
    struct Row
    {
        double sampleRate;
        float rate;
        int lead;
    };
    // A quarter cycle is sampleRate / (4 * rate): 44100 / 8 = 5512.5 becomes 5512. At 0.1 Hz it
    // would be 120000 and at 0 Hz endless, so both stop at 48000.
    const Row rows[] = { { 48000.0, 1.0f, 12000 }, { 44100.0, 2.0f, 5512 }, { 48000.0, 0.25f, 48000 }, { 48000.0, 0.1f, 48000 }, { 48000.0, 0.0f, 48000 } };
    for (const auto& row : rows)
        EXPECT_EQ (SweepOscillator::tapLeadSamples (row.sampleRate, row.rate), row.lead) << row.rate;

    // Tap 1's first position is where tap 0 gets to after the lead.
    SweepOscillator sweep;
    sweep.prepare (48000.0, 64, 1.0f, 1.0f);
    const auto first = step (sweep, SweepOscillator::barberpoleUp, false);
    // Starting at 1 counts the call that filled `first`. After 11999 more, the next call reads the
    // position exactly 12000 samples later, which is the lead at 1 Hz.
    for (int i = 1; i < 12000; ++i)
        step (sweep, SweepOscillator::barberpoleUp, false);
    const auto later = step (sweep, SweepOscillator::barberpoleUp, false);
    EXPECT_NEAR (later.left[0], first.left[1], 1.0e-3f);
    EXPECT_NEAR (later.right[0], first.right[1], 1.0e-3f);
}

TEST (SweepOscillator, NormalSweepStartsMidwayAndBarberpoleDownMirrorsUp)
{
    SweepOscillator up, down;
    up.prepare (48000.0, 64, 3.0f, 3.0f);
    down.prepare (48000.0, 64, 3.0f, 3.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const auto a = step (up, SweepOscillator::barberpoleUp, false);
        const auto b = step (down, SweepOscillator::barberpoleDown, false);
        ASSERT_NEAR (b.left[0], 1.0f - a.left[0], 1.0e-6f) << i;
        ASSERT_NEAR (b.right[1], 1.0f - a.right[1], 1.0e-6f) << i;
    }

    SweepOscillator normal;
    normal.prepare (48000.0, 64, 3.0f, 3.0f);
    // The cycle starts at x = -sweepPi, where the sine is zero, and zero maps to the middle of the
    // 0 to 1 position range.
    EXPECT_NEAR (step (normal, SweepOscillator::normal, false).left[0], 0.5f, 1.0e-6f);
}

// While linked, the right output copies the left but the right phase still runs at its own 7 Hz.
// The reference oscillator is therefore stepped in the linked loop too; without that the two would
// be 5000 samples apart on unlinking.
TEST (SweepOscillator, LinkedRightFollowsLeftAndUnlinkingResumesItsOwnPhase)
{
    SweepOscillator sweep, rightAlone;
    sweep.prepare (48000.0, 64, 1.0f, 7.0f);
    rightAlone.prepare (48000.0, 64, 7.0f, 7.0f);

    for (int mode : { SweepOscillator::normal, SweepOscillator::barberpoleUp })
    {
        for (int i = 0; i < 5000; ++i)
        {
            const auto p = step (sweep, mode, true);
            step (rightAlone, mode, false);
            ASSERT_EQ (p.left, p.right) << i;
        }
        for (int i = 0; i < 5000; ++i)
        {
            const auto p = step (sweep, mode, false);
            const auto reference = step (rightAlone, mode, false);
            ASSERT_FLOAT_EQ (p.right[0], reference.right[0]) << i;
        }
    }
}

TEST (SweepOscillator, ShapeSwitchKeepsThePhaseAndAllocatesNothing)
{
    SweepOscillator sweep;
    sweep.prepare (48000.0, 64, 2.0f, 2.0f);
    for (int i = 0; i < 18000; ++i) // three quarters of a cycle: x = sweepPi / 2, the top of the sine
        step (sweep, SweepOscillator::normal, false);

    // Counting starts after the warm-up and is read before the first value check, so only the
    // shape switches and steps are counted.
    zu::test::AllocationCounter counter;
    sweep.setShape (3);
    const auto sawtooth = step (sweep, SweepOscillator::normal, false).left[0];
    // Index 9 names no shape, so the sawtooth chosen before stays in use. The few samples that
    // pass between the readings move the position by less than the tolerance.
    sweep.setShape (9);
    const auto unchanged = step (sweep, SweepOscillator::normal, false).left[0];
    sweep.setShape (0);
    const auto sine = step (sweep, SweepOscillator::normal, false).left[0];
    EXPECT_EQ (counter.count(), 0u);

    EXPECT_NEAR (sawtooth, SweepShapes::position (SweepShapes::sawtooth (sweepPi / 2.0f)), 1.0e-3f);
    EXPECT_NEAR (unchanged, sawtooth, 1.0e-3f);
    EXPECT_NEAR (sine, 1.0f, 1.0e-3f);
}

// Tempo sync of both effects: the flanger limits tempo and rates, the phaser limits neither.
template <typename Effect>
struct SyncCase
{
    const char* prefix;
    double bpm;
    int note;
    double storedBpm;
    float rate;
};

// Effect is named by the caller, since no member of the row type depends on it. Each row gets new
// parameters and a new effect, so no tempo carries over.
template <typename Effect>
void checkTempoSync (const std::vector<SyncCase<Effect>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.bpm) + " BPM, note " + std::to_string (c.note));
        zu::test::TestParameters params;
        const juce::String prefix (c.prefix);
        params.set (prefix + "LeftNoteValue", (float) c.note);
        params.set (prefix + "RightNoteValue", (float) c.note);
        Effect effect;
        effect.attach (&params.tree, prefix);
        // Sync is switched on after attaching because attaching does not compute synced rates. In
        // rows without a tempo this change is what sets them.
        params.set (prefix + "TempoSync", 1.0f);
        if (c.bpm > 0.0)
            effect.setBpm (c.bpm);
        EXPECT_DOUBLE_EQ (effect.bpm.load(), c.storedBpm);
        EXPECT_NEAR (effect.leftRate.baseValue.load(), c.rate, c.rate * 1.0e-4f);
        EXPECT_NEAR (effect.rightRate.baseValue.load(), c.rate, c.rate * 1.0e-4f);
    }
}

// A rate is bpm / 60 times the cycles per beat of the note: note 7 is one per beat, so 120 gives 2
// Hz, and note 15 is eight, so 300 gives 40 Hz before any limit.
TEST (TempoSync, NoteValuesGiveRatesAtTheStoredTempo)
{
    // A bpm of 0 here means no tempo is ever received: the instance syncs to 120.
    checkTempoSync<zu::dsp::Flanger> ({
        { "flanger", 0.0, 7, 120.0, 2.0f },
        { "flanger2", 0.0, 7, 120.0, 2.0f },
        { "flanger", 120.0, 3, 120.0, 0.666f },
        { "flanger", 300.0, 15, 300.0, 20.0f }, // 40 Hz limited to 20
        { "flanger", 400.0, 7, 300.0, 5.0f }, // tempo limited to 300
        { "flanger", 1000.0, 7, 300.0, 5.0f },
        { "flanger", 10.0, 0, 20.0, 0.0208333f }, // tempo limited to 20
    });
    checkTempoSync<zu::dsp::Phaser> ({
        { "phaser", 0.0, 7, 120.0, 2.0f },
        { "phaser2", 0.0, 7, 120.0, 2.0f },
        { "phaser", 120.0, 3, 120.0, 0.666f },
        { "phaser", 300.0, 15, 300.0, 40.0f },
        { "phaser", 400.0, 7, 400.0, 400.0f / 60.0f },
        { "phaser", 10.0, 0, 10.0, 0.0625f * 10.0f / 60.0f },
    });
}

template <typename Effect>
void checkInvalidTemposAreIgnored (const juce::String& prefix)
{
    zu::test::TestParameters params;
    Effect effect;
    effect.attach (&params.tree, prefix);
    params.set (prefix + "TempoSync", 1.0f);
    // A valid tempo comes first, so a bad one that got through would show as a change from 90.
    effect.setBpm (90.0);
    const auto rate = effect.leftRate.baseValue.load();

    // Zero and negative tempos are dropped, not raised to the flanger's lower limit of 20 as a
    // tempo of 10 is.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0, -30.0 })
    {
        effect.setBpm (bad);
        EXPECT_DOUBLE_EQ (effect.bpm.load(), 90.0) << bad;
        EXPECT_EQ (effect.leftRate.baseValue.load(), rate) << bad;
    }
}

TEST (TempoSync, TemposThatAreNotPositiveAndFiniteAreIgnored)
{
    checkInvalidTemposAreIgnored<zu::dsp::Flanger> ("flanger");
    checkInvalidTemposAreIgnored<zu::dsp::Phaser> ("phaser");
}

TEST (TempoSync, SyncOffLeavesTheRatesAndBindingDoesNotSync)
{
    zu::test::TestParameters params;
    params.set ("phaserTempoSync", 1.0f);
    params.set ("phaserLeftRate", 3.0f);
    zu::dsp::Phaser phaser;
    phaser.attach (&params.tree, "phaser");
    EXPECT_FLOAT_EQ (phaser.leftRate.baseValue.load(), 3.0f); // a restored state keeps its rate

    phaser.setBpm (60.0);
    EXPECT_FLOAT_EQ (phaser.leftRate.baseValue.load(), 0.75f); // "1/2T" at one beat per second

    params.set ("phaserTempoSync", 0.0f);
    // With sync on this would give 0.75 * 4 = 3 Hz. The last synced rate stays, so switching sync
    // off does not recompute anything.
    phaser.setBpm (240.0);
    EXPECT_FLOAT_EQ (phaser.leftRate.baseValue.load(), 0.75f);
}
