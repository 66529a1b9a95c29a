#include "dsp/Limiter.h"
#include "dsp/DynamicsMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
using dynamics::finiteOrZero;
using dynamics::isFiniteSample;

struct ParameterHandler
{
    const char* id;
    void (*apply) (Limiter&, float);
};

// The coefficients follow attack and release at the start of the next processed block.
const std::array<ParameterHandler, 5> handlers { {
    { "limiterThreshold", [] (Limiter& l, float v)
      {
          l.threshold.baseValue = v;
          l.thresholdGain = dynamics::decibelsToGainOrZero (v);
      } },
    { "limiterAttack", [] (Limiter& l, float v) { l.attack.baseValue = v; } },
    { "limiterRelease", [] (Limiter& l, float v) { l.release.baseValue = v; } },
    { "limiterMakeup", [] (Limiter& l, float v) { l.makeup.baseValue = v; } },
    { "limiterEnabled", [] (Limiter& l, float v) { l.enableCrossfade.enabled = v > 0.5f; } },
} };

float onePoleCoefficient (float milliseconds, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / ((double) milliseconds * sampleRate / 1000.0));
}
} // namespace

Limiter::Limiter()
{
    // Two channels from the start, so that processing before prepare stays in bounds.
    lookAheadDelay.prepare ({ sampleRate, 1, 2 });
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
    binding.setSuffixes (handlers, [] (const ParameterHandler& handler) { return handler.id; });
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value) { handlers[index].apply (*this, value); });

    threshold.attach (binding.getTree(), "limiterThreshold");
    attack.attach (binding.getTree(), "limiterAttack");
    release.attach (binding.getTree(), "limiterRelease");
    makeup.attach (binding.getTree(), "limiterMakeup");

    thresholdGain = dynamics::decibelsToGainOrZero (threshold.getModulatedValue());
    updateCoefficients();
}

void Limiter::detach()
{
    binding.detach();
}

void Limiter::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        handlers[(size_t) index].apply (*this, newValue);
}

void Limiter::updateCoefficients() noexcept
{
    if (! (sampleRate > 0.0))
        return;

    // The floors hold whatever the modulation does; max (floor, t) also maps a NaN to the floor.
    const auto attackMs = std::max (0.01f, attack.getModulatedValue());
    const auto releaseMs = std::max (0.1f, release.getModulatedValue());
    attackCoeff = onePoleCoefficient (attackMs, sampleRate);
    releaseCoeff = onePoleCoefficient (releaseMs, sampleRate);
}

void Limiter::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maxBlockSize);

    lookAheadSamples = std::max (0, (int) (sampleRate * lookAheadMs / 1000.0));
    lookAheadDelay.prepare ({ sampleRate, (juce::uint32) std::max (maxBlockSize, 1), 2 });
    lookAheadDelay.setMaximumDelayInSamples (lookAheadSamples + 1);
    lookAheadDelay.setDelay ((float) lookAheadSamples);
    lookAheadDelay.reset();

    envelope = 0.0f;
    gain = 1.0f;
    updateCoefficients();
}

Limiter::BlockGains Limiter::beginProcessing() noexcept
{
    updateCoefficients();
    return { thresholdGain.load (std::memory_order_relaxed),
             dynamics::decibelsToGainOrZero (makeup.getModulatedValue()) };
}

float Limiter::nextGain (float level, float thresholdLevel) noexcept
{
    // Instant attack on the envelope; it and the gain recover at the release speed.
    envelope = level > envelope ? level : level + (envelope - level) * releaseCoeff;
    if (! isFiniteSample (envelope) || envelope < 0.0f)
        envelope = 0.0f;

    const auto target = (envelope <= thresholdLevel || envelope <= 0.0f) ? 1.0f
                                                                          : std::min (1.0f, thresholdLevel / envelope);

    // Smoothing written as target + (gain - target) * c, which rests exactly on a steady target.
    gain = target + (gain - target) * (target < gain ? attackCoeff : releaseCoeff);
    gain = isFiniteSample (gain) ? std::clamp (gain, 0.0f, 1.0f) : 1.0f;
    return gain;
}

void Limiter::processMono (float* samples, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    const auto gains = beginProcessing();
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = finiteOrZero (samples[i]);
        const auto delayed = finiteOrZero (lookAheadDelay.popSample (0));
        lookAheadDelay.pushSample (0, x);

        samples[i] = nextGain (std::abs (x), gains.threshold) * delayed * gains.makeup;
        inPeak = std::max (inPeak, std::abs (x));
        outPeak = std::max (outPeak, std::abs (samples[i]));
    }

    if (metering)
    {
        inputPeak.store (inPeak, std::memory_order_relaxed);
        outputPeak.store (outPeak, std::memory_order_relaxed);
    }

    enableCrossfade.endBlock (samples, numSamples, nullptr);
}

void Limiter::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    const auto gains = beginProcessing();
    float inPeak = 0.0f, outPeak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        const auto delayedLeft = finiteOrZero (lookAheadDelay.popSample (0));
        const auto delayedRight = finiteOrZero (lookAheadDelay.popSample (1));
        lookAheadDelay.pushSample (0, l);
        lookAheadDelay.pushSample (1, r);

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

    enableCrossfade.endBlock (left, numSamples, right);
}
} // namespace zu::dsp
