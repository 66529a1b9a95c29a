/*
 * Checks the test signal generator and its band-limited tones by rendering audio and measuring it.
 * A fixture writes the parameters, seeds and prepares the generator and attaches it to the tree;
 * its render method then feeds zeroed buffers through in blocks and returns the left channel.
 * Tones are compared with a plain Fourier sum, noises by energy per band, and sparse signals by
 * the positions of their loud samples. The generator keeps its state from one render to the next,
 * so a test that needs a fresh start must run the set-up again. Flags for the impulse, the step
 * and metering are set directly on the generator, as a panel would.
 */
#include <gtest/gtest.h>

#include "SpectrumProbe.h"
#include "dsp/loopers/TestAudioGenerator.h"
#include "support/AllocationCounter.h"
#include "support/TestParameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using zu::BandLimitedTone;
using zu::TestAudioGenerator;

namespace
{
// The values are the raw indices of the type parameter, so their order must match its choices. 0
// stands for off and has no name here; 19 is the highest known type.
enum class GeneratorType
{
    white = 1,
    pink,
    blue,
    brown,
    violet,
    grey,
    green,
    orange,
    black,
    velvet,
    vinyl,
    sine,
    triangle,
    saw,
    square,
    sweepLinear,
    sweepLog,
    impulse,
    step
};

// Fallback arguments: the generator then reads gain and frequency from the parameters.
constexpr float useParameterGain = -100.0f;
constexpr float useParameterFrequency = 0.0f;

struct GeneratorTest : ::testing::Test
{
    zu::test::TestParameters params;
    TestAudioGenerator generator;

    // May be called again on the same fixture to change type or rate. Reseeding each time makes
    // noise repeatable. Parameters it does not write, such as sweep time and direction, keep what
    // the test last gave them.
    void setUpGenerator (GeneratorType type, double rate = 48000.0, float gainDb = 0.0f, float frequency = 440.0f)
    {
        params.set ("testGenEnabled", 1.0f);
        params.set ("testGenType", (float) type);
        params.set ("testGenGain", gainDb);
        params.set ("testGenFrequency", frequency);
        generator.setRandomSeed (1234);
        generator.prepare (rate, 512);
        generator.attach (&params.tree);
    }

    // Mono signal (left channel) of n samples generated in blocks of 512.
    std::vector<float> render (size_t n, float gainDb = useParameterGain, float frequency = useParameterFrequency)
    {
        // The generator adds to what the buffers hold, so they must start at zero for the result
        // to be the signal alone.
        std::vector<float> left (n, 0.0f), right (n, 0.0f);
        for (size_t start = 0; start < n; start += 512)
        {
            // The last block may be short: 4800 samples run as nine blocks of 512 and one of 192.
            const auto count = (int) std::min<size_t> (512, n - start);
            generator.process (left.data() + start, right.data() + start, count, gainDb, frequency);
        }
        return left;
    }
};

// Slow reference for the tones: it adds every harmonic strictly below half the rate, with phase
// counted in cycles. All three shapes start at zero and rise, and with endless partials would
// reach a peak of 1.
double naiveTone (BandLimitedTone::Shape shape, double phase, double frequency, double rate)
{
    const auto pi = juce::MathConstants<double>::pi;
    double sum = 0.0;
    for (int k = 1; k * frequency < rate / 2.0; ++k)
    {
        const auto s = std::sin (2.0 * pi * k * phase);
        switch (shape)
        {
            case BandLimitedTone::Shape::saw:
                // Alternating signs put the saw's jump at half a cycle instead of at phase 0.
                sum += 2.0 / pi * (k % 2 == 1 ? 1.0 : -1.0) * s / k;
                break;
            case BandLimitedTone::Shape::square:
                sum += k % 2 == 1 ? 4.0 / pi * s / k : 0.0;
                break;
            case BandLimitedTone::Shape::triangle:
                // Odd harmonics 1, 5, 9 add and 3, 7, 11 subtract, which makes the crests line up
                // at a quarter cycle.
                sum += k % 2 == 1 ? 8.0 / (pi * pi) * (k % 4 == 1 ? 1.0 : -1.0) * s / (k * k) : 0.0;
                break;
        }
    }
    return sum;
}

// Returns energy per hertz, summed over whole frames of 4096 samples; a shorter tail is dropped.
// Dividing by the width matters when bands differ: flat noise would otherwise read 15 dB higher in
// a band 32 times as wide. There is no scaling for window or length, so compare only results from
// the same signal length and rate.
double bandEnergy (const std::vector<float>& signal, double rate, double low, double high)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    double energy = 0.0;
    // The transform works in place and needs twice its size, although only the first half is given
    // samples.
    std::vector<float> frame ((size_t) (2 * size));
    for (size_t start = 0; start + size <= signal.size(); start += size)
    {
        // The previous transform left its results here, so the whole frame is cleared before new
        // samples go in.
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (signal.begin() + (std::ptrdiff_t) start, size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        // Both end bins count. At 48 kHz a bin is about 11.7 Hz wide, so 200 to 400 Hz covers bins
        // 17 to 34.
        for (int bin = (int) (low * size / rate); bin <= (int) (high * size / rate); ++bin)
            energy += (double) frame[(size_t) bin] * frame[(size_t) bin];
    }
    return energy / (high - low);
}

// The comparison is strict and ignores sign, so a threshold of 0 finds each sample that is not
// exactly zero.
std::vector<size_t> indicesAbove (const std::vector<float>& signal, float threshold)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            found.push_back (i);
    return found;
}
} // namespace

TEST (TestAudioGeneratorNames, MatchTheParameterChoices)
{
    zu::test::TestParameters params;
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (params.tree.getParameter ("testGenType"));
    auto* direction = dynamic_cast<juce::AudioParameterChoice*> (params.tree.getParameter ("testGenSweepDir"));
    // A missing parameter or one of another kind gives a null pointer, and the checks below would
    // dereference it.
    ASSERT_NE (type, nullptr);
    ASSERT_NE (direction, nullptr);
    EXPECT_EQ (TestAudioGenerator::getTypeNames().size(), type->choices.size());
    // Positions 14 and 16 are also the values of saw and sweepLinear in the enum above, which ties
    // the names to the numbers the tests send.
    EXPECT_EQ (TestAudioGenerator::getTypeNames()[14], "Saw");
    EXPECT_EQ (TestAudioGenerator::getTypeNames()[16], "Sweep (Linear)");
    EXPECT_EQ (TestAudioGenerator::getSweepDirectionNames(), direction->choices);
}

// The result is how many partials sound, not the number of the highest one. A square skips even
// harmonics, so 1000 Hz at 44100 reaches harmonic 21 with 11 partials. A fundamental above half
// the rate leaves none.
TEST (BandLimitedTone, PartialCountsStopBelowHalfTheRate)
{
    struct Case
    {
        BandLimitedTone::Shape shape;
        double frequency, rate;
        int partials;
    };
    const Case cases[] = {
        { BandLimitedTone::Shape::square, 1000.0, 44100.0, 11 }, // k = 1, 3, ..., 21
        { BandLimitedTone::Shape::triangle, 20000.0, 44100.0, 1 },
        { BandLimitedTone::Shape::saw, 20.0, 96000.0, 2399 },
        { BandLimitedTone::Shape::saw, 1000.0, 48000.0, 23 }, // 24 x 1000 is not below 24000
        { BandLimitedTone::Shape::saw, 30000.0, 48000.0, 0 },
        { BandLimitedTone::Shape::square, 1000.0, 48000.0, 12 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BandLimitedTone::partialCount (c.shape, c.frequency, c.rate), c.partials)
            << c.frequency << " Hz at " << c.rate;
}

TEST (BandLimitedTone, MatchesTheNaiveSumWithin100Decibels)
{
    struct Case
    {
        BandLimitedTone::Shape shape;
        double frequency, rate;
    };
    const Case cases[] = {
        { BandLimitedTone::Shape::saw, 20.0, 96000.0 },
        { BandLimitedTone::Shape::saw, 20.0, 192000.0 },
        { BandLimitedTone::Shape::square, 20.0, 96000.0 },
        { BandLimitedTone::Shape::triangle, 20.0, 96000.0 },
        { BandLimitedTone::Shape::square, 1000.0, 44100.0 },
        { BandLimitedTone::Shape::saw, 7777.0, 48000.0 },
        { BandLimitedTone::Shape::triangle, 440.0, 44100.0 },
    };
    // One tone object serves all cases, so a result must not depend on the shape evaluated before.
    BandLimitedTone tone;
    for (const auto& c : cases)
    {
        const auto partials = BandLimitedTone::partialCount (c.shape, c.frequency, c.rate);
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            // The offset keeps phases strictly inside the cycle, from 0.000185 to 0.999685, and
            // off the round fractions where the shapes jump or turn.
            const auto phase = (i + 0.37) / 2000.0;
            const auto reference = naiveTone (c.shape, phase, c.frequency, c.rate);
            peak = std::max (peak, std::abs (reference));
            worst = std::max (worst, std::abs ((double) tone.evaluate (c.shape, phase, partials) - reference));
        }
        // -100 dB means the worst error is under 1/100000 of the reference's peak. The ratio uses
        // the measured peak because a truncated series does not peak at exactly 1.
        EXPECT_LT (20.0 * std::log10 (worst / peak), -100.0) << c.frequency << " Hz at " << c.rate;
    }
}

TEST_F (GeneratorTest, TonesHaveOnlyTheirPartialsAndNoAliases)
{
    setUpGenerator (GeneratorType::square, 44100.0, 0.0f, 1000.0f);
    const auto signal = render (40000);
    const zu::test::SpectrumProbe probe (signal, 8000, 44100.0);
    const auto fundamental = probe.levelAt (1000.0);
    EXPECT_NEAR (probe.levelAt (3000.0) / fundamental, 1.0 / 3.0, 0.02);
    EXPECT_NEAR (probe.levelAt (21000.0) / fundamental, 1.0 / 21.0, 0.01);
    EXPECT_LT (probe.levelAt (2000.0) / fundamental, 1.0e-3) << "no even partials";
    // Harmonic 23 lies at 23000 Hz, above half the rate, and would fold back to 44100 - 23000 =
    // 21100.
    EXPECT_LT (probe.levelAt (21100.0) / fundamental, 1.0e-3) << "partial 23 would alias to 21100 Hz";

    setUpGenerator (GeneratorType::triangle, 44100.0, 0.0f, 20000.0f);
    const auto high = render (40000);
    const zu::test::SpectrumProbe highProbe (high, 8000, 44100.0);
    EXPECT_NEAR (highProbe.dominantFrequency(), 20000.0, 2.0 * highProbe.binWidth());
    // The triangle's first partial has amplitude 8 / pi^2, about 0.81. At this frequency the
    // samples fall on 441 different phases, so one of them lands close enough to the crest.
    EXPECT_NEAR (*std::max_element (high.begin() + 8000, high.end()), 8.0 / (juce::MathConstants<float>::pi * juce::MathConstants<float>::pi), 0.01)
        << "only the fundamental remains";
}

TEST_F (GeneratorTest, FrequencyIsClampedAndFallsBackToTheParameter)
{
    setUpGenerator (GeneratorType::sine, 48000.0, 0.0f, 1000.0f);
    // A positive frequency argument is held between 20 and 20000 Hz. Zero is not raised to 20 but
    // selects the parameter, as the third render shows.
    render (4800, 0.0f, 25000.0f);
    EXPECT_FLOAT_EQ (generator.getCurrentFrequency(), 20000.0f);
    render (4800, 0.0f, 5.0f);
    EXPECT_FLOAT_EQ (generator.getCurrentFrequency(), 20.0f);
    render (4800, 0.0f, useParameterFrequency);
    EXPECT_FLOAT_EQ (generator.getCurrentFrequency(), 1000.0f);

    const auto signal = render (40000, 0.0f, 3000.0f);
    const zu::test::SpectrumProbe probe (signal, 8000, 48000.0);
    EXPECT_NEAR (probe.dominantFrequency(), 3000.0, probe.binWidth());
}

TEST_F (GeneratorTest, OffAndUnknownTypesAddNothing)
{
    // An empty initialiser gives the value 0, which selects off though no enumerator has it.
    setUpGenerator (GeneratorType {});
    for (auto type : { 0.0f, 20.0f, -1.0f })
    {
        // Raw values outside the layout's range, as a corrupt store could hold them.
        params.tree.getRawParameterValue ("testGenType")->store (type);
        generator.meteringEnabled = true;
        // Cleared on each pass because the off type leaves the peak untouched; an old value would
        // look like a measurement.
        generator.outputPeak = 0.0f;
        std::vector<float> left (512, 0.25f), right (512, -0.25f);
        generator.process (left.data(), right.data(), 512, 0.0f, 440.0f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], 0.25f) << "type " << type;
            ASSERT_EQ (right[i], -0.25f) << "type " << type;
        }
        // An unknown type adds no sound but is still metered, and the peak covers what was already
        // in the buffers, here 0.25.
        EXPECT_EQ (generator.outputPeak, type == 0.0f ? 0.0f : 0.25f) << "off measures no peak";
    }
}

// A step is constant at 1 before gain, so every output sample is the gain itself and the ramp can
// be read straight from the signal.
TEST_F (GeneratorTest, GainRampsLinearlyOverItsSinglePrecisionLength)
{
    setUpGenerator (GeneratorType::step, 48000.0, -48.0f);
    generator.stepOn = true;
    const auto start = render (512);
    EXPECT_NEAR (start.front(), std::pow (10.0f, -48.0f / 20.0f), 1.0e-6f) << "no burst at unity after prepare";

    const auto ramp = render (2048, 0.0f);
    const auto low = std::pow (10.0f, -48.0f / 20.0f);
    // As a float, 0.02 is slightly less than 0.02, so the product is just under 960 and rounds
    // down to 959. In double precision the ramp would be one step longer.
    const int steps = (int) std::floor (48000.0 * (double) 0.02f);
    ASSERT_EQ (steps, 959);
    for (int i = 0; i < steps; ++i)
        ASSERT_NEAR (ramp[(size_t) i], low + (1.0f - low) * (float) (i + 1) / (float) steps, 1.0e-4f) << i;
    EXPECT_FLOAT_EQ (ramp[(size_t) steps - 1], 1.0f);
    EXPECT_FLOAT_EQ (ramp.back(), 1.0f);
    // 2048 samples outlast the ramp of 959, so the last one shows the settled gain of -48 dB.
    EXPECT_NEAR (render (2048, -120.0f).back(), low, 1.0e-6f) << "-100 dB or lower falls back to the parameter";
}

TEST_F (GeneratorTest, ImpulseFiresOncePerPressAndWaitsForItsType)
{
    setUpGenerator (GeneratorType::impulse, 48000.0, -6.0f);
    // The flag is a request: the next block under the impulse type emits one sample at the current
    // gain and clears it.
    generator.impulsePending = true;
    auto signal = render (4096);
    auto hits = indicesAbove (signal, 0.0f);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_NEAR (signal[hits[0]], std::pow (10.0f, -6.0f / 20.0f), 1.0e-5f);
    EXPECT_TRUE (indicesAbove (render (4096), 0.0f).empty()) << "no second sample without a press";

    // Only the parameter changes, without a new set-up, so the generator keeps its state and the
    // request survives. The step is off, which makes this type silent.
    params.set ("testGenType", (float) GeneratorType::step);
    generator.impulsePending = true;
    EXPECT_TRUE (indicesAbove (render (1024), 0.0f).empty());
    EXPECT_TRUE (generator.impulsePending.load()) << "a press under another type stays pending";
    params.set ("testGenType", (float) GeneratorType::impulse);
    EXPECT_EQ (indicesAbove (render (1024), 0.0f).size(), 1u);
}

TEST_F (GeneratorTest, StepIsDcOnBothChannelsAndDoubledOnASharedMonoPointer)
{
    setUpGenerator (GeneratorType::step, 48000.0, 0.0f);
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    generator.process (left.data(), right.data(), 256, 0.0f, 440.0f);
    // The step is off until its flag is set, so the first block adds nothing.
    EXPECT_EQ (left.back(), 0.0f);
    generator.stepOn = ! generator.stepOn.load();
    generator.process (left.data(), right.data(), 256, 0.0f, 440.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], 1.0f);
        ASSERT_EQ (right[i], 1.0f);
    }
    std::vector<float> mono (256, 0.0f);
    // Both channel pointers name the same buffer, so the signal is added twice. A caller with one
    // channel gets double level this way.
    generator.process (mono.data(), mono.data(), 256, 0.0f, 440.0f);
    EXPECT_EQ (mono.back(), 2.0f);
}

TEST_F (GeneratorTest, UpSweepFadesAroundItsRestartEverySweepTime)
{
    setUpGenerator (GeneratorType::sweepLinear, 48000.0, 0.0f);
    // At 48 kHz a sweep of one second restarts at samples 48000 and 96000, both inside the three
    // seconds rendered. These parameters take effect without another set-up.
    params.set ("testGenSweepTime", 1.0f);
    params.set ("testGenSweepDir", 0.0f);
    const auto signal = render (3 * 48000);

    auto peakIn = [&] (size_t from, size_t to)
    {
        float peak = 0.0f;
        for (auto i = from; i < to; ++i)
            peak = std::max (peak, std::abs (signal[i]));
        return peak;
    };
    auto crossings = [&] (size_t from, size_t to)
    {
        int count = 0;
        // Adds one for each change of sign between neighbouring samples, so a tone of f Hz gives
        // about 2 * f / 48000 crossings per sample.
        for (auto i = from + 1; i < to; ++i)
            count += (signal[i - 1] < 0.0f) != (signal[i] < 0.0f);
        return count;
    };

    for (size_t restart : { size_t (48000), size_t (96000) })
    {
        // The range stops 300 samples before the restart, clear of the 240-sample fade.
        EXPECT_GT (peakIn (restart - 2000, restart - 300), 0.9f) << "full level before the fade";
        EXPECT_LT (peakIn (restart - 3, restart + 3), 0.01f) << "silent at the restart";
        // A straight fade would still be near 60 / 240 = 0.25 at the start of this range, so the
        // limit of 0.2 asks for a curve that falls faster near its end.
        EXPECT_LT (peakIn (restart - 60, restart), 0.2f) << "fading over the last 240 samples";
        // A steady 20 kHz would cross zero about 1750 times in these 2100 samples. The sweep is
        // still slightly lower here, hence 1500.
        EXPECT_GT (crossings (restart - 2400, restart - 300), 1500) << "near 20 kHz before the restart";
        EXPECT_LT (crossings (restart + 300, restart + 2400), 200) << "low again after the restart";
    }
}

TEST_F (GeneratorTest, DownAndPingPongSweepsRunTheirWay)
{
    setUpGenerator (GeneratorType::sweepLog, 48000.0, 0.0f);
    params.set ("testGenSweepDir", 1.0f);
    auto down = render (4800);
    int early = 0;
    for (size_t i = 1; i < 1000; ++i)
        early += (down[i - 1] < 0.0f) != (down[i] < 0.0f);
    // At 20 kHz these 1000 samples hold about 833 crossings, which a sweep starting low could not
    // come near.
    EXPECT_GT (early, 600) << "a down sweep starts at the top";

    setUpGenerator (GeneratorType::sweepLinear, 48000.0, 0.0f);
    params.set ("testGenSweepDir", 2.0f);
    // One leg lasts 4800 samples, so the sweep turns at the top at 4800 and at the bottom at 9600.
    params.set ("testGenSweepTime", 0.1f);
    const auto pingPong = render (48000);
    for (size_t turn : { size_t (4800), size_t (9600) })
    {
        float peak = 0.0f;
        // These 100 samples straddle the turn. The fade of an up sweep would hold the half before
        // it below 0.2.
        for (auto i = turn - 50; i < turn + 50; ++i)
            peak = std::max (peak, std::abs (pingPong[i]));
        EXPECT_GT (peak, 0.9f) << "ping-pong turns without a fade at " << turn;
    }
}

TEST_F (GeneratorTest, ClickAndVelvetSpacingsWithASeed)
{
    // Clicks come between a quarter of a second and just under one second apart, 11025 to 44099
    // samples at this rate, so 20 seconds hold well over the ten required.
    setUpGenerator (GeneratorType::black, 44100.0, 0.0f);
    const auto blackSignal = render (44100 * 20);
    // The threshold lies 20 dB above the noise floor of 0.001, so it separates clicks from floor.
    // The loop further down checks that no sample falls between the two.
    const auto clicks = indicesAbove (blackSignal, 0.01f);
    ASSERT_GE (clicks.size(), 10u);
    EXPECT_EQ (clicks.front(), 0u) << "the first sample after a reset clicks";
    for (size_t i = 1; i < clicks.size(); ++i)
    {
        EXPECT_GE (clicks[i] - clicks[i - 1], 11025u);
        EXPECT_LE (clicks[i] - clicks[i - 1], 44099u);
    }
    // Sample 0 is itself a click, so the floor is examined from 1.
    for (size_t i = 1; i < 44100; ++i)
    {
        if (std::abs (blackSignal[i]) <= 0.01f)
        {
            ASSERT_LE (std::abs (blackSignal[i]), 0.001f) << "floor near -60 dB";
        }
    }

    setUpGenerator (GeneratorType::velvet, 44100.0, 0.0f);
    const auto impulses = indicesAbove (render (44100), 0.5f);
    size_t shortest = 1000, longest = 0;
    for (size_t i = 1; i < impulses.size(); ++i)
    {
        shortest = std::min (shortest, impulses[i] - impulses[i - 1]);
        longest = std::max (longest, impulses[i] - impulses[i - 1]);
    }
    // Spacings run from 7 to 21 samples. One second holds thousands of impulses, enough for both
    // extremes to occur, and the fixed seed keeps the outcome the same on every run.
    EXPECT_EQ (shortest, 7u);
    EXPECT_EQ (longest, 21u);

    setUpGenerator (GeneratorType::white, 44100.0, 0.0f);
    const auto first = render (4096);
    setUpGenerator (GeneratorType::white, 44100.0, 0.0f);
    EXPECT_EQ (render (4096), first) << "the same seed gives the same noise";
}

// Pink density falls 3 dB per octave, so five octaves give about -15 dB, and brown at 6 dB gives
// about -30. The limits are wide because noise of finite length scatters around such values.
TEST_F (GeneratorTest, NoiseColoursTiltTheirSpectra)
{
    struct Case
    {
        GeneratorType type;
        double minTilt, maxTilt; // high-band over low-band energy density, in dB
    };
    // Low band 200-400 Hz, high band 6.4-12.8 kHz: five octaves apart.
    const Case cases[] = {
        { GeneratorType::white, -2.0, 2.0 },
        { GeneratorType::pink, -20.0, -10.0 },
        { GeneratorType::brown, -40.0, -20.0 },
        { GeneratorType::blue, 20.0, 40.0 },
        { GeneratorType::violet, 45.0, 80.0 },
    };
    for (const auto& c : cases)
    {
        setUpGenerator (c.type, 48000.0, 0.0f);
        const auto signal = render (48000 * 4);
        // The factor is 10, not 20, because the band values are already squared amplitudes.
        const auto tilt = 10.0 * std::log10 (bandEnergy (signal, 48000.0, 6400.0, 12800.0) / bandEnergy (signal, 48000.0, 200.0, 400.0));
        EXPECT_GT (tilt, c.minTilt) << "type " << static_cast<int> (c.type);
        EXPECT_LT (tilt, c.maxTilt) << "type " << static_cast<int> (c.type);
    }

    setUpGenerator (GeneratorType::green, 48000.0, 0.0f);
    const auto greenSignal = render (48000 * 4);
    const auto mid = bandEnergy (greenSignal, 48000.0, 400.0, 800.0);
    // The middle band must stand at least 10 dB above both the lowest and the highest band.
    EXPECT_GT (mid, 10.0 * bandEnergy (greenSignal, 48000.0, 20.0, 40.0)) << "green is a band-pass";
    EXPECT_GT (mid, 10.0 * bandEnergy (greenSignal, 48000.0, 10000.0, 20000.0));
}

TEST_F (GeneratorTest, VinylWearRaisesLevelAndEventRate)
{
    auto measure = [this] (float wear)
    {
        // Each measurement starts from the same seed and state, so the results differ only through
        // the wear.
        setUpGenerator (GeneratorType::vinyl, 44100.0, 0.0f);
        params.set ("testGenVinylWear", wear);
        const auto signal = render (44100 * 10);
        double energy = 0.0;
        for (auto s : signal)
            energy += (double) s * s;
        // This counts loud samples, not events: one crackle may span several. Only the ratio
        // between two wears is used.
        return std::pair { energy, indicesAbove (signal, 0.1f).size() };
    };
    const auto light = measure (10.0f);
    const auto worn = measure (100.0f);
    EXPECT_GT (worn.first, 4.0 * light.first);
    EXPECT_GT (worn.second, 2 * light.second);

    const auto silent = measure (0.0f);
    // Exact zero is required, so every one of the samples must be exactly zero.
    EXPECT_EQ (silent.first, 0.0) << "no wear, no noise";
}

TEST_F (GeneratorTest, EveryTypeRunsWithoutAllocatingAndStaysFinite)
{
    for (int type = 1; type < 20; ++type)
    {
        // At 20 Hz and 96 kHz a saw has 2399 partials, and 12 dB adds gain on top, which makes
        // this a demanding setting for the tones.
        setUpGenerator (static_cast<GeneratorType> (type), 96000.0, 12.0f, 20.0f);
        generator.stepOn = true;
        generator.impulsePending = true;
        generator.meteringEnabled = true;
        std::vector<float> left (512, 0.0f), right (512, 0.0f);
        {
            // The buffers and the set-up come before the counter, so only the process calls are
            // counted.
            zu::test::AllocationCounter allocations;
            for (int block = 0; block < 40; ++block)
                generator.process (left.data(), right.data(), 512, useParameterGain, useParameterFrequency);
            EXPECT_EQ (allocations.count(), 0u) << "type " << type;
        }
        for (auto s : left)
            ASSERT_TRUE (std::isfinite (s)) << "type " << type;
        EXPECT_TRUE (std::isfinite (generator.outputPeak));
    }
}

// The panel's timer switches metering and reads the peak while the audio thread writes it.
TEST_F (GeneratorTest, PanelMeteringRunsBesideTheAudioThreadThreaded)
{
    setUpGenerator (GeneratorType::sine, 48000.0, -6.0f, 440.0f);
    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           std::vector<float> left (512), right (512);
                           while (! stop.load())
                           {
                               // Without clearing, each block would add to the last and the peak
                               // would climb past the limit checked at the end.
                               std::fill (left.begin(), left.end(), 0.0f);
                               std::fill (right.begin(), right.end(), 0.0f);
                               generator.process (left.data(), right.data(), 512, useParameterGain, useParameterFrequency);
                           } });
    float highest = 0.0f;
    for (int tick = 0; tick < 2000; ++tick)
    {
        // Metering goes off on every seventh tick, starting with the first, so it switches many
        // times while blocks are running.
        generator.meteringEnabled = tick % 7 != 0;
        highest = std::max (highest, generator.outputPeak.load());
        std::this_thread::yield();
    }
    stop.store (true);
    // The main thread calls process itself below, so the audio thread must have finished first;
    // two threads must not run it at once.
    audio.join();
    generator.meteringEnabled = true;
    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    // With no other thread running, this block's peak can be computed from the buffers and
    // compared with the stored one.
    generator.process (left.data(), right.data(), 512, useParameterGain, useParameterFrequency);
    float blockPeak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        blockPeak = std::max ({ blockPeak, std::abs (left[i]), std::abs (right[i]) });
    // Guards the comparison that follows: two silent peaks would also be equal.
    EXPECT_GT (blockPeak, 0.1f);
    EXPECT_FLOAT_EQ (generator.outputPeak.load(), blockPeak);
    // At -6 dB the sine peaks near 0.5, so a reading above 1 would mean a value that no single
    // block produced.
    EXPECT_LE (highest, 1.0f);
}
