/*
 * Checks the signal sources below the engine: the rate rule, the oscillator shapes, the random and
 * noise generators and the envelope follower. Modulator tests fill pendingSettings, call
 * applyPendingSettings and then pull one value per sample, because the settings count only once
 * applied. Expected values come from closed formulas or from separate reference functions in the
 * test code. The last three tests run LfoOscillator alone and hold its block functions to its
 * per-sample ones, down to the bits of the phase.
 */
#include <gtest/gtest.h>

#include "ModulationTestHelpers.h"
#include "modulation/ModulationRate.h"
#include "modulation/Modulator.h"

#include <array>
#include <bit>
#include <cmath>

using namespace zu::modulation;
using zu::test::testSampleRate;

namespace
{
struct RateCase
{
    const char* name;
    double bpm;
    float globalRate;
    bool globalSync;
    int globalNote;
    bool sync;
    int note;
    float rate;
    float expectedHz;
};

class ModulationRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (ModulationRate, FollowsTheRateRule)
{
    const auto& c = GetParam();
    GlobalModulationValues globals;
    globals.bpm = c.bpm;
    globals.rate = c.globalRate;
    globals.tempoSync = c.globalSync;
    globals.noteValueIndex = c.globalNote;

    ModulationSettings s;
    s.tempoSync = c.sync;
    s.noteValueIndex = c.note;
    s.rate = c.rate;
    EXPECT_NEAR (computeRate (s, globals), c.expectedHz, 1.0e-5);
}

// At 120 bpm note 7 is a quarter, 2 Hz. The global rate scales a synced rate relative to 7.83, so
// 15.66 doubles it to 4 Hz. Under global sync the global note's frequency relative to the quarter
// is the scale instead: an eighth at 4 Hz under a half note gives 4 * 0.5 = 2 Hz. A free rate
// multiplies the global one, 0.5 * 7.83 = 3.915 Hz, or 0.5 * 2 = 1 Hz when the global note sets
// it. Without a usable tempo both kinds of sync drop out.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ModulationRate,
    ::testing::Values (
        RateCase { "syncedQuarterAtDefaultGlobal", 120.0, 7.83f, false, 7, true, 7, 0.5f, 2.0f },
        RateCase { "syncedQuarterAtDoubleGlobal", 120.0, 15.66f, false, 7, true, 7, 0.5f, 4.0f },
        RateCase { "syncedQuarterUnderGlobalSync", 120.0, 7.83f, true, 7, true, 7, 0.5f, 2.0f },
        RateCase { "syncedEighthUnderGlobalHalfNote", 120.0, 7.83f, true, 4, true, 10, 0.5f, 2.0f },
        RateCase { "freeHalfRate", 120.0, 7.83f, false, 7, false, 7, 0.5f, 3.915f },
        RateCase { "freeUnderGlobalSyncUsesTheGlobalNote", 120.0, 7.83f, true, 7, false, 7, 0.5f, 1.0f },
        RateCase { "globalRateBelowThresholdStops", 120.0, 0.0005f, false, 7, true, 7, 0.5f, 0.0f },
        RateCase { "noTempoFallsBackToFree", 0.0, 7.83f, false, 7, true, 7, 0.5f, 3.915f },
        RateCase { "nanTempoFallsBackToFree", std::numeric_limits<double>::quiet_NaN(), 7.83f, true, 7, true, 7, 0.5f, 3.915f },
        RateCase { "noteIndexAboveTableUsesTheLast", 120.0, 7.83f, false, 7, true, 1000, 0.5f, 16.0f },
        RateCase { "noteIndexBelowTableUsesTheFirst", 120.0, 7.83f, false, 7, true, -4, 0.5f, 0.125f }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

struct ShapeCase
{
    int waveform;
    float x;
    float phaseOffset;
    float expected;
};

// Takes the phase in radians with the offset already added. Waveforms without a case of their own,
// among them 5, 9 and -1, are expected to be a sine.
float referenceShape (int waveform, float y)
{
    constexpr auto twoPi = juce::MathConstants<float>::twoPi;
    // fmod keeps the sign of its argument, so a negative phase needs one more turn to land in 0..2
    // pi.
    auto wrapped = std::fmod (y, twoPi);
    if (wrapped < 0.0f)
        wrapped += twoPi;
    switch (waveform)
    {
        case 1:
            // asin gives -pi/2..pi/2, and the factor 2/pi stretches that to -1..1.
            return std::asin (std::sin (y)) * 0.63661975f;
        case 2:
            return 1.0f - wrapped * 2.0f / twoPi;
        case 3:
            return wrapped * 2.0f / twoPi - 1.0f;
        case 4:
            return std::sin (y) >= 0.0f ? 1.0f : -1.0f;
        default:
            return std::sin (y);
    }
}
} // namespace

TEST (ModulationSources, OscillatorShapesMatchTheirDefinitionsAcrossTheCycle)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    for (int waveform : { 0, 1, 2, 3, 5, 9, -1 })
        for (float offset : { 0.0f, 0.25f * pi, pi, 1.9f * pi })
            for (int step = 0; step < 64; ++step)
            {
                // The shift of 0.013 keeps the samples off the points where saw and ramp jump;
                // there a rounding difference in the phase would turn into an error of 2.
                const auto x = -pi + (float) step * (2.0f * pi / 64.0f) + 0.013f;
                EXPECT_NEAR (LfoOscillator::evaluate (waveform, x, offset), referenceShape (waveform, x + offset), 2.0e-6)
                    << "waveform " << waveform << " x " << x << " offset " << offset;
            }

    // Square away from its edges, and a few exact points.
    for (float x : { -2.5f, -1.0f, 0.3f, 2.0f, 3.0f })
        EXPECT_EQ (LfoOscillator::evaluate (4, x, 0.0f), referenceShape (4, x));
    // These arguments hit peaks and wraps: the sine is at -pi/2 and the triangle at its top, while
    // -pi + pi is exactly 0, where the saw starts at 1 and the ramp at -1.
    EXPECT_NEAR (LfoOscillator::evaluate (0, -pi, 0.5f * pi), -1.0f, 1.0e-6);
    EXPECT_NEAR (LfoOscillator::evaluate (1, 0.5f * pi, 0.0f), 1.0f, 1.0e-6);
    EXPECT_NEAR (LfoOscillator::evaluate (2, -pi, pi), 1.0f, 1.0e-6);
    EXPECT_NEAR (LfoOscillator::evaluate (3, -pi, pi), -1.0f, 1.0e-6);
}

TEST (ModulationSources, SineWithAQuarterPhaseStartsAtMinusOneAfterARebuild)
{
    Modulator m ({ 0.0f, 1.0f });
    m.pendingSettings = zu::test::lfoSettings (0);
    m.pendingSettings.phase = 0.25f;
    m.applyPendingSettings (testSampleRate);
    m.rebuildOscillator (2.0f, testSampleRate);
    // The value -1 shows that the rebuild puts the phase back to -pi: a quarter phase adds pi/2,
    // and sin(-pi/2) = -1.
    EXPECT_NEAR (m.lfoValue (2.0f, testSampleRate), -1.0f, 1.0e-6);
}

TEST (ModulationSources, SawFallsAndRampRisesOverACycle)
{
    auto run = [] (int waveform)
    {
        Modulator m ({ 0.0f, 1.0f });
        m.pendingSettings = zu::test::lfoSettings (waveform);
        m.pendingSettings.phase = 0.5f;
        m.applyPendingSettings (testSampleRate);
        m.rebuildOscillator (0.0f, testSampleRate);
        std::vector<float> values;
        // Let the glide from the oscillator's previous frequency settle at 0 Hz first.
        for (int i = 0; i < 4800; ++i)
            m.lfoValue (0.0f, testSampleRate);
        // 480 Hz at 48 kHz makes a cycle of 100 samples, the number of values collected.
        m.rebuildOscillator (480.0f, testSampleRate);
        for (int i = 0; i < 100; ++i)
            values.push_back (m.lfoValue (480.0f, testSampleRate));
        return values;
    };
    const auto saw = run (2);
    const auto ramp = run (3);
    // With w the wrapped phase, the saw is 1 - w/pi and the ramp w/pi - 1, so two runs with the
    // same phase must be exact mirrors.
    for (size_t i = 0; i < saw.size(); ++i)
        EXPECT_NEAR (saw[i], -ramp[i], 1.0e-5);
}

TEST (ModulationSources, SampleAndHoldTakesOneValuePerClockCycle)
{
    Modulator m ({ 0.0f, 1.0f });
    m.random.setSeed (7);
    m.pendingSettings = zu::test::lfoSettings (5);
    m.applyPendingSettings (testSampleRate);
    m.rebuildOscillator (2.0f, testSampleRate);

    // Before the first rising crossing of the clock the output is 0.
    EXPECT_EQ (m.lfoValue (2.0f, testSampleRate), 0.0f);
    // A tenth of a second moves the start of the count away from the start of a clock cycle.
    for (int i = 0; i < (int) testSampleRate / 10; ++i)
        m.lfoValue (2.0f, testSampleRate);

    int changes = 0;
    auto last = m.lfoValue (2.0f, testSampleRate);
    for (int i = 0; i < (int) testSampleRate * 3; ++i)
    {
        const auto v = m.lfoValue (2.0f, testSampleRate);
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
        // A draw equal to the one before would go uncounted; the fixed seed keeps that from
        // varying between runs.
        changes += v != last ? 1 : 0;
        last = v;
    }
    // Three seconds at 2 Hz hold six rising crossings, each of which may change the value once.
    EXPECT_EQ (changes, 6);
}

TEST (ModulationSources, RandomSourcesRepeatWithTheSameSeedAndStayInRange)
{
    // Seeds before anything is drawn and returns one second of output, so runs with equal
    // arguments can be compared value by value.
    auto run = [] (int waveform, juce::int64 seed, float rate, float chaosAmount)
    {
        Modulator m ({ 0.0f, 1.0f });
        m.random.setSeed (seed);
        m.pendingSettings = zu::test::lfoSettings (waveform);
        m.pendingSettings.chaosAmount = chaosAmount;
        m.applyPendingSettings (testSampleRate);
        std::vector<float> values;
        for (int i = 0; i < 48000; ++i)
            values.push_back (m.lfoValue (rate, testSampleRate));
        return values;
    };

    for (int waveform : { 6, 7 })
    {
        const auto a = run (waveform, 3, 50.0f, 1.0f);
        EXPECT_EQ (a, run (waveform, 3, 50.0f, 1.0f));
        EXPECT_NE (a, run (waveform, 4, 50.0f, 1.0f));
        const auto [lo, hi] = std::minmax_element (a.begin(), a.end());
        EXPECT_GE (*lo, -1.0f);
        EXPECT_LE (*hi, 1.0f);
        // At 50 steps a second the run sees enough draws for a wide spread; a stuck generator
        // would stay within the range too, but fails here.
        EXPECT_GT (*hi - *lo, 0.5f) << waveform;

        // At rate 0 neither random source ever steps.
        const auto still = run (waveform, 3, 0.0f, 1.0f);
        EXPECT_EQ (*std::min_element (still.begin(), still.end()), *std::max_element (still.begin(), still.end()));
    }

    // New smooth-random targets arrive on average `rate` times a second.
    Modulator m ({ 0.0f, 1.0f });
    m.random.setSeed (11);
    m.pendingSettings = zu::test::lfoSettings (6);
    m.applyPendingSettings (testSampleRate);
    int reversals = 0;
    float previous = 0.0f, previousStep = 0.0f;
    for (int i = 0; i < (int) testSampleRate * 10; ++i)
    {
        const auto v = m.lfoValue (5.0f, testSampleRate);
        const auto step = v - previous;
        // A negative product means that the output turned round. A target further along the
        // current direction causes no turn, so the count stays under the 50 or so targets expected
        // from 5 a second over 10 seconds.
        reversals += step * previousStep < 0.0f ? 1 : 0;
        previous = v;
        // Keeps the last real movement across flat stretches, so a turn after a pause is still
        // counted.
        previousStep = step != 0.0f ? step : previousStep;
    }
    EXPECT_GT (reversals, 15);
    EXPECT_LT (reversals, 50);
}

namespace
{
// An independent rendering of the octave gradient noise for comparison.
float referenceNoise (double position, int octaves, int seed)
{
    // Hashes a lattice index and seed to a gradient in -1..1. The arithmetic is unsigned because
    // it relies on wrapping, which would be undefined for signed integers; the mask leaves 31
    // bits, and dividing by 2^31 brings them to 0..1.
    auto g = [seed] (int32_t k)
    {
        auto n = (uint32_t) k + (uint32_t) seed * 374761393u;
        n = (n << 13) ^ n;
        const auto h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
        return 2.0f * (float) ((double) h / 2147483648.0) - 1.0f;
    };
    float sum = 0.0f, total = 0.0f, a = 1.0f;
    double m = 1.0;
    for (int o = 0; o < octaves; ++o)
    {
        const auto x = position * m;
        const auto i = (int32_t) std::floor (x);
        const auto t = (float) (x - std::floor (x));
        // Each gradient is multiplied by the distance to its own lattice point, so the noise is
        // zero at whole positions and neighbouring cells join there.
        const auto lo = g (i) * t, hi = g (i + 1) * (t - 1.0f);
        // The curve runs from 0 to 1 with flat ends, which avoids kinks between cells; at t = 0.5
        // it gives (-6 + 10) * 0.125 = 0.5.
        const auto fade = ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
        sum += (lo + fade * (hi - lo)) * a;
        total += a;
        a *= 0.5f;
        m *= 2.0;
    }
    // Dividing by the summed weights, 1.75 for three octaves, keeps the result in -1..1 whatever
    // the count.
    return sum / total;
}

// Uses a new Modulator each time, so two renderings differ only through their arguments.
std::vector<float> renderNoise (float octaves, float offset, int count, float rate = 37.0f)
{
    Modulator m ({ 0.0f, 1.0f });
    m.pendingSettings = zu::test::lfoSettings (8);
    m.pendingSettings.perlinOctaves = octaves;
    m.pendingSettings.perlinOffset = offset;
    m.applyPendingSettings (testSampleRate);
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back (m.lfoValue (rate, testSampleRate));
    return values;
}
} // namespace

TEST (ModulationSources, NoiseSumsTheOctavesItsDetailAsks)
{
    struct Case
    {
        float octavesSetting;
        int octaves;
    };
    // The counts fit 2 + 4 * detail brought to a whole number of at least one: 0.3 gives 3.2 and
    // so 3 octaves, 1 gives 6, and -0.3 gives 0.8 and so 1.
    for (const auto c : { Case { 0.0f, 2 }, Case { 0.3f, 3 }, Case { 0.5f, 4 }, Case { 1.0f, 6 }, Case { -0.3f, 1 } })
    {
        const auto values = renderNoise (c.octavesSetting, 5.0f, 2000);
        double position = 0.0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            // The step comes before the comparison because the first value already belongs to one
            // step past zero. It is computed in float and summed in double; another order of
            // rounding would drift away from the rendered positions.
            position += (double) (37.0f / (float) testSampleRate);
            if (i % 97 == 0)
            {
                EXPECT_NEAR (values[i], referenceNoise (position, c.octaves, 5), 1.0e-5) << c.octavesSetting << " at " << i;
            }
        }
    }
    EXPECT_NE (renderNoise (0.5f, 1.0f, 500), renderNoise (0.5f, 2.0f, 500));
}

TEST (ModulationSources, NoiseStaysFiniteAndQuickForDetailOutsideItsRange)
{
    // A stored detail of -5 would sum no octave and 1e9 would loop for ever.
    for (float octaves : { -5.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
        for (auto v : renderNoise (octaves, 1.0e12f, 1000))
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << octaves;
}

TEST (ModulationSources, NoiseKeepsMovingAfterHoursOfPositions)
{
    // A single-precision position stops advancing after about 2^24 samples at any rate.
    Modulator m ({ 0.0f, 1.0f });
    m.pendingSettings = zu::test::lfoSettings (8);
    m.pendingSettings.perlinOctaves = 0.0f;
    m.applyPendingSettings (testSampleRate);
    // 2^25 steps of 3/48000 lead to position 2097, where neighbouring floats are about 0.000244
    // apart. The step of 0.0000625 is less than half of that, so a float sum would round it away
    // and stand still.
    for (int i = 0; i < (1 << 25); ++i)
        m.lfoValue (3.0f, testSampleRate);

    std::vector<float> values;
    for (int i = 0; i < 4800; ++i)
        values.push_back (m.lfoValue (3.0f, testSampleRate));
    int changes = 0;
    for (size_t i = 1; i < values.size(); ++i)
        changes += values[i] != values[i - 1] ? 1 : 0;
    // Leaves room for neighbouring values that round to the same float where the curve is nearly
    // flat.
    EXPECT_GT (changes, 4000);
}

TEST (ModulationSources, EnvelopeSettlesAboveItsThreshold)
{
    struct Case
    {
        float threshold;
        float input;
        float settled;
    };
    // The settled values fit (|input| - threshold) / (1 - threshold) limited to 0..1: 0.75 over
    // 0.5 gives 0.25 / 0.5 = 0.5, for either sign. At threshold 1 the divisor is zero, and a
    // louder input must still settle at 1 rather than at infinity or NaN.
    for (const auto c : { Case { 0.5f, 0.75f, 0.5f }, Case { 0.5f, -0.75f, 0.5f }, Case { 0.5f, 0.4f, 0.0f }, Case { 0.0f, 0.3f, 0.3f }, Case { 1.0f, 1.5f, 1.0f } })
    {
        Modulator m ({ 0.0f, 1.0f });
        m.pendingSettings = zu::test::envelopeSettings();
        m.pendingSettings.envThreshold = c.threshold;
        m.applyPendingSettings (testSampleRate);
        float w = 0.0f;
        for (int i = 0; i < 48000; ++i)
            w = m.envelopeValue (c.input, 0.0f);
        EXPECT_NEAR (w, c.settled, 1.0e-4) << c.threshold << " " << c.input;
    }
}

TEST (ModulationSources, EnvelopeFollowsTheChosenSourceWithItsTimeConstants)
{
    Modulator m ({ 0.0f, 1.0f });
    auto s = zu::test::envelopeSettings();
    s.envAttackMs = 10.0f;
    s.envReleaseMs = 100.0f;
    s.envSource = 1;
    m.pendingSettings = s;
    m.applyPendingSettings (testSampleRate);

    float w = 0.0f;
    // 480 samples are 10 ms, one attack time constant, after which a step to 1 has covered 1 -
    // 1/e, about 0.632.
    for (int i = 0; i < 480; ++i)
        w = m.envelopeValue (0.0f, 1.0f);
    EXPECT_NEAR (w, 1.0f - std::exp (-1.0f), 1.0e-3);

    // Fills the envelope to 1 first, so the release is measured from a known level.
    for (int i = 0; i < 48000; ++i)
        w = m.envelopeValue (0.0f, 1.0f);
    // 4800 samples are one release time constant, leaving 1/e, about 0.368. The input is now 1
    // while the player is silent, so following the wrong source would hold the level up.
    for (int i = 0; i < 4800; ++i)
        w = m.envelopeValue (1.0f, 0.0f);
    EXPECT_NEAR (w, std::exp (-1.0f), 1.0e-3);
}

// The block forms the engine runs give the sample-by-sample values: the phase steps through a glide
// and past many wraps, and every oscillator shape at phase offsets across the cycle, for block
// lengths that leave partial groups of four.
TEST (ModulationSources, BlockStepsAndShapesMatchTheSampleBySampleOscillator)
{
    for (int waveform = 0; waveform < 6; ++waveform)
    {
        for (const float phase : { 0.0f, 0.25f, 0.5f, 0.999f })
        {
            LfoOscillator reference, block;
            for (auto* oscillator : { &reference, &block })
            {
                oscillator->prepare (testSampleRate);
                oscillator->setShape (waveform, phase * juce::MathConstants<float>::twoPi);
                oscillator->setFrequency (3000.0f);
            }

            int mismatches = 0;
            std::vector<float> x (37), shaped (37);
            for (int b = 0; b < 200 && mismatches < 5; ++b)
            {
                // Lengths run from 1 to 37, the size of both buffers.
                const int n = 1 + b % 37;
                block.advanceBlock (x.data(), n);
                // Shapes the arguments that advanceBlock has just written; 0.5 is the gain, which
                // the reference applies by hand.
                block.shapeBlock (x.data(), shaped.data(), n, 0.5f);
                for (int i = 0; i < n; ++i)
                {
                    const auto expected = 0.5f * reference.processSample();
                    if (std::abs (shaped[(size_t) i] - expected) > 1.0e-6f)
                    {
                        ++mismatches;
                        ADD_FAILURE() << "waveform " << waveform << ", phase " << phase << ", block " << b << ", sample " << i
                                      << ": " << shaped[(size_t) i] << " against " << expected;
                    }
                }
            }
        }
    }
}

namespace
{
// A frequency whose increment at the test rate is 1 + 2^-22 radians: in the phase's top binade
// (4..8) that is an odd number of half grid units, so each addition rounds a tie to the even
// neighbour and the phase does not advance by a fixed amount.
float tieFrequency()
{
    const auto radiansPerHz = juce::MathConstants<float>::twoPi / (float) testSampleRate;
    const auto target = 1.0f + std::ldexp (1.0f, -22);
    // Dividing and multiplying back need not return the exact target, so the loop walks to
    // neighbouring floats until the product matches. The caller asserts the match, since after 64
    // steps the search gives up.
    auto hz = target / radiansPerHz;
    for (int i = 0; i < 64 && hz * radiansPerHz != target; ++i)
        hz = std::nextafter (hz, hz * radiansPerHz < target ? 1.0e9f : 0.0f);
    return hz;
}
} // namespace

// The phase the block form steps through must be the float additions' own, bit for bit: a phase
// computed any other way drifts from the per-sample oscillator over minutes. Rates from standstill
// to half the sample rate, through the glide, past wraps and every binade the phase crosses.
TEST (ModulationSources, BlockPhaseIsThePerSampleAdditionsBitForBit)
{
    const auto tie = tieFrequency();
    ASSERT_EQ (tie * (juce::MathConstants<float>::twoPi / (float) testSampleRate), 1.0f + std::ldexp (1.0f, -22));

    for (const float hz : { 0.0f, 0.05f, 0.37f, 2.3f, 7.83f, 99.0f, 440.0f, 3000.0f, 12000.0f, 23999.0f, 24000.0f, tie })
    {
        LfoOscillator reference, block;
        for (auto* oscillator : { &reference, &block })
        {
            oscillator->prepare (testSampleRate);
            oscillator->setFrequency (hz);
        }

        int mismatches = 0;
        std::array<float, 64> x {};
        for (int done = 0, b = 0; done < 250000 && mismatches < 5; ++b)
        {
            // Every third block is a full 64 and the others vary from 1 to 64, so no block
            // overruns the array.
            const int n = b % 3 == 0 ? 64 : 1 + (b * 7) % 64;
            // Every fifth block passes no output buffer, which must move the phase just the same.
            const bool written = b % 5 != 0;
            const auto last = block.advanceBlock (written ? x.data() : nullptr, n);
            for (int i = 0; i < n; ++i)
            {
                const auto expected = reference.advance();
                // Without a buffer just the block's last argument is known, so the earlier samples
                // stand in for themselves and only advance the reference.
                const auto got = written ? x[(size_t) i] : (i == n - 1 ? last : expected);
                // Comparing bits also tells 0 from -0, which == would treat as equal.
                if (std::bit_cast<uint32_t> (got) != std::bit_cast<uint32_t> (expected) && ++mismatches <= 5)
                    ADD_FAILURE() << hz << " Hz, sample " << done + i << ": " << got << " against " << expected;
            }
            if (std::bit_cast<uint32_t> (last) != std::bit_cast<uint32_t> (written ? x[(size_t) n - 1] : last))
                ADD_FAILURE() << hz << " Hz: the returned argument is not the last one written";
            done += n;
        }
    }
}

// The sample-and-hold clock's sign, read without the sine, must be the sine's own sign: arguments
// across the cycle and those that land exactly on the reduction's edges, for phase offsets that put
// zero crossings there.
TEST (ModulationSources, ClockSignIsTheSignOfTheSineShape)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    // With offsets of a quarter, half and three quarters of a cycle, these points put the sine at
    // or right beside its zeros. The last is the largest float below pi, as the phase range
    // excludes pi itself.
    std::vector<float> x { -pi, -0.5f * pi, 0.0f, 0.5f * pi, std::nextafter (pi, 0.0f) };
    for (int i = 0; i < 997; ++i)
        x.push_back (-pi + (float) i * (2.0f * pi / 997.0f));

    for (const float phase : { 0.0f, 0.25f, 0.5f, 0.75f, 0.999f, 0.3f })
    {
        LfoOscillator oscillator;
        oscillator.prepare (testSampleRate);
        oscillator.setShape (5, phase * juce::MathConstants<float>::twoPi);

        std::vector<float> shaped (x.size());
        std::vector<int32_t> positive (x.size());
        oscillator.shapeBlock (x.data(), shaped.data(), (int) x.size(), 1.0f);
        oscillator.clockIsPositive (x.data(), positive.data(), (int) x.size());
        // A sine of exactly 0 counts as not positive on both sides.
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ (positive[i] != 0, shaped[i] > 0.0f) << "phase " << phase << ", x " << x[i] << ", sine " << shaped[i];
    }
}
