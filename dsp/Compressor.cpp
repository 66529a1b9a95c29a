#include "dsp/Compressor.h"
#include "core/ParameterIds.h"
#include "dsp/DynamicsMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zu::dsp
{
namespace
{
    using dynamics::finiteOrZero;

    // The detector guards its own input and the meters show the latest samples, not block peaks.
    constexpr EffectContract::BlockSteps ownMetering { false, false, false };

    // Detector levels above +80 dBFS are held there, so the squared running sum stays finite even for
    // absurd (but finite) input. The ordering also maps a NaN to 0.
    constexpr float detectorCeiling = 1.0e4f;
    constexpr float decibelsToNepers = 0.115129255f; // ln (10) / 20
    constexpr float nepersToDecibels = 8.68588964f; // 20 / ln (10)

    float clampDetector (float level) noexcept
    {
        return std::min (std::max (0.0f, level), detectorCeiling);
    }

    // 20 log10 (level) floored at -100 dB, through the natural logarithm: the maths library's log10
    // takes half as long again, and every sample's gain waits on this one.
    float envelopeDecibels (float level) noexcept
    {
        return level > 0.0f ? std::max (nepersToDecibels * std::log (level), -100.0f) : -100.0f;
    }

    float gainFromReduction (float reductionDb) noexcept
    {
        // Written so that a NaN reduction gives silence rather than a NaN gain.
        return -reductionDb > -100.0f ? std::exp (-reductionDb * decibelsToNepers) : 0.0f;
    }
} // namespace

// Values only are stored here (and the make-up gain recomputed).
const std::array<ParameterEntry<Compressor>, Compressor::numParameters> Compressor::parameterTable { {
    modulatedEntry<Compressor, &Compressor::threshold> (ids::compressor::threshold, [] (Compressor& c, float v, ValueSource)
                                                        { c.threshold.baseValue = v; c.updateMakeup(); }),
    modulatedEntry<Compressor, &Compressor::ratio> (ids::compressor::ratio, [] (Compressor& c, float v, ValueSource)
                                                    { c.ratio.baseValue = v; c.updateMakeup(); }),
    modulatedEntry<Compressor, &Compressor::attack> (ids::compressor::attack),
    modulatedEntry<Compressor, &Compressor::release> (ids::compressor::release),
    // The make-up's base is the make-up in force, which updateMakeup writes.
    modulatedEntry<Compressor, &Compressor::makeup> (ids::compressor::makeup, [] (Compressor& c, float v, ValueSource)
                                                     { c.manualMakeupDb = v; c.updateMakeup(); }),
    storedEntry<Compressor> (ids::compressor::autoMakeup, [] (Compressor& c, float v, ValueSource)
                             { c.autoMakeup = v > 0.5f; c.updateMakeup(); }),
    enableEntry<Compressor> (ids::compressor::enabled),
    modulatedEntry<Compressor, &Compressor::knee> (ids::compressor::knee),
    modulatedEntry<Compressor, &Compressor::feedforwardBackward> (ids::compressor::feedforwardBackward),
    modulatedEntry<Compressor, &Compressor::peakRms> (ids::compressor::peakRms),
    modulatedEntry<Compressor, &Compressor::parallelMix> (ids::compressor::parallelMix),
    storedEntry<Compressor> (ids::compressor::programRelease, [] (Compressor& c, float v, ValueSource)
                             { c.programRelease = v > 0.5f; }),
    storedEntry<Compressor> (ids::compressor::autoAttack, [] (Compressor& c, float v, ValueSource)
                             { c.autoAttack = v > 0.5f; }),
} };

Compressor::Compressor()
{
    ballistics.prepare (sampleRate);
    updateBallistics();
}

Compressor::~Compressor()
{
    detach();
}

void Compressor::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix)
{
    if (binding.attach (tree, newPrefix))
        bindParameters();
}

void Compressor::bindParameters()
{
    binding.bind<Compressor> (*this, parameterTable);
    updateBallistics();
    updateMakeup();
}

void Compressor::detach()
{
    binding.detach();
}

void Compressor::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Compressor> (*this, parameterTable, parameterID, newValue);
}

void Compressor::updateMakeup()
{
    if (autoMakeup.load())
    {
        const auto r = ratio.getModulatedValue();
        const auto t = threshold.getModulatedValue();
        makeup.baseValue = (1.0f - 1.0f / r) * std::abs (t) * 0.5f;
    }
    else
    {
        makeup.baseValue = manualMakeupDb.load();
    }

    makeupGain = dynamics::decibelsToGainOrZero (makeup.getModulatedValue());
}

void Compressor::updateBallistics()
{
    setBallisticsTimes (attack.getModulatedValue(), release.getModulatedValue());
}

void Compressor::setBallisticsTimes (float attackMs, float releaseMs) noexcept
{
    // max (0, t) maps a NaN time to an instant one instead of a NaN coefficient.
    attackMs = std::max (0.0f, attackMs);
    releaseMs = std::max (0.0f, releaseMs);

    if (attackMs != ballisticsAttackMs[0])
    {
        // The other time held, or the older one replaced.
        if (attackMs != ballisticsAttackMs[1])
        {
            ballisticsAttackMs[1] = attackMs;
            attackCoefficients[1] = ballistics.coefficientFor (attackMs);
        }
        std::swap (ballisticsAttackMs[0], ballisticsAttackMs[1]);
        std::swap (attackCoefficients[0], attackCoefficients[1]);
        ballistics.attack = attackCoefficients[0];
    }
    if (releaseMs != ballisticsReleaseMs)
    {
        ballistics.release = ballistics.coefficientFor (releaseMs);
        ballisticsReleaseMs = releaseMs;
    }
}

float Compressor::gainReductionFor (float levelDb, float kneeDb, float thresholdDb, float ratioValue) noexcept
{
    const auto slope = 1.0f - 1.0f / ratioValue;

    if (kneeDb > 0.0f)
    {
        if (levelDb < thresholdDb - kneeDb / 2.0f)
            return 0.0f;
        if (levelDb > thresholdDb + kneeDb / 2.0f)
            return slope * (levelDb - thresholdDb);
        const auto intoKnee = levelDb - thresholdDb + kneeDb / 2.0f;
        return slope * intoKnee * intoKnee / (2.0f * kneeDb);
    }

    return levelDb <= thresholdDb ? 0.0f : slope * (levelDb - thresholdDb);
}

float Compressor::computeGainReduction (float levelDb) const noexcept
{
    return gainReductionFor (levelDb, knee.getModulatedValue(), threshold.getModulatedValue(), ratio.getModulatedValue());
}

void Compressor::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maxBlockSize);

    rmsWindow = std::clamp ((int) (sampleRate * 0.003), 1, maximumRmsWindow);
    rmsScale = (float) (1.0 / std::sqrt ((double) rmsWindow));

    ballistics.prepare (sampleRate);
    ballistics.level = 0.0f;
    ballisticsAttackMs = { -1.0f, -1.0f };
    ballisticsReleaseMs = -1.0f;
    updateBallistics();

    previousDetector = 0.0f;
    programReleaseAmount = 0.0f;
    lastGain = 1.0f;
    lastReductionDb = 0.0f;
    rmsRing.fill (0.0f);
    rmsIndex = 0;
    rmsSum = 0.0f;
    windowSum = 0.0f;
}

Compressor::Settings Compressor::readSettings() const noexcept
{
    Settings s;
    s.feedback = feedforwardBackward.getModulatedValue();
    s.rmsBlend = peakRms.getModulatedValue();
    s.releaseMs = release.getModulatedValue();
    s.attackMs = attack.getModulatedValue();
    s.thresholdDb = threshold.getModulatedValue();
    s.thresholdGain = dynamics::decibelsToGainOrZero (s.thresholdDb);
    s.mix = parallelMix.getModulatedValue();
    s.makeupGain = makeupGain.load (std::memory_order_relaxed);
    s.kneeDb = knee.getModulatedValue();
    s.ratio = ratio.getModulatedValue();
    // A margin far beyond the rounding of the logarithm keeps the shortcut's answer the exact one.
    s.unreducedBelow = 0.999f * dynamics::decibelsToGainOrZero (s.kneeDb > 0.0f ? s.thresholdDb - s.kneeDb / 2.0f : s.thresholdDb);
    s.programRelease = programRelease.load (std::memory_order_relaxed);
    s.autoAttack = autoAttack.load (std::memory_order_relaxed);
    return s;
}

template <bool unitGain>
float Compressor::detectorLevel (float level, const Settings& s) noexcept
{
    const auto previousGain = unitGain ? 1.0f : lastGain;
    const auto d = clampDetector (std::abs (level * previousGain * s.feedback + level * (1.0f - s.feedback)));

    const auto squared = d * d;
    const auto index = (size_t) rmsIndex;
    rmsSum = rmsSum - rmsRing[index] + squared;
    rmsRing[index] = squared;
    // The window's entries summed in ring order as they are written: at the window's end this is
    // the sum of the whole ring from index 0, without a pass over it that the next gain waits for.
    windowSum += squared;

    if (++rmsIndex >= rmsWindow)
    {
        // Re-summing once per window stops the running sum's rounding drift from accumulating.
        rmsIndex = 0;
        rmsSum = windowSum;
        windowSum = 0.0f;
    }

    // sqrt (sum / window) as sqrt (sum) x 1 / sqrt (window): a rounding apart, and the division no
    // longer lengthens the chain from one sample's gain to the next.
    const auto rms = std::sqrt (std::max (rmsSum, 0.0f)) * rmsScale;
    return clampDetector (rms * s.rmsBlend + d * (1.0f - s.rmsBlend));
}

float Compressor::releaseTimeFor (float detector, const Settings& s) noexcept
{
    if (! s.programRelease)
        return s.releaseMs;

    // A second above the threshold reaches the full amount; two seconds below undo it.
    if (detector > s.thresholdGain)
        programReleaseAmount = std::min (programReleaseAmount + (float) (1.0 / sampleRate), 1.0f);
    else
        programReleaseAmount = std::max (programReleaseAmount - (float) (0.5 / sampleRate), 0.0f);

    return s.releaseMs * (1.0f + 4.0f * programReleaseAmount);
}

float Compressor::attackTimeFor (float detector, const Settings& s) noexcept
{
    const bool suddenRise = detector - previousDetector > 0.01f;
    previousDetector = detector;
    return s.autoAttack && suddenRise ? s.attackMs * 0.3f : s.attackMs;
}

template <bool unitGain>
float Compressor::gainFor (float level, const Settings& s) noexcept
{
    const auto detector = detectorLevel<unitGain> (level, s);
    const auto releaseMs = releaseTimeFor (detector, s);
    setBallisticsTimes (attackTimeFor (detector, s), releaseMs);

    const auto envelope = ballistics.process (detector) + 0.00001f;
    // Under the threshold the reduction is 0 and the gain 1, without a logarithm and an exponential.
    if (envelope < s.unreducedBelow)
    {
        lastReductionDb = 0.0f;
        lastGain = 1.0f;
        return lastGain;
    }
    lastReductionDb = gainReductionFor (envelopeDecibels (envelope), s.kneeDb, s.thresholdDb, s.ratio);
    lastGain = gainFromReduction (lastReductionDb);
    return lastGain;
}

float Compressor::nextGain (float level, const Settings& s) noexcept
{
    // Under the knee the gain is exactly 1, and with it the next detection input is known without
    // waiting for the gain: a branch the processor predicts instead of a chain of dependent steps
    // from one sample to the next (multiplying by 1 changes no bit).
    if (lastGain == 1.0f)
        return gainFor<true> (level, s);
    return gainFor<false> (level, s);
}

void Compressor::publish (float lastInput, float lastOutput, float lastReduction) noexcept
{
    juce::dsp::util::snapToZero (ballistics.level);
    gainReductionDb.store (lastReduction, std::memory_order_relaxed);
    inputPeak.store (lastInput, std::memory_order_relaxed);
    outputPeak.store (lastOutput, std::memory_order_relaxed);
}

void Compressor::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, ownMetering, [&]
              { compressMono (samples, numSamples); });
}

void Compressor::compressMono (float* samples, int numSamples) noexcept
{
    bool processed = false;
    float lastInput = 0.0f, lastOutput = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // The mono path is dry from the first sample of a switch-off, not faded.
        if (! enableCrossfade.enabled.load (std::memory_order_relaxed))
            continue;

        const auto s = readSettings();
        const auto x = finiteOrZero (samples[i]);
        const auto gain = nextGain (std::abs (x), s);
        samples[i] = gain * x * s.makeupGain * s.mix + x * (1.0f - s.mix);

        lastInput = std::abs (x);
        lastOutput = std::abs (samples[i]);
        processed = true;
    }

    if (processed)
        publish (lastInput, lastOutput, lastReductionDb);
}

void Compressor::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, ownMetering, [&]
              { compressStereo (left, right, numSamples); });
}

void Compressor::compressStereo (float* left, float* right, int numSamples) noexcept
{
    // Modulation ticks before the stages run, so one reading serves the whole block.
    const auto s = readSettings();
    const auto wetScale = s.makeupGain * s.mix;
    const auto dryScale = 1.0f - s.mix;
    float lastInput = 0.0f, lastOutput = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrZero (left[i]);
        const auto r = finiteOrZero (right[i]);
        const auto level = std::max (std::abs (l), std::abs (r));
        const auto gain = nextGain (level, s);

        left[i] = gain * l * wetScale + l * dryScale;
        right[i] = gain * r * wetScale + r * dryScale;

        lastInput = level;
        lastOutput = std::max (std::abs (left[i]), std::abs (right[i]));
    }

    if (numSamples > 0)
        publish (lastInput, lastOutput, lastReductionDb);
}
} // namespace zu::dsp
