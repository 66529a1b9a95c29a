#include "modulation/Modulator.h"

namespace zu::modulation
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float minimumTerm = 0.0001f;
constexpr int maximumOctaves = 6;

enum CombineMode
{
    add = 0,
    subtract = 1,
    multiply = 2,
    divide = 3,
    average = 4
};

// Clamp that sends NaN to the lower bound, so no stored value can slip past it.
float clampFinite (float value, float lower, float upper) noexcept
{
    if (! (value >= lower))
        return lower;
    return value <= upper ? value : upper;
}

float onePoleCoefficient (float timeMs, float sampleRate) noexcept
{
    return std::exp (-1.0f / std::max (1.0f, timeMs / 1000.0f * sampleRate));
}

int octaveCount (float perlinOctaves) noexcept
{
    const auto detail = clampFinite (perlinOctaves, -1.0f, 1.0f);
    return juce::jlimit (1, maximumOctaves, 2 - (int) std::trunc (-4.0f * detail));
}

int32_t noiseSeed (float perlinOffset) noexcept
{
    return (int32_t) clampFinite (std::trunc (perlinOffset), (float) INT32_MIN, 2147483520.0f);
}

// Lattice gradient in -1..1 from a 32-bit integer hash; all arithmetic wraps.
float gradient (uint32_t lattice, uint32_t seed) noexcept
{
    auto n = lattice + seed * 374761393u;
    n = (n << 13) ^ n;
    const auto hashed = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return 2.0f * ((float) hashed * (1.0f / 2147483648.0f)) - 1.0f;
}

float gradientNoise (double position, uint32_t seed) noexcept
{
    const auto cell = std::floor (position);
    const auto lattice = (uint32_t) (int64_t) cell;
    const auto t = (float) (position - cell);
    const auto lo = gradient (lattice, seed) * t;
    const auto hi = gradient (lattice + 1u, seed) * (t - 1.0f);
    const auto fade = ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
    return lo + fade * (hi - lo);
}
} // namespace

Modulator::Modulator (const juce::NormalisableRange<float>& parameterRange)
    : start (parameterRange.start), width (parameterRange.end - parameterRange.start), range (parameterRange)
{
}

void Modulator::prepare (double sampleRate) noexcept
{
    oscillator.prepare (sampleRate);
    needsRebuild = true;
    rateStamp = 0;
}

void Modulator::applyPendingSettings (double sampleRate) noexcept
{
    materialise();
    if (pendingSettings.waveform != settings.waveform || pendingSettings.sourceType != settings.sourceType
        || std::abs (pendingSettings.phase - settings.phase) > 0.001f)
        needsRebuild = true;

    settings = pendingSettings;
    settingsChanged = false;
    rateStamp = 0;

    if (sampleRate > 0.0)
    {
        attackCoefficient = onePoleCoefficient (settings.envAttackMs, (float) sampleRate);
        releaseCoefficient = onePoleCoefficient (settings.envReleaseMs, (float) sampleRate);
    }

    lfoActive = settings.isLfoActive();
    envelopeActive = settings.isEnvelopeActive();
    amplitude = depthAmplitude();
    const bool randomClock = settings.waveform >= 5 && settings.waveform <= 8;
    deferrable = lfoActive && ! envelopeActive && settings.smoothing == 0.0f && ! randomClock;
}

// The depth is a position on the parameter's own taper: a skewed range turns it into a smaller
// or larger share of the range width, as the control would show it.
float Modulator::depthAmplitude() const noexcept
{
    if (std::abs (width) < 0.0001f)
        return 0.0f;
    const auto depth = clampFinite (settings.lfoDepth, 0.0f, 1.0f);
    const auto a = (range.convertFrom0to1 (depth) - start) / width;
    return std::isfinite (a) ? a : 0.0f;
}

void Modulator::rebuildOscillator (float rateHz, double sampleRate) noexcept
{
    oscillator.setShape (settings.waveform, settings.phase * twoPi);
    oscillator.prepare (sampleRate);
    oscillator.setFrequency (rateHz);
    needsRebuild = false;
}

float Modulator::lfoValue (float rateHz, double sampleRate) noexcept
{
    const auto fs = (float) sampleRate;
    switch (settings.waveform)
    {
        case 5: oscillator.setFrequency (rateHz); return sampleAndHold();
        case 6: return smoothRandom (rateHz, fs);
        case 7: return chaos (rateHz, fs);
        case 8: return noise (rateHz, fs);
        default: oscillator.setFrequency (rateHz); return oscillator.processSample();
    }
}

float Modulator::sampleAndHold() noexcept
{
    const auto clock = oscillator.processSample();
    if (lastOscillatorValue <= 0.0f && clock > 0.0f)
        heldValue = 2.0f * random.nextFloat() - 1.0f;
    lastOscillatorValue = clock;
    return heldValue;
}

float Modulator::smoothRandom (float rateHz, float sampleRate) noexcept
{
    if (random.nextFloat() < rateHz / sampleRate)
        randomTarget = 2.0f * random.nextFloat() - 1.0f;
    const auto k = std::min (1.0f, rateHz * 0.05f + 0.001f);
    randomValue += k * (randomTarget - randomValue);
    return randomValue;
}

float Modulator::chaos (float rateHz, float sampleRate) noexcept
{
    if (random.nextFloat() < rateHz / sampleRate)
    {
        const auto q = juce::jlimit (0.001f, 0.999f, chaosValue);
        chaosValue = (3.57f + 0.43f * settings.chaosAmount) * q * (1.0f - q);
    }
    return 2.0f * chaosValue - 1.0f;
}

float Modulator::noise (float rateHz, float sampleRate) noexcept
{
    perlinPosition += (double) (rateHz / sampleRate);

    const auto octaves = octaveCount (settings.perlinOctaves);
    const auto seed = (uint32_t) noiseSeed (settings.perlinOffset);
    double scale = 1.0;
    float weight = 1.0f, sum = 0.0f, total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
        sum += gradientNoise (perlinPosition * scale, seed) * weight;
        total += weight;
        weight *= 0.5f;
        scale *= 2.0;
    }
    return sum / total;
}

float Modulator::envelopeValue (float inputSample, float playerSample) noexcept
{
    auto s = std::abs (settings.envSource == 1 ? playerSample : inputSample);
    const auto threshold = settings.envThreshold;
    if (s < threshold)
        s = 0.0f;
    else if (threshold < 1.0f)
        s = (s - threshold) / (1.0f - threshold);

    const auto c = s > envelope ? attackCoefficient : releaseCoefficient;
    envelope = (1.0f - c) * s + c * envelope;
    return clampFinite (envelope, 0.0f, 1.0f);
}

float Modulator::smoothLfo (float value, const TickContext& context) noexcept
{
    const auto timeMs = context.globals.smoothingMs * settings.smoothing;
    if (timeMs > 0.1f)
    {
        const auto n = (float) context.sampleRate * timeMs / 1000.0f;
        if (n != smoothingSamples)
        {
            smoothingSamples = n;
            smoothingCoefficient = std::exp (-1.0f / n);
        }
        value = (1.0f - smoothingCoefficient) * value + smoothingCoefficient * smoothedValue;
    }
    smoothedValue = value;
    return value;
}

void Modulator::updateRate (const TickContext& context) noexcept
{
    // Beyond half the sample rate an LFO means nothing, and an unbounded rate could stall the phase.
    rate = clampFinite (computeRate (settings, context.globals), 0.0f, (float) context.sampleRate * 0.5f);
    rateStamp = context.globalsStamp;
}

float Modulator::combineLfo (float value) const noexcept
{
    switch (settings.lfoCombineMode)
    {
        case subtract: return -value;
        case divide: return std::abs (value) < minimumTerm ? 0.0f : value;
        default: return value;
    }
}

void Modulator::materialise() noexcept
{
    if (! outputPending)
        return;
    outputPending = false;
    smoothedValue = amplitude * oscillator.shapeAt (lastShapeInput);
    writeOutputs (combineLfo (smoothedValue));
}

void Modulator::tick (const TickContext& context) noexcept
{
    float acc = 0.0f;
    int terms = 0;

    if (lfoActive)
    {
        const auto lfoRate = currentRate (context);
        if (needsRebuild)
            rebuildOscillator (lfoRate, context.sampleRate);

        acc = combineLfo (smoothLfo (amplitude * lfoValue (lfoRate, context.sampleRate), context));
        terms = 1;
    }

    if (envelopeActive)
    {
        const auto w = envelopeValue (context.inputSample, context.playerSample);
        const auto e = settings.envAmount * (settings.envInvert ? 1.0f - w : w);
        switch (settings.envCombineMode)
        {
            case subtract: acc -= e; break;
            case multiply: acc = terms == 0 ? e : acc * e; break;
            case divide:
                if (std::abs (e) >= minimumTerm)
                    acc = terms == 0 ? e : acc / e;
                break;
            default: acc += e; break;
        }
        ++terms;
    }

    const bool averaged = (lfoActive && settings.lfoCombineMode == average) || (envelopeActive && settings.envCombineMode == average);
    if (terms > 1 && averaged)
        acc /= (float) terms;

    writeOutputs (acc);
}

void Modulator::writeOutputs (float modulation) noexcept
{
    outputPending = false;
    // Out-of-range settings handed in directly must not reach an effect as NaN or infinity.
    auto scaled = width * modulation;
    if (! std::isfinite (scaled))
        modulation = scaled = 0.0f;
    normalisedModulation.store (modulation, std::memory_order_relaxed);
    offset.store (scaled, std::memory_order_relaxed);
}

void Modulator::clearOutputs() noexcept
{
    outputPending = false;
    normalisedModulation.store (0.0f, std::memory_order_relaxed);
    offset.store (0.0f, std::memory_order_relaxed);
}

void Modulator::reset() noexcept
{
    oscillator.reset();
    heldValue = 0.0f;
    lastOscillatorValue = -1.0f;
    envelope = 0.0f;
    randomValue = 0.0f;
    chaosValue = 0.5f;
    perlinPosition = 0.0;
    smoothedValue = 0.0f;
    clearOutputs();
}
} // namespace zu::modulation
