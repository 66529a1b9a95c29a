#include "dsp/Compressor.h"
#include "core/ParameterIds.h"
#include "dsp/BlockScan.h"
#include "dsp/DynamicsMath.h"
#include "dsp/spectral/FloatVector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if ZU_BLOCK_SCAN_SSE2
#define VELMORIC2_COMPRESSOR_SSE 1
#endif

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

    // The detector's clamps and the envelope's choice of coefficient go one way or the other with
    // the waveform, sample by sample; as branches they are mispredicted often enough to cost more
    // than the arithmetic, so they are written with SSE's min, max and masks where it exists (the
    // same results as std::min, std::max and the conditional, NaNs included).
    float maxOrZero (float level) noexcept
    {
#if VELMORIC2_COMPRESSOR_SSE
        return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (level), _mm_setzero_ps()));
#else
        return std::max (level, 0.0f);
#endif
    }

    float clampDetector (float level) noexcept
    {
#if VELMORIC2_COMPRESSOR_SSE
        return _mm_cvtss_f32 (_mm_min_ss (_mm_max_ss (_mm_set_ss (level), _mm_setzero_ps()), _mm_set_ss (detectorCeiling)));
#else
        return std::min (std::max (0.0f, level), detectorCeiling);
#endif
    }

    // rising ? attack : release.
    float coefficientFor (float detector, float envelope, float attack, float release) noexcept
    {
#if VELMORIC2_COMPRESSOR_SSE
        const auto rising = _mm_cmpgt_ss (_mm_set_ss (detector), _mm_set_ss (envelope));
        return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (rising, _mm_set_ss (attack)), _mm_andnot_ps (rising, _mm_set_ss (release))));
#else
        return detector > envelope ? attack : release;
#endif
    }

    // The detector's input, max (|left|, |right|), with non-finite samples replaced by 0 in place.
    // Four at a time where SSE exists: the same results as the scalar steps.
    void readLevels (float* left, float* right, float* levels, int numSamples) noexcept
    {
        int i = 0;
#if VELMORIC2_COMPRESSOR_SSE
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto l = BlockScan::finiteOrZero (_mm_loadu_ps (left + i));
            const auto r = BlockScan::finiteOrZero (_mm_loadu_ps (right + i));
            _mm_storeu_ps (left + i, l);
            _mm_storeu_ps (right + i, r);
            _mm_storeu_ps (levels + i, _mm_max_ps (_mm_and_ps (r, magnitudeBits), _mm_and_ps (l, magnitudeBits)));
        }
#endif
        for (; i < numSamples; ++i)
        {
            left[i] = finiteOrZero (left[i]);
            right[i] = finiteOrZero (right[i]);
            levels[i] = std::max (std::abs (left[i]), std::abs (right[i]));
        }
    }

    // out = gain x in x wet + in x dry on both channels, in this order of operations.
    void applyGains (float* left, float* right, const float* gains, int numSamples, float wetScale, float dryScale) noexcept
    {
        int i = 0;
#if VELMORIC2_COMPRESSOR_SSE
        const auto wet = _mm_set1_ps (wetScale), dry = _mm_set1_ps (dryScale);
        auto apply4 = [&] (__m128 g, __m128 x)
        { return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (g, x), wet), _mm_mul_ps (x, dry)); };
        for (; i + 4 <= numSamples; i += 4)
        {
            // Both channels read before either is written, as the per-sample form does.
            const auto g = _mm_loadu_ps (gains + i);
            const auto l = _mm_loadu_ps (left + i), r = _mm_loadu_ps (right + i);
            _mm_storeu_ps (left + i, apply4 (g, l));
            _mm_storeu_ps (right + i, apply4 (g, r));
        }
#endif
        for (; i < numSamples; ++i)
        {
            const auto l = left[i], r = right[i];
            left[i] = gains[i] * l * wetScale + l * dryScale;
            right[i] = gains[i] * r * wetScale + r * dryScale;
        }
    }

    // The static curve of gainReductionFor as the gain's natural exponent, for y = ln (envelope):
    // the same curve a rounding or two apart, with fewer steps between the logarithm and the
    // exponential, which every sample's gain waits on. The reduction in dB is a by-product.
    template <typename Settings>
    [[gnu::always_inline]] inline float gainAbove (float y, const Settings& s, float& reductionDb) noexcept
    {
        float exponent = 0.0f;
        if (y > s.kneeFootNepers)
        {
            if (s.kneeCurvature > 0.0f && y < s.thresholdNepers + (s.thresholdNepers - s.kneeFootNepers))
            {
                const auto intoKnee = y - s.kneeFootNepers;
                exponent = -s.kneeCurvature * intoKnee * intoKnee;
            }
            else
            {
                exponent = -s.slope * (y - s.thresholdNepers);
            }
        }
        reductionDb = 0.0f - exponent * nepersToDecibels; // never -0
        // Written so that a NaN exponent gives silence rather than a NaN gain; 100 dB of reduction
        // and more is silence.
        return exponent > -100.0f * decibelsToNepers ? std::exp (exponent) : 0.0f;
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
    s.slope = 1.0f - 1.0f / s.ratio;
    s.thresholdNepers = s.thresholdDb * decibelsToNepers;
    s.kneeFootNepers = s.kneeDb > 0.0f ? (s.thresholdDb - s.kneeDb / 2.0f) * decibelsToNepers : s.thresholdNepers;
    // A margin far beyond the rounding of the logarithm keeps the shortcut's answer the exact one.
    s.unreducedBelow = 0.999f * std::exp (s.kneeFootNepers);
    s.kneeCurvature = s.kneeDb > 0.0f ? s.slope * nepersToDecibels / (2.0f * s.kneeDb) : 0.0f;
    s.rmsWeight = rmsScale * s.rmsBlend;
    s.programRelease = programRelease.load (std::memory_order_relaxed);
    s.autoAttack = autoAttack.load (std::memory_order_relaxed);
    return s;
}

Compressor::Detector Compressor::loadDetector() const noexcept
{
    return { lastGain, lastReductionDb, ballistics.level, previousDetector, rmsSum, windowSum, rmsIndex };
}

void Compressor::storeDetector (const Detector& d) noexcept
{
    lastGain = d.gain;
    lastReductionDb = d.reduction;
    ballistics.level = d.envelope;
    previousDetector = d.previous;
    rmsSum = d.rmsSum;
    windowSum = d.windowSum;
    rmsIndex = d.rmsIndex;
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

template <bool timesVary>
[[gnu::always_inline]] inline float Compressor::nextGain (Detector& det, float level, const Settings& s) noexcept
{
    // Under the knee the gain is exactly 1, and with it the detection input is known without
    // waiting for the gain: a branch the processor predicts instead of a chain of dependent steps
    // from one sample to the next (multiplying by 1 changes no bit).
    const auto d = det.gain == 1.0f ? clampDetector (std::abs (level * s.feedback + level * (1.0f - s.feedback)))
                                    : clampDetector (std::abs (det.gain * (level * s.feedback) + level * (1.0f - s.feedback)));

    const auto squared = d * d;
    const auto index = (size_t) det.rmsIndex;
    det.rmsSum = det.rmsSum - rmsRing[index] + squared;
    rmsRing[index] = squared;
    // The window's entries summed in ring order as they are written: at the window's end this is
    // the sum of the whole ring from index 0, without a pass over it that the next gain waits for.
    det.windowSum += squared;

    if (++det.rmsIndex >= rmsWindow)
    {
        // Re-summing once per window stops the running sum's rounding drift from accumulating.
        det.rmsIndex = 0;
        det.rmsSum = det.windowSum;
        det.windowSum = 0.0f;
    }

    // sqrt (sum / window) as sqrt (sum) x 1 / sqrt (window): a rounding apart, and the division no
    // longer lengthens the chain from one sample's gain to the next.
    const auto detector = clampDetector (std::sqrt (maxOrZero (det.rmsSum)) * s.rmsWeight + d * (1.0f - s.rmsBlend));

    if constexpr (timesVary)
    {
        const auto releaseMs = releaseTimeFor (detector, s);
        const bool suddenRise = detector - det.previous > 0.01f;
        setBallisticsTimes (s.autoAttack && suddenRise ? s.attackMs * 0.3f : s.attackMs, releaseMs);
    }
    det.previous = detector;

    const auto coefficient = coefficientFor (detector, det.envelope, ballistics.attack, ballistics.release);
    det.envelope = detector + coefficient * (det.envelope - detector);
    const auto envelope = det.envelope + 0.00001f;

    // Under the threshold the reduction is 0 and the gain 1, without a logarithm and an exponential.
    if (envelope < s.unreducedBelow)
    {
        det.reduction = 0.0f;
        det.gain = 1.0f;
    }
    else
    {
        // Through a local: the detector's state stays in registers.
        float reduction;
        det.gain = gainAbove (std::log (envelope), s, reduction);
        det.reduction = reduction;
    }
    return det.gain;
}

template <bool timesVary>
ZU_MULTI_TARGET void Compressor::gainsFor (const float* levels, float* gains, int numSamples, const Settings& s) noexcept
{
    auto det = loadDetector();
    for (int i = 0; i < numSamples; ++i)
        gains[i] = nextGain<timesVary> (det, levels[i], s);
    storeDetector (det);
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
    auto det = loadDetector();

    for (int i = 0; i < numSamples; ++i)
    {
        // The mono path is dry from the first sample of a switch-off, not faded.
        if (! enableCrossfade.enabled.load (std::memory_order_relaxed))
            continue;

        const auto s = readSettings();
        const auto x = finiteOrZero (samples[i]);
        const auto gain = nextGain<true> (det, std::abs (x), s);
        samples[i] = gain * x * s.makeupGain * s.mix + x * (1.0f - s.mix);

        lastInput = std::abs (x);
        lastOutput = std::abs (samples[i]);
        processed = true;
    }

    storeDetector (det);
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
    if (numSamples <= 0)
        return;

    // Modulation ticks before the stages run, so one reading serves the whole block.
    const auto s = readSettings();
    const auto wetScale = s.makeupGain * s.mix;
    const auto dryScale = 1.0f - s.mix;
    const bool timesVary = s.programRelease || s.autoAttack;
    if (! timesVary)
        setBallisticsTimes (s.attackMs, s.releaseMs);

    // The detector's recurrence runs alone over a chunk of levels; reading the input and applying
    // the gains are separate passes, four samples at a time.
    constexpr int chunk = 64;
    std::array<float, chunk> levels, gains;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto n = std::min (chunk, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        readLevels (l, r, levels.data(), n);

        if (timesVary)
            gainsFor<true> (levels.data(), gains.data(), n, s);
        else
            gainsFor<false> (levels.data(), gains.data(), n, s);

        applyGains (l, r, gains.data(), n, wetScale, dryScale);

        if (start + n == numSamples)
            publish (levels[(size_t) n - 1], std::max (std::abs (l[n - 1]), std::abs (r[n - 1])), lastReductionDb);
    }
}
} // namespace zu::dsp
