/*
 * Limits peaks by multiplying delayed audio with a gain worked out from the undelayed input. Each
 * block first fetches its threshold and makeup and refreshes the coefficients; then each sample is
 * scrubbed, swapped into the look-ahead ring and passed as a level to nextGain. Envelope, gain and
 * ring position carry over between blocks, and mono and stereo share them. prepare sizes the rings
 * for the rate and clears this state.
 */
#include "dsp/Limiter.h"
#include "core/ParameterIds.h"
#include "dsp/DynamicsMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
    using dynamics::finiteOrZero;

    // The limiter scrubs each sample itself and meters the block's scrubbed peaks.
    constexpr EffectContract::BlockSteps limiterMetering { false, false, false, false };

    int lookAheadSamplesAt (double sampleRate) noexcept
    {
        // Rounds down: 44100 Hz gives 66.15, so 66 samples, and 48000 Hz gives 72.
        return std::max (0, (int) (sampleRate * Limiter::lookAheadMs / 1000.0));
    }

    float onePoleCoefficient (float milliseconds, double sampleRate) noexcept
    {
        // The share of the remaining distance kept per sample, so 37% is left after the given
        // time. An attack of 0.5 ms at 44100 Hz is 22.05 samples and gives about 0.956.
        return (float) std::exp (-1.0 / ((double) milliseconds * sampleRate / 1000.0));
    }
} // namespace

// The coefficients follow attack and release at the start of the next processed block.
const std::array<ParameterEntry<Limiter>, 5> Limiter::parameterTable { {
    modulatedEntry<Limiter, &Limiter::threshold> (ids::limiter::threshold, [] (Limiter& l, float v, ValueSource)
                                                  {
                                                      // Stores the linear gain beside the decibels,
                                                      // because the audio thread reads thresholdGain and
                                                      // not this parameter.
                                                      l.threshold.baseValue = v;
                                                      l.thresholdGain = dynamics::decibelsToGainOrZero (v); }),
    modulatedEntry<Limiter, &Limiter::attack> (ids::limiter::attack),
    modulatedEntry<Limiter, &Limiter::release> (ids::limiter::release),
    modulatedEntry<Limiter, &Limiter::makeup> (ids::limiter::makeup),
    enableEntry<Limiter> (ids::limiter::enabled),
} };

Limiter::Limiter()
    : EffectContract (true)
{
    // Two channels from the start, so that processing before prepare stays in bounds.
    setLookAhead (lookAheadSamplesAt (sampleRate));
    updateCoefficients();
}

Limiter::~Limiter()
{
    detach();
}

void Limiter::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void Limiter::bindParameters()
{
    binding.bind<Limiter> (*this, parameterTable);

    // thresholdGain is a derived copy, so it is made again from the value in force after binding.
    thresholdGain = dynamics::decibelsToGainOrZero (threshold.getModulatedValue());
    updateCoefficients();
}

void Limiter::detach()
{
    binding.detach();
}

void Limiter::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Limiter> (*this, parameterTable, parameterID, newValue);
}

void Limiter::updateCoefficients() noexcept
{
    // Written as a negation so that a NaN rate returns too and the old coefficients stay.
    if (! (sampleRate > 0.0))
        return;

    // The floors hold whatever the modulation does; max (floor, t) also maps a NaN to the floor.
    const auto attackMs = std::max (0.01f, attack.getModulatedValue());
    const auto releaseMs = std::max (0.1f, release.getModulatedValue());
    // The cached times start at -1, below both floors, so the first call gets past this test.
    if (attackMs == coefficientAttackMs && releaseMs == coefficientReleaseMs && sampleRate == coefficientRate)
        return;
    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);
    coefficientAttackMs = attackMs;
    coefficientReleaseMs = releaseMs;
    coefficientRate = sampleRate;
}

// Allocates, so it belongs in the constructor and prepare, not on the audio path.
void Limiter::setLookAhead (int samples)
{
    lookAheadSamples = samples;
    // A look-ahead of nothing still delays by four samples, the shortest line the limiter ever had.
    lookAheadLength = samples > 0 ? samples : 4;
    for (auto& line : lookAheadLines)
        line.assign ((size_t) lookAheadLength, 0.0f);
    // A position kept from a longer ring could lie outside the new one.
    lookAheadPosition = 0;
}

void Limiter::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maxBlockSize);

    setLookAhead (lookAheadSamplesAt (sampleRate));

    // Starts with no reduction, matching the silence now in the rings.
    envelope = 0.0f;
    gain = 1.0f;
    updateCoefficients();
}

// Called once per block, so threshold, makeup and both coefficients stand still within it.
Limiter::BlockGains Limiter::beginProcessing() noexcept
{
    updateCoefficients();
    return { thresholdGain.load (std::memory_order_relaxed),
             dynamics::decibelsToGainOrZero (makeup.getModulatedValue()) };
}

// With a threshold of 0.316, a level that jumps to 1 gives a target of 0.316, and the 0.956 attack
// takes the gain from 1 to about 0.97. If the level holds, the gain is near 0.35 when that first
// sample leaves the ring 66 samples later.
float Limiter::nextGain (float level, float thresholdLevel) noexcept
{
    // Instant attack on the envelope; it and the gain recover at the release speed.
    envelope = level > envelope ? level : level + (envelope - level) * releaseCoeff;
    // A bad value would otherwise feed itself back through the recursion.
    if (SignalGuards::isNonFinite (envelope) || envelope < 0.0f)
        envelope = 0.0f;

    // The test for zero keeps the division from ever seeing an empty envelope.
    const auto target = (envelope <= thresholdLevel || envelope <= 0.0f) ? 1.0f
                                                                         : std::min (1.0f, thresholdLevel / envelope);

    // Smoothing written as target + (gain - target) * c, which rests exactly on a steady target.
    gain = target + (gain - target) * (target < gain ? attackCoeff : releaseCoeff);
    // The non-finite test is needed as well, since clamp lets a NaN through.
    gain = SignalGuards::isNonFinite (gain) ? 1.0f : std::clamp (gain, 0.0f, 1.0f);
    return gain;
}

void Limiter::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, limiterMetering, [&]
              { limitMono (samples, numSamples); });
}

void Limiter::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, limiterMetering, [&]
              { limitStereo (left, right, numSamples); });
}

void Limiter::limitMono (float* samples, int numSamples) noexcept
{
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    const auto gains = beginProcessing();
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = finiteOrZero (samples[i]);
        // Swapped before the position advances, so the delay equals the ring's length.
        const auto delayed = finiteOrZero (exchangeDelayed (0, x));
        advanceLookAhead();

        // The level comes from the new sample but the gain goes to the delayed one. Makeup follows
        // the limiting, so it can lift the output above the threshold.
        samples[i] = nextGain (std::abs (x), gains.threshold) * delayed * gains.makeup;
        inPeak = std::max (inPeak, std::abs (x));
        outPeak = std::max (outPeak, std::abs (samples[i]));
    }

    if (metering)
    {
        // Replaces the previous block's peak; nothing is held or decayed here.
        inputPeak.store (inPeak, std::memory_order_relaxed);
        outputPeak.store (outPeak, std::memory_order_relaxed);
    }
}

void Limiter::limitStereo (float* left, float* right, int numSamples) noexcept
{
    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    const auto gains = beginProcessing();
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        const auto delayedLeft = finiteOrZero (exchangeDelayed (0, l));
        const auto delayedRight = finiteOrZero (exchangeDelayed (1, r));
        // Both channels share one position, so it moves after both have been swapped.
        advanceLookAhead();

        // The louder channel sets one gain for both, which keeps the stereo balance: levels of 1.0
        // and 0.2 are turned down by the same factor.
        const auto level = std::max (std::abs (l), std::abs (r));
        const auto g = nextGain (level, gains.threshold);
        left[i] = g * delayedLeft * gains.makeup;
        right[i] = g * delayedRight * gains.makeup;

        inPeak = std::max (inPeak, level);
        outPeak = std::max ({ outPeak, std::abs (left[i]), std::abs (right[i]) });
    }

    if (metering)
    {
        inputPeak.store (inPeak, std::memory_order_relaxed);
        outputPeak.store (outPeak, std::memory_order_relaxed);
    }
}
} // namespace zu::dsp
