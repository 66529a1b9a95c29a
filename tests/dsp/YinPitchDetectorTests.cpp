/*
 * Feeds synthetic signals to the pitch detector and measures the error in cents. The generators
 * build whole windows, detect runs one of them through a newly prepared detector, and NoteAnalyzer
 * decides whether a frequency and its confidence count as a reading. Further tests compare
 * detection in one call with detection that is started once and continued block by block, and
 * drive the tuner through the processor. The window length given to prepare sets how many samples
 * a detection needs.
 */
#include <gtest/gtest.h>

#include "dsp/NoteAnalyzer.h"
#include "dsp/YinPitchDetector.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"

#include <cmath>
#include <random>
#include <vector>

using zu::dsp::NoteAnalyzer;
using zu::dsp::YinPitchDetector;

namespace
{
constexpr int window = 4096;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

std::vector<float> sine (double frequency, double rate, int count = window, double phase = 0.3)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (twoPi * frequency * i / rate + phase);
    return x;
}

// Band-limited sawtooth: every harmonic below Nyquist at 1/k.
std::vector<float> saw (double frequency, double rate, int count = window)
{
    std::vector<float> x ((size_t) count, 0.0f);
    // At 44100 Hz the limit is 19845 Hz, so 82.41 Hz gets 240 harmonics and 1318.51 Hz only 15. A
    // harmonic above Nyquist would fold back to a frequency that is no multiple of the fundamental
    // and disturb the period.
    for (int k = 1; k * frequency < 0.45 * rate; ++k)
        for (int i = 0; i < count; ++i)
            x[(size_t) i] += 0.3f * (float) (std::sin (twoPi * k * frequency * i / rate) / k);
    return x;
}

// A plucked string: decaying harmonics, the upper ones faster and slightly sharp (stiffness).
std::vector<float> plucked (double frequency, double rate, int count = window)
{
    std::vector<float> x ((size_t) count, 0.0f);
    for (int k = 1; k <= 12 && k * frequency < 0.45 * rate; ++k)
    {
        // For k = 12 the root is about 1.00072, some 1.2 cents above the exact multiple. The sum
        // is therefore not strictly periodic, and a test on these tones has to allow a few cents.
        const double partial = k * frequency * std::sqrt (1.0 + 1.0e-5 * k * k);
        const double decay = 1.5 * k;
        for (int i = 0; i < count; ++i)
        {
            const double t = i / rate;
            x[(size_t) i] += (float) (0.6 / k * std::exp (-decay * t) * std::sin (twoPi * partial * t + k));
        }
    }
    return x;
}

float centsBetween (float measured, double expected)
{
    // Positive when measured is sharp: 441 against 440 gives about 3.9. A reading of 0 gives minus
    // infinity, so a missed detection fails the tolerance checks.
    return (float) (1200.0 * std::log2 (measured / expected));
}

float detect (const std::vector<float>& x, double rate, float* confidence = nullptr)
{
    // A new detector for each call keeps one signal's state away from the next. The window stays
    // 4096 whatever the length of x, which lets a test pass in too few samples.
    YinPitchDetector detector;
    detector.prepare (rate, window);
    const auto f = detector.detectPitch (x.data(), (int) x.size());
    if (confidence != nullptr)
        *confidence = detector.confidence;
    return f;
}
} // namespace

TEST (YinPitchDetector, SinesFromA0ToFourKilohertzWithinOneCentUpToE6)
{
    // Above E6 a period spans few samples and the three-point parabola through the normalised
    // difference misplaces its vertex by a few cents (about 7 at 4 kHz).
    for (double rate : { 44100.0, 48000.0 })
        for (double f : { 27.5, 41.2, 55.0, 82.41, 110.0, 220.0, 440.0, 441.0, 880.0, 1318.51, 1760.0, 2637.0, 4000.0 })
        {
            float confidence = 0.0f;
            const auto measured = detect (sine (f, rate), rate, &confidence);
            EXPECT_NEAR (centsBetween (measured, f), 0.0f, f <= 1320.0 ? 1.0f : 8.0f) << f << " Hz at " << rate;
            EXPECT_GT (confidence, 0.85f) << f << " Hz at " << rate;
        }
}

TEST (YinPitchDetector, SawAndPluckedTonesFromE2ToE6WithinAFewCents)
{
    struct Tone
    {
        const char* name;
        std::vector<float> (*make) (double, double, int);
    };
    // sine has a fourth parameter, and default arguments do not count in a function pointer's
    // type, so it needs the lambda; saw and plucked fit as they are.
    const Tone tones[] = { { "sine", [] (double f, double r, int n)
                             { return sine (f, r, n); } },
                           { "saw", saw },
                           { "plucked", plucked } };
    for (const auto& tone : tones)
        for (double rate : { 44100.0, 48000.0 })
            for (double f : { 82.41, 164.81, 329.63, 659.26, 1318.51 })
            {
                const auto measured = detect (tone.make (f, rate, window), rate);
                EXPECT_NEAR (centsBetween (measured, f), 0.0f, 3.0f) << tone.name << " " << f << " Hz at " << rate;
            }
}

TEST (YinPitchDetector, SilenceNoiseAndShortInputGiveNoReading)
{
    const NoteAnalyzer analyzer;

    float confidence = 0.0f;
    const std::vector<float> silence (window, 0.0f);
    const auto silent = detect (silence, 44100.0, &confidence);
    // 44100 / 2 = 22050 Hz, far above the 5000 Hz the analyzer still takes, so the reading is
    // refused whatever the confidence.
    EXPECT_FLOAT_EQ (silent, 22050.0f) << "silence settles on lag 2";
    EXPECT_FALSE (analyzer.analyze (silent, confidence).valid);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> noise (window);
    for (auto& s : noise)
        s = uniform (rng);
    const auto noisy = detect (noise, 48000.0, &confidence);
    EXPECT_FALSE (analyzer.analyze (noisy, confidence).valid) << noisy << " Hz, confidence " << confidence;

    const auto tone = sine (440.0, 48000.0);
    EXPECT_EQ (detect (std::vector<float> (tone.begin(), tone.begin() + window - 1), 48000.0, &confidence), 0.0f);
    EXPECT_EQ (confidence, 0.0f);

    YinPitchDetector unprepared;
    EXPECT_EQ (unprepared.detectPitch (tone.data(), 2047), 0.0f) << "the constructed window is 2048";
}

TEST (YinPitchDetector, SpreadDetectionMatchesTheWholeWindowAndNeverRunsItInOneBlock)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> noise (window);
    for (auto& s : noise)
        s = uniform (rng);
    // Noise comes last: with no dip below the threshold it needs every lag.
    const std::vector<std::vector<float>> signals { sine (82.41, 48000.0), saw (329.63, 48000.0), plucked (1318.51, 48000.0), noise };
    for (int block : { 1, 64, 500, 4096, 8192 })
        for (const auto& x : signals)
        {
            YinPitchDetector whole, spread;
            whole.prepare (48000.0, window);
            spread.prepare (48000.0, window);
            const auto expected = whole.detectPitch (x.data(), window);

            spread.startDetection (x.data(), window);
            int calls = 0, samples = 0;
            while (! spread.continueDetection (block))
            {
                ++calls;
                samples += block;
                // Unfinished blocks may not add up to a full window, which also bounds the loop.
                // Blocks of 4096 and 8192 must deliver on the first call, blocks of 500 on the
                // ninth at the latest, as eight unfinished ones make 4000.
                ASSERT_LT (samples, window) << "a result must be ready before the next window is full";
            }
            // Exact equality is meant: splitting the work must not change even the last bit of the
            // result.
            EXPECT_EQ (spread.detectedFrequency, expected) << "block " << block;
            EXPECT_EQ (spread.confidence, whole.confidence) << "block " << block;
            // Only the noise, recognised by its address, is held to this: a tone may find its dip
            // at an early lag and finish in few calls.
            if (block <= 64 && &x == &signals.back())
            {
                EXPECT_GT (calls, 8) << "the work must be spread over many small blocks";
            }
            EXPECT_FALSE (spread.continueDetection (block)) << "one result is reported once";
        }
}

TEST (YinPitchDetector, AStartedWindowFinishesBeforeTheNextAndNothingAllocates)
{
    YinPitchDetector detector;
    detector.prepare (44100.0, window);
    const auto a = sine (220.0, 44100.0), b = sine (440.0, 44100.0);

    // Created after prepare and both signals, so that only the detection calls below are counted.
    zu::test::AllocationCounter counter;
    detector.startDetection (a.data(), window);
    detector.continueDetection (64);
    // The first window is still unfinished here. It has to be completed and reported by the next
    // call, and only the calls after that may work on the second one.
    detector.startDetection (b.data(), window);
    ASSERT_TRUE (detector.continueDetection (64)) << "the interrupted window's result is reported";
    EXPECT_NEAR (detector.detectedFrequency, 220.0f, 0.2f);
    while (! detector.continueDetection (64))
    {
    }
    EXPECT_NEAR (detector.detectedFrequency, 440.0f, 0.3f);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (NoteAnalyzer, NamesOctavesAndCents)
{
    struct Case
    {
        float frequency, confidence;
        bool valid;
        const char* name;
        int octave;
        float cents;
    };
    // Several rows sit on a boundary. 452 Hz is 46.58 cents above A4 and stays A; 454 Hz is 54.23
    // above and becomes A# at 54.23 - 100 = -45.77. 20 Hz, 5000 Hz and confidence 0.1 are
    // accepted, while 19.9, 5000.1 and 0.09 are not.
    const Case cases[] = {
        { 440.0f, 0.9f, true, "A", 4, 0.0f },
        { 441.0f, 0.9f, true, "A", 4, 3.93f },
        { 27.5f, 1.0f, true, "A", 0, 0.0f },
        { 261.63f, 1.0f, true, "C", 4, 0.0f },
        { 5000.0f, 1.0f, true, "D#", 8, 7.62f },
        { 82.41f, 0.5f, true, "E", 2, 0.0f },
        { 466.16f, 0.5f, true, "A#", 4, 0.0f },
        { 452.0f, 0.5f, true, "A", 4, 46.58f },
        { 454.0f, 0.5f, true, "A#", 4, -45.77f },
        { 20.0f, 0.1f, true, "D#", 0, 48.68f },
        { 440.0f, 0.09f, false, "", 0, 0.0f },
        { 19.9f, 1.0f, false, "", 0, 0.0f },
        { 5000.1f, 1.0f, false, "", 0, 0.0f },
        { std::nanf (""), 1.0f, false, "", 0, 0.0f },
        { 440.0f, std::nanf (""), false, "", 0, 0.0f },
    };
    const NoteAnalyzer analyzer;
    for (const auto& c : cases)
    {
        const auto r = analyzer.analyze (c.frequency, c.confidence);
        EXPECT_EQ (r.valid, c.valid) << c.frequency;
        EXPECT_EQ (r.noteName, juce::String (c.name)) << c.frequency;
        EXPECT_EQ (r.octave, c.octave) << c.frequency;
        EXPECT_NEAR (r.cents, c.cents, 0.1f) << c.frequency;
        EXPECT_EQ (r.frequency, c.valid ? c.frequency : 0.0f) << c.frequency;
    }
}

TEST (TunerThroughTheProcessor, PublishesTheReadingOfTheRingItFills)
{
    for (int block : { 64, 1000 })
    {
        zu::test::ProcessorDriver d (2, 48000.0, block);
        d.processor.tunerActive = true;
        EXPECT_FALSE (d.processor.getTunerReading().valid);

        auto tone = [] (int, int64_t i)
        { return 0.4f * (float) std::sin (twoPi * 110.0 * (double) i / 48000.0); };
        // Three windows make 192 blocks of 64, but 1000 does not divide them evenly, so the ring
        // also has to fill across block borders.
        d.run (3 * window, block, 0, tone);
        const auto reading = d.processor.getTunerReading();
        EXPECT_TRUE (reading.valid) << "block " << block;
        EXPECT_EQ (reading.noteName, "A");
        EXPECT_EQ (reading.octave, 2);
        EXPECT_NEAR (reading.cents, 0.0f, 1.0f);

        d.run (3 * window, block, 0, [] (int, int64_t)
               { return 0.0f; });
        EXPECT_FALSE (d.processor.getTunerReading().valid) << "silence gives no reading";
    }
}
