/*
 * Adds a generated test signal (noise, tone, sweep, impulse or step) on top of a stereo buffer.
 * Each block, process() settles type, gain and frequency from its arguments, the attached
 * parameters or stored values, then smooths gain and frequency per sample and asks nextSample()
 * for one value, which goes to both channels. prepare() has to come first, because ramps, phase
 * steps and sweep timing depend on the sample rate. The oscillators and sweeps share one phase,
 * and switching type does not reset any generator state.
 */
#include "TestAudioGenerator.h"

#include "core/ParameterIds.h"

#include <bit>
#include <cmath>

namespace zu
{
namespace
{
    // The type parameter's value is cast straight to this enum, so the order must match
    // getTypeNames(): index 12 is both `sine` and "Sine".
    enum Type
    {
        off,
        whiteNoise,
        pinkNoise,
        blueNoise,
        brownNoise,
        violetNoise,
        greyNoise,
        greenNoise,
        orangeNoise,
        blackNoise,
        velvetNoise,
        vinylNoise,
        sine,
        triangle,
        saw,
        square,
        sweepLinear,
        sweepLog,
        impulse,
        step
    };

    constexpr float silentDb = -100.0f;

    // Multiplying by 0.05 is dividing by 20, so -20 dB gives 0.1. At the floor the result is
    // exactly zero rather than 0.00001.
    float gainFromDb (float db) noexcept { return db <= silentDb ? 0.0f : std::pow (10.0f, db * 0.05f); }
} // namespace

TestAudioGenerator::TestAudioGenerator() = default;

void TestAudioGenerator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // Single-precision ramp lengths, so a ramp takes floor (rate x 0.02f) samples.
    gainSmoother.reset (sampleRate, (double) 0.02f);
    // 0.01f lies slightly below 0.01, so at 44100 Hz this ramp takes 440 samples, not 441.
    frequencySmoother.reset (sampleRate, (double) 0.01f);
    reset();
}

// Returns signal state to its start but keeps the chosen type, the frequency, a pending impulse
// and the step switch.
void TestAudioGenerator::reset()
{
    gainTarget = gainFromDb (defaultGainDb);
    gainSmoother.setCurrentAndTargetValue (gainTarget.load());
    gainPrimed = false;
    frequencyTarget = frequencyHz.load();
    frequencySmoother.setCurrentAndTargetValue (frequencyHz.load());

    sweepFade = 1.0;
    phase = 0.0;
    sweepPosition = 0.0;
    sweepRising = true;
    sweepFadingOut = false;

    pinkRows.fill (0.0f);
    // pinkSum is the running total of the rows, so both must be cleared together.
    pinkCounter = 0;
    pinkSum = 0.0f;
    previousWhite = brownState = previousDifference = 0.0f;
    greyA = greyC = greyE = 0.0f;
    greenBand = greenLow = 0.0f;
    orangeLine.fill (0.0f);
    orangeIndex = 0;
    // With counter and interval both zero, the first black or velvet sample after a reset is a
    // click, which also draws the first real interval.
    blackCounter = blackInterval = 0;
    velvetCounter = velvetInterval = 0;
    vinylHiss = vinylRumble = 0.0f;
    ticks = pops = crackles = {};
}

// The tree owns the values these pointers refer to, so it must outlive their use. Detaching with
// null leaves them set, which is why readers test `parameters` first.
void TestAudioGenerator::attach (juce::AudioProcessorValueTreeState* tree)
{
    parameters = tree;
    if (tree == nullptr)
        return;

    typeValue = tree->getRawParameterValue (ids::testGenerator::type);
    frequencyValue = tree->getRawParameterValue (ids::testGenerator::frequency);
    gainValue = tree->getRawParameterValue (ids::testGenerator::gain);
    sweepTimeValue = tree->getRawParameterValue (ids::testGenerator::sweepTime);
    sweepDirectionValue = tree->getRawParameterValue (ids::testGenerator::sweepDir);
    vinylWearValue = tree->getRawParameterValue (ids::testGenerator::vinylWear);
}

juce::StringArray TestAudioGenerator::getTypeNames()
{
    return { "Off", "White Noise", "Pink Noise", "Blue Noise", "Brown Noise", "Violet Noise", "Grey Noise", "Green Noise", "Orange Noise", "Black Noise", "Velvet Noise", "Vinyl Noise", "Sine", "Triangle", "Saw", "Square", "Sweep (Linear)", "Sweep (Log)", "Impulse", "Step" };
}

juce::StringArray TestAudioGenerator::getSweepDirectionNames() { return { "Up", "Down", "Ping-Pong" }; }

// A gain at or below -100 dB, or a frequency at or below zero, means "not given": the parameter is
// used instead, or the stored default when there is none.
void TestAudioGenerator::process (float* left, float* right, int numSamples, float gainDb, float frequency) noexcept
{
    const auto attached = parameters != nullptr;
    const auto type = attached && typeValue != nullptr ? (int) typeValue->load() : currentType;
    if (attached && sweepTimeValue != nullptr)
        sweepTime = sweepTimeValue->load();
    if (attached && sweepDirectionValue != nullptr)
        sweepDirection = (int) sweepDirectionValue->load();

    if (gainDb <= silentDb)
        gainDb = attached && gainValue != nullptr ? gainValue->load() : defaultGainDb;
    if (frequency <= 0.0f)
        frequency = attached && frequencyValue != nullptr ? frequencyValue->load() : frequencyHz.load();
    // NaN passes the test above, since comparing it is false, so it is replaced here before the
    // clamp.
    frequency = juce::jlimit (20.0f, 20000.0f, std::isfinite (frequency) ? frequency : 440.0f);
    frequencyHz = frequency;

    currentType = type;
    if (type == off || left == nullptr || right == nullptr || numSamples <= 0)
        return;

    gainTarget = gainFromDb (gainDb);
    frequencyTarget = frequency;
    // The first sounding block after a reset starts at its own gain instead of ramping from the
    // default.
    if (! gainPrimed)
    {
        gainSmoother.setCurrentAndTargetValue (gainTarget.load());
        gainPrimed = true;
    }

    const auto g0 = gainTarget.load();
    const auto f0 = frequencyTarget.load();
    for (int i = 0; i < numSamples; ++i)
    {
        // Setting an unchanged target does not restart a ramp, so repeating it for each sample is
        // harmless.
        gainSmoother.setTargetValue (g0);
        frequencySmoother.setTargetValue (f0);
        const auto g = gainSmoother.getNextValue();
        const auto f = frequencySmoother.getNextValue();
        frequencyHz.store (f, std::memory_order_relaxed);
        const auto out = g * nextSample (type, f);
        left[i] += out;
        right[i] += out; // a shared mono pointer receives the sample twice, as intended
    }

    // Measures the whole buffer, input included. Negating the minimum catches negative peaks: a
    // range of -0.8 to 0.5 gives 0.8.
    if (meteringEnabled.load (std::memory_order_relaxed))
    {
        const auto peak = juce::jmax (juce::FloatVectorOperations::findMaximum (left, numSamples),
                                      -juce::FloatVectorOperations::findMinimum (left, numSamples),
                                      juce::FloatVectorOperations::findMaximum (right, numSamples),
                                      -juce::FloatVectorOperations::findMinimum (right, numSamples));
        if (std::isfinite (peak))
            outputPeak.store (peak, std::memory_order_relaxed);
    }
}

float TestAudioGenerator::nextSample (int type, float frequency) noexcept
{
    switch (type)
    {
        case whiteNoise:
            return white();
        case pinkNoise:
            return pink();
        case blueNoise:
        {
            const auto w = white();
            // Halving brings the difference of two values within -1 to 1 back into that range: 0.8
            // after -0.6 gives 0.7.
            const auto s = (w - previousWhite) * 0.5f;
            previousWhite = w;
            return s;
        }
        case brownNoise:
            // A leaky sum of white noise. The leak pulls it back towards zero, and the clamp is
            // needed because a steady input of 1 would otherwise settle at 10.
            brownState = juce::jlimit (-1.0f, 1.0f, white() * 0.02f + brownState * 0.998f);
            return brownState;
        case violetNoise:
        {
            const auto w = white();
            const auto d = w - previousWhite;
            previousWhite = w;
            // A difference of differences can reach four times the input's peak, hence the
            // quarter.
            const auto s = (d - previousDifference) * 0.25f;
            previousDifference = d;
            return s;
        }
        case greyNoise:
            return grey();
        case greenNoise:
        {
            const auto w = white();
            // A resonant band-pass whose low part is updated from the new band value. The
            // coefficient is fixed per sample, so the centre follows the sample rate: about 498 Hz
            // at 44100 Hz.
            greenBand += 0.071f * (w - greenLow - 0.5f * greenBand);
            greenLow += 0.071f * greenBand;
            return 3.0f * greenBand;
        }
        case orangeNoise:
        {
            const auto w = white();
            // The slot 111 ahead of the write index in a ring of 512 was written 401 samples ago.
            // Subtracting it cuts evenly spaced notches, about 110 Hz apart at 44100 Hz.
            const auto m = orangeLine[(size_t) ((orangeIndex + 111) % 512)];
            orangeLine[(size_t) orangeIndex] = w;
            orangeIndex = (orangeIndex + 1) % 512;
            return (w - 0.7f * m) * 0.6f;
        }
        case blackNoise:
            return black();
        case velvetNoise:
            return velvet();
        case vinylNoise:
            return vinyl();
        case sine:
        {
            const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * phase);
            advancePhase (frequency / sampleRate);
            return s;
        }
        case triangle:
            return tone (BandLimitedTone::Shape::triangle, frequency);
        case saw:
            return tone (BandLimitedTone::Shape::saw, frequency);
        case square:
            return tone (BandLimitedTone::Shape::square, frequency);
        case sweepLinear:
            return sweep (false);
        case sweepLog:
            return sweep (true);
        case impulse:
            // The exchange takes the request, so arming it once yields a single sample.
            return impulsePending.exchange (false) ? 1.0f : 0.0f;
        case step:
            return stepOn.load() ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

float TestAudioGenerator::pink() noexcept
{
    // Voss-McCartney: row j changes every 2^(j+1) samples.
    const auto row = pinkCounter == 0 ? 6 : juce::jmin (6, std::countr_zero ((unsigned) pinkCounter));
    // Replacing one row inside the sum avoids adding up all of them per sample. Counter 1 picks
    // row 0, 12 picks row 2, and both 64 and 0 pick row 6.
    pinkSum -= pinkRows[(size_t) row];
    pinkRows[(size_t) row] = white();
    pinkSum += pinkRows[(size_t) row];
    pinkCounter = (pinkCounter + 1) % 128;
    // Seven rows and one fresh white value make eight terms, hence the eighth.
    return (white() + pinkSum) * 0.125f;
}

float TestAudioGenerator::grey() noexcept
{
    const auto w = white();
    greyA += (w - greyA) * 0.03f;
    // The high-pass term below needs the filter's value from before this sample's update.
    const auto oldC = greyC;
    greyC += (w - greyC) * 0.7f;
    greyE += (w - greyE) * 0.15f;
    return (1.5f * greyA + 1.2f * (w - oldC) - 0.4f * (greyE - greyA)) * 0.6f;
}

float TestAudioGenerator::black() noexcept
{
    if (++blackCounter < blackInterval)
        return random.nextFloat() * 0.002f - 0.001f;

    // Gives 11025 to 44099 samples between clicks, a quarter of a second to just under one at
    // 44100 Hz, with faint noise in between.
    blackInterval = 11025 + random.nextInt (33075);
    blackCounter = 0;
    const auto magnitude = random.nextFloat() * 0.7f + 0.3f;
    return random.nextBool() ? magnitude : -magnitude;
}

float TestAudioGenerator::velvet() noexcept
{
    if (++velvetCounter < velvetInterval)
        return 0.0f;

    // Gives 7 to 21 samples between unit impulses, 14 on average, or about 3150 a second at 44100
    // Hz.
    velvetInterval = 7 + random.nextInt (15);
    velvetCounter = 0;
    return random.nextBool() ? 1.0f : -1.0f;
}

// Starts a click of random sign and size when the interval runs out, then lets it decay by a fixed
// factor per sample; a new click replaces what is left of the old one. Spacing 1 with spread 1650
// and minimum 550 gives 550 to 2199 samples. The lower bound of 1 is there because nextInt needs a
// positive range.
float TestAudioGenerator::vinylEvent (VinylEvent& event, float spacing, int spread, int minimum, float floor, float range, float h, float decay) noexcept
{
    if (++event.counter >= event.interval)
    {
        event.interval = random.nextInt (juce::jmax (1, (int) (spacing * (float) spread))) + (int) (spacing * (float) minimum);
        event.counter = 0;
        const auto magnitude = (random.nextFloat() * range + floor) * h;
        event.amplitude = random.nextBool() ? magnitude : -magnitude;
    }
    const auto value = event.amplitude;
    event.amplitude *= decay;
    return value;
}

float TestAudioGenerator::vinyl() noexcept
{
    const auto wear = (parameters != nullptr && vinylWearValue != nullptr ? vinylWearValue->load() : 50.0f) / 100.0f;
    const auto h = wear * 2.0f;
    // Half wear gives level and spacing 1; full wear doubles the level and halves the spacing.
    // Below the threshold spacing stays at 50, which is what 0.5 / 0.01 gives, so there is no jump
    // and no division by zero.
    const auto spacing = wear > 0.01f ? 0.5f / wear : 50.0f;

    const auto w = white();
    vinylRumble += (w - vinylRumble) * 0.005f;
    vinylHiss += (w - vinylHiss) * 0.4f;
    const auto base = vinylHiss * 0.08f * h + vinylRumble * 0.15f * h;

    const auto tick = vinylEvent (ticks, spacing, 1650, 550, 0.15f, 0.25f, h, 0.85f);
    const auto pop = vinylEvent (pops, spacing, 16500, 5500, 0.3f, 0.4f, h, 0.92f);
    const auto crackle = vinylEvent (crackles, spacing, 118000, 29000, 0.5f, 0.5f, h, 0.97f);
    return base + tick + pop + crackle;
}

float TestAudioGenerator::tone (BandLimitedTone::Shape shape, float frequency) noexcept
{
    // Worked out for each sample because the smoothed frequency may still be gliding.
    const auto partials = BandLimitedTone::partialCount (shape, frequency, sampleRate);
    const auto s = tones.evaluate (shape, phase, partials);
    advancePhase (frequency / sampleRate);
    return s;
}

// Phase counts cycles from 0 up to 1. One subtraction is enough only while the increment stays
// below 1, that is, while the frequency is under the sample rate.
void TestAudioGenerator::advancePhase (double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

float TestAudioGenerator::sweep (bool logarithmic) noexcept
{
    const auto t = std::sin (juce::MathConstants<double>::twoPi * phase);
    const auto position = (float) sweepPosition;
    // Halfway through, the linear sweep is at 10010 Hz and the logarithmic one at about 632 Hz.
    const auto f = logarithmic ? std::exp (std::log (20.0f) + (std::log (20000.0f) - std::log (20.0f)) * position)
                               : 20.0f + 19980.0f * position;
    advancePhase (f / sampleRate);
    // Must follow the sine above, since a restart in here sets the phase back to zero.
    advanceSweep();
    return (float) ((0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * sweepFade)) * t);
}

void TestAudioGenerator::advanceSweep() noexcept
{
    const auto seconds = (double) juce::jmax (0.1f, sweepTime.load());
    const auto d = 1.0 / (sampleRate * seconds);
    // Five milliseconds as a fraction of the sweep: for 2 seconds it is 0.0025, so an upward sweep
    // starts fading at 0.9975.
    const auto e = 0.005 / seconds;

    const auto restart = [this] (double position)
    {
        sweepPosition = position;
        phase = 0.0;
        // Clearing the flag lets the fade climb again from wherever it ended, which softens the
        // jump back in frequency.
        sweepFadingOut = false;
    };

    switch (sweepDirection)
    {
        case 0:
            sweepPosition += d;
            if (sweepPosition >= 1.0 - e)
                sweepFadingOut = true;
            if (sweepPosition >= 1.0)
                restart (0.0);
            break;
        case 1:
            // From the reset position 0, the first step falls below zero and so restarts at the
            // top.
            sweepPosition -= d;
            if (sweepPosition <= e)
                sweepFadingOut = true;
            if (sweepPosition <= 0.0)
                restart (1.0);
            break;
        default:
            sweepFadingOut = false; // ping-pong never fades; a half-done fade must not mute it
            if (sweepRising)
            {
                sweepPosition += d;
                if (sweepPosition >= 1.0)
                {
                    // Clamping at the turning point keeps the position within 0 to 1; the phase
                    // runs on, so the tone turns round without a break.
                    sweepPosition = 1.0;
                    sweepRising = false;
                }
            }
            else
            {
                sweepPosition -= d;
                if (sweepPosition <= 0.0)
                {
                    sweepPosition = 0.0;
                    sweepRising = true;
                }
            }
            break;
    }

    const auto fadeStep = 1.0 / (sampleRate * 0.005);
    // Moves the fade by 1/240 per sample at 48000 Hz, held between 0 and 1, so a full fade takes
    // the same 5 ms that the sweep's end leaves for it.
    sweepFade = sweepFadingOut ? juce::jmax (0.0, sweepFade - fadeStep) : juce::jmin (1.0, sweepFade + fadeStep);
}
} // namespace zu
