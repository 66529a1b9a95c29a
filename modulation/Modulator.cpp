/*
 * Produces one parameter's modulation from an LFO term and an envelope-follower term, and
 * publishes it both normalised and scaled to the parameter's range. Two paths lead there: tick
 * does everything for one sample, while the block functions advance the LFO and the follower over
 * a chunk and finishBlock combines their final values. Both paths work on the same oscillator,
 * random, noise, smoothing and envelope state, so their arithmetic and their order of random draws
 * have to stay in step. Settings take effect in applyPendingSettings, which also refreshes the
 * cached flags, coefficients and amplitude that both paths read.
 */
#include "modulation/Modulator.h"

#include <cstring>

namespace zu::modulation
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    // Divisors and divide-mode LFO values smaller than this in magnitude are treated as zero.
    constexpr float minimumTerm = 0.0001f;
    constexpr int maximumOctaves = 6;

    // These values are compared with the integers kept in the settings, so they must not be
    // renumbered. In the switches below add and average share the default branch; averaging is
    // applied at the end of combine.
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

    // Gives the share of the old state kept per sample: 10 ms at 44100 Hz is 441 samples, hence
    // exp(-1/441), about 0.9977. Times shorter than one sample, and NaN, count as one sample,
    // which avoids a division by zero.
    float onePoleCoefficient (float timeMs, float sampleRate) noexcept
    {
        return std::exp (-1.0f / std::max (1.0f, timeMs / 1000.0f * sampleRate));
    }

    // Detail 0 gives 2 octaves, 0.5 gives 2 + 2 = 4 and 1 gives 6; -0.25 and below give 1.
    int octaveCount (float perlinOctaves) noexcept
    {
        const auto detail = clampFinite (perlinOctaves, -1.0f, 1.0f);
        return juce::jlimit (1, maximumOctaves, 2 - (int) std::trunc (-4.0f * detail));
    }

    // The fraction is dropped, so offsets 0.1 and 0.9 share seed 0. The upper bound is the largest
    // float below 2^31; INT32_MAX itself would round up to 2^31 and overflow the cast.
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

    // juce::Random::nextFloat on a copy of its seed, inline: the random shapes draw once per sample.
    float nextRandomFloat (juce::int64& seed) noexcept
    {
        seed = (juce::int64) ((((uint64_t) seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        const auto result = (float) (uint32_t) (int) (seed >> 16) * (1.0f / 4294967296.0f);
        // Integers close to 2^32 round up to exactly 1 as floats, so they are pulled back to keep
        // the result below 1.
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }

    // Each lattice point contributes a slope times the distance to it, and the quintic fade blends
    // the two. With gradients 0.8 and -0.4 at t = 0.5, lo is 0.4, hi is 0.2, fade is 0.5 and the
    // result is 0.3. On a lattice point the noise is 0.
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
    typedef float NoiseFloat4 __attribute__ ((vector_size (16)));

    // The same formula for one float or four lanes. It has to keep matching gradientNoise,
    // otherwise block and per-sample output drift apart.
    template <typename V>
    V noiseInCell (V t, float low, float high) noexcept
    {
        const V lo = low * t;
        const V hi = high * (t - 1.0f);
        const V fade = ((6.0f * t - 15.0f) * t + 10.0f) * t * t * t;
        return lo + fade * (hi - lo);
    }

    // gradientNoise with the lattice gradients of the last cell kept; positions are never negative, so
    // truncation is the floor there.
    struct NoiseCell
    {
        uint32_t lattice = 0;
        // Needed because lattice 0 is a real cell and cannot stand for an empty cache. The seed is
        // not part of the check, so one NoiseCell serves a single seed.
        bool known = false;
        float low = 0.0f, high = 0.0f;

        float noise (double position, uint32_t seed) noexcept
        {
            const auto cell = position < 4.0e18 ? (double) (int64_t) position : std::floor (position);
            const auto at = (uint32_t) (int64_t) cell;
            if (! known || at != lattice)
            {
                lattice = at;
                known = true;
                low = gradient (at, seed);
                high = gradient (at + 1u, seed);
            }
            return noiseInCell ((float) (position - cell), low, high);
        }
    };

    // One octave over a chunk whose positions (never decreasing) all lie in one lattice cell: the two
    // gradients once, the rest four samples at a time, each sum adding the octave as gradientNoise
    // would. False, with nothing added, when the chunk crosses a cell boundary.
    bool addNoiseWithinOneCell (const double* positions, float* sums, int count, double scale, uint32_t seed, float weight) noexcept
    {
        // Count must be at least 1. As the positions never decrease, comparing the cells of the
        // first and last one covers everything between.
        const auto firstX = positions[0] * scale;
        const auto lastX = positions[count - 1] * scale;
        if (! (firstX >= 0.0 && lastX < 4.0e18))
            return false;
        const auto cell = (double) (int64_t) firstX;
        if ((double) (int64_t) lastX != cell)
            return false;

        const auto lattice = (uint32_t) (int64_t) cell;
        const auto low = gradient (lattice, seed);
        const auto high = gradient (lattice + 1u, seed);
        // Two doubles at a time: the compiler leaves this loop scalar at -O2.
        typedef double NoiseDouble2 __attribute__ ((vector_size (16)));
        typedef float NoiseFloat2 __attribute__ ((vector_size (8)));
        // Bounds the chunk: count may not exceed maximumBlockSamples.
        alignas (16) float t[Modulator::maximumBlockSamples];
        int j = 0;
        for (; j + 2 <= count; j += 2)
        {
            NoiseDouble2 p;
            // Copying with memcpy allows any alignment, which matters because the caller may pass
            // a pointer into the middle of its arrays.
            std::memcpy (&p, positions + j, sizeof (p));
            const NoiseFloat2 v = __builtin_convertvector(p * scale - cell, NoiseFloat2);
            std::memcpy (t + j, &v, sizeof (v));
        }
        for (; j < count; ++j)
            t[j] = (float) (positions[j] * scale - cell);

        int i = 0;
        // With count 7 the vector loop handles samples 0 to 3 and the scalar loop below handles 4
        // to 6.
        for (; i + 4 <= count; i += 4)
        {
            NoiseFloat4 v, sum;
            std::memcpy (&v, t + i, sizeof (v));
            std::memcpy (&sum, sums + i, sizeof (sum));
            sum += noiseInCell (v, low, high) * weight;
            std::memcpy (sums + i, &sum, sizeof (sum));
        }
        for (; i < count; ++i)
            sums[i] += noiseInCell (t[i], low, high) * weight;
        return true;
    }
} // namespace

Modulator::Modulator (const juce::NormalisableRange<float>& parameterRange)
    : start (parameterRange.start), width (parameterRange.end - parameterRange.start), range (parameterRange)
{
}

// The oscillator's shape and frequency are set later, at the next LFO evaluation, when the rate is
// known. Stamp 0 differs from the engine's first stamp of 1, so the cached rate does not pass for
// a current one.
void Modulator::prepare (double sampleRate) noexcept
{
    oscillator.prepare (sampleRate);
    needsRebuild = true;
    rateStamp = 0;
}

void Modulator::applyPendingSettings (double sampleRate) noexcept
{
    // The comparison must come before the assignment below, which overwrites the old values.
    // Changes that do not need a rebuild leave the oscillator running, so editing the depth, for
    // instance, does not restart it.
    if (pendingSettings.waveform != settings.waveform || pendingSettings.sourceType != settings.sourceType
        || std::abs (pendingSettings.phase - settings.phase) > 0.001f)
        needsRebuild = true;

    settings = pendingSettings;
    settingsChanged = false;
    rateStamp = 0;

    // Without a sample rate the times cannot be turned into coefficients, so the old ones stay.
    if (sampleRate > 0.0)
    {
        attackCoefficient = onePoleCoefficient (settings.envAttackMs, (float) sampleRate);
        releaseCoefficient = onePoleCoefficient (settings.envReleaseMs, (float) sampleRate);
    }

    lfoActive = settings.isLfoActive();
    envelopeActive = settings.isEnvelopeActive();
    amplitude = depthAmplitude();
}

// The depth is a position on the parameter's own taper: a skewed range turns it into a smaller
// or larger share of the range width, as the control would show it.
float Modulator::depthAmplitude() const noexcept
{
    // A range of almost no width has nothing to modulate, and dividing by it would blow up.
    if (std::abs (width) < 0.0001f)
        return 0.0f;
    const auto depth = clampFinite (settings.lfoDepth, 0.0f, 1.0f);
    // If the taper maps 0.5 to 1000 on a range of 0 to 4000, a depth of 0.5 gives an amplitude of
    // 0.25.
    const auto a = (range.convertFrom0to1 (depth) - start) / width;
    return std::isfinite (a) ? a : 0.0f;
}

// The stored phase is a fraction of a cycle, so 0.25 becomes a quarter turn. Clearing the flag at
// the end keeps this from running again until the settings or the sample rate change.
void Modulator::rebuildOscillator (float rateHz, double sampleRate) noexcept
{
    oscillator.setShape (settings.waveform, settings.phase * twoPi);
    oscillator.prepare (sampleRate);
    oscillator.setFrequency (rateHz);
    needsRebuild = false;
}

// Waveform 5 uses the oscillator as its clock and so needs the frequency set. Waveforms 6 to 8 do
// without the oscillator, and every other index, negative ones included, is left to it.
float Modulator::lfoValue (float rateHz, double sampleRate) noexcept
{
    const auto fs = (float) sampleRate;
    switch (settings.waveform)
    {
        case 5:
            oscillator.setFrequency (rateHz);
            return sampleAndHold();
        case 6:
            return smoothRandom (rateHz, fs);
        case 7:
            return chaos (rateHz, fs);
        case 8:
            return noise (rateHz, fs);
        default:
            oscillator.setFrequency (rateHz);
            return oscillator.processSample();
    }
}

// Draws a new value in -1 to 1 when the clock rises from zero or below to above zero, and repeats
// it until the next such crossing.
float Modulator::sampleAndHold() noexcept
{
    const auto clock = oscillator.processSample();
    if (lastOscillatorValue <= 0.0f && clock > 0.0f)
        heldValue = 2.0f * random.nextFloat() - 1.0f;
    lastOscillatorValue = clock;
    return heldValue;
}

// Each sample has a chance of rate over sample rate to pick a new target, so 2 Hz yields two
// targets a second on average. The value then closes a fraction k of the gap; the cap at 1
// prevents overshoot.
float Modulator::smoothRandom (float rateHz, float sampleRate) noexcept
{
    if (random.nextFloat() < rateHz / sampleRate)
        randomTarget = 2.0f * random.nextFloat() - 1.0f;
    const auto k = std::min (1.0f, rateHz * 0.05f + 0.001f);
    randomValue += k * (randomTarget - randomValue);
    return randomValue;
}

// Steps the logistic map at random moments. An amount of 0 to 1 sets its factor between 3.57 and
// 4; with 0.5 the factor is 3.785, so a value of 0.5 becomes 0.94625 and the output 0.8925. The
// clamp keeps the map away from 0, where it would stick.
float Modulator::chaos (float rateHz, float sampleRate) noexcept
{
    if (random.nextFloat() < rateHz / sampleRate)
    {
        const auto q = juce::jlimit (0.001f, 0.999f, chaosValue);
        chaosValue = (3.57f + 0.43f * settings.chaosAmount) * q * (1.0f - q);
    }
    return 2.0f * chaosValue - 1.0f;
}

// Each octave doubles the frequency and halves the weight. Dividing by the total, 1.875 for four
// octaves, keeps the level independent of the octave count.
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

// What exceeds the threshold is stretched back to full scale: with a threshold of 0.2 an input of
// 0.6 becomes 0.5. A threshold of 1 or more skips the stretch, which would divide by zero or a
// negative number. Only the returned value is clamped; the stored envelope is not.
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
    // Kept up to date even with smoothing off, so that switching it on continues from the current
    // value instead of an old one.
    smoothedValue = value;
    return value;
}

void Modulator::updateRate (const TickContext& context) noexcept
{
    // Beyond half the sample rate an LFO means nothing, and an unbounded rate could stall the phase.
    rate = clampFinite (computeRate (settings, context.globals), 0.0f, (float) context.sampleRate * 0.5f);
    rateStamp = context.globalsStamp;
}

// The LFO is the first term, so there is nothing yet to multiply, divide or average it with.
// Subtracting from nothing leaves the negated value.
float Modulator::combineLfo (float value) const noexcept
{
    switch (settings.lfoCombineMode)
    {
        case subtract:
            return -value;
        case divide:
            return std::abs (value) < minimumTerm ? 0.0f : value;
        default:
            return value;
    }
}

// A term that is off is not advanced and keeps its state, and a pending rebuild waits until the
// LFO is on. The amplitude is applied before smoothing, so depth changes are smoothed too.
void Modulator::tick (const TickContext& context) noexcept
{
    float lfoTerm = 0.0f;
    if (lfoActive)
    {
        const auto lfoRate = currentRate (context);
        if (needsRebuild)
            rebuildOscillator (lfoRate, context.sampleRate);
        lfoTerm = smoothLfo (amplitude * lfoValue (lfoRate, context.sampleRate), context);
    }
    const auto w = envelopeActive ? envelopeValue (context.inputSample, context.playerSample) : 0.0f;
    writeOutputs (combine (lfoTerm, w));
}

// With an LFO term of 0.4 and an envelope of 0.5 at amount 1, add gives 0.9, subtract -0.1,
// multiply 0.2, divide 0.8 and average 0.45.
float Modulator::combine (float lfoTerm, float envelopeValue) const noexcept
{
    float acc = 0.0f;
    int terms = 0;

    if (lfoActive)
    {
        acc = combineLfo (lfoTerm);
        terms = 1;
    }

    if (envelopeActive)
    {
        const auto e = settings.envAmount * (settings.envInvert ? 1.0f - envelopeValue : envelopeValue);
        switch (settings.envCombineMode)
        {
            case subtract:
                acc -= e;
                break;
            case multiply:
                // Without an LFO the envelope stands alone; multiplying it into the initial 0
                // would erase it.
                acc = terms == 0 ? e : acc * e;
                break;
            case divide:
                // Too small a divisor leaves the LFO term as it is.
                if (std::abs (e) >= minimumTerm)
                    acc = terms == 0 ? e : acc / e;
                break;
            default:
                acc += e;
                break;
        }
        ++terms;
    }

    // Either term can ask for averaging, and the halving follows whatever the envelope's mode did:
    // an averaging LFO of 0.4 with a subtracted 0.5 gives -0.05.
    const bool averaged = (lfoActive && settings.lfoCombineMode == average) || (envelopeActive && settings.envCombineMode == average);
    if (terms > 1 && averaged)
        acc /= (float) terms;
    return acc;
}

// Block counterpart of lfoValue, except that its results already carry the amplitude; smoothing is
// still to be applied. The rate is fixed for the chunk, which must hold 1 to maximumBlockSamples
// samples. A null lfoTerms asks for the last value only, yet the state still advances by the full
// chunk.
float Modulator::lfoBlock (const TickContext& context, int numSamples, float* lfoTerms) noexcept
{
    const auto lfoRate = currentRate (context);
    if (needsRebuild)
        rebuildOscillator (lfoRate, context.sampleRate);

    const auto fs = (float) context.sampleRate;
    switch (settings.waveform)
    {
        case 5:
            oscillator.setFrequency (lfoRate);
            return sampleAndHoldBlock (numSamples, lfoTerms);
        case 6:
            return smoothRandomBlock (lfoRate, fs, numSamples, lfoTerms);
        case 7:
            return chaosBlock (lfoRate, fs, numSamples, lfoTerms);
        case 8:
            return noiseBlock (lfoRate, fs, numSamples, lfoTerms);
        default:
            oscillator.setFrequency (lfoRate);
            return oscillatorBlock (numSamples, lfoTerms);
    }
}

float Modulator::oscillatorBlock (int numSamples, float* lfoTerms) noexcept
{
    // When only the last value matters, the phase still moves through the chunk but the shape is
    // evaluated once.
    if (lfoTerms == nullptr)
        return amplitude * oscillator.shapeAt (oscillator.advanceBlock (nullptr, numSamples));

    alignas (16) float x[maximumBlockSamples];
    oscillator.advanceBlock (x, numSamples);
    oscillator.shapeBlock (x, lfoTerms, numSamples, amplitude);
    return lfoTerms[numSamples - 1];
}

float Modulator::sampleAndHoldBlock (int numSamples, float* lfoTerms) noexcept
{
    alignas (16) float x[maximumBlockSamples];
    alignas (16) int32_t positive[maximumBlockSamples];
    oscillator.advanceBlock (x, numSamples);
    oscillator.clockIsPositive (x, positive, numSamples);

    // The loop draws from a local copy of the seed. It must be written back afterwards, or the
    // next chunk would repeat the same values.
    auto seed = random.getSeed();
    auto wasPositive = lastOscillatorValue > 0.0f;
    auto held = heldValue;
    for (int i = 0; i < numSamples; ++i)
    {
        const bool isPositive = positive[i] != 0;
        if (! wasPositive && isPositive)
            held = 2.0f * nextRandomFloat (seed) - 1.0f;
        wasPositive = isPositive;
        if (lfoTerms != nullptr)
            lfoTerms[i] = amplitude * held;
    }
    random.setSeed (seed);
    // Stores the clock's value at the last sample, unscaled, so that a crossing between this chunk
    // and the next sample or chunk is still detected.
    oscillator.shapeBlock (x + numSamples - 1, &lastOscillatorValue, 1, 1.0f);
    heldValue = held;
    return amplitude * held;
}

// Draws in the order smoothRandom does: one number per sample, and a second only when a new target
// is due. Changing that order would shift the whole random sequence between the two paths.
float Modulator::smoothRandomBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept
{
    const auto chance = rateHz / sampleRate;
    const auto k = std::min (1.0f, rateHz * 0.05f + 0.001f);
    auto seed = random.getSeed();
    auto target = randomTarget;
    auto value = randomValue;
    for (int i = 0; i < numSamples; ++i)
    {
        if (nextRandomFloat (seed) < chance)
            target = 2.0f * nextRandomFloat (seed) - 1.0f;
        value += k * (target - value);
        if (lfoTerms != nullptr)
            lfoTerms[i] = amplitude * value;
    }
    random.setSeed (seed);
    randomTarget = target;
    randomValue = value;
    return amplitude * value;
}

// Follows chaos sample by sample; the map factor can be taken out of the loop because the settings
// do not change within a chunk.
float Modulator::chaosBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept
{
    const auto chance = rateHz / sampleRate;
    const auto map = 3.57f + 0.43f * settings.chaosAmount;
    auto seed = random.getSeed();
    auto value = chaosValue;
    for (int i = 0; i < numSamples; ++i)
    {
        if (nextRandomFloat (seed) < chance)
        {
            const auto q = juce::jlimit (0.001f, 0.999f, value);
            value = map * q * (1.0f - q);
        }
        if (lfoTerms != nullptr)
            lfoTerms[i] = amplitude * (2.0f * value - 1.0f);
    }
    random.setSeed (seed);
    chaosValue = value;
    return amplitude * (2.0f * value - 1.0f);
}

// Octave by octave over the block, so that each octave's two lattice gradients are hashed once per
// cell rather than once per sample; the sums build up in the per-sample order of octaves.
float Modulator::noiseBlock (float rateHz, float sampleRate, int numSamples, float* lfoTerms) noexcept
{
    const auto step = (double) (rateHz / sampleRate);
    // Without an output array only the last sample's noise is computed.
    const int first = lfoTerms != nullptr ? 0 : numSamples - 1;
    double positions[maximumBlockSamples];
    for (int i = 0; i < numSamples; ++i)
    {
        // Added step by step, not as numSamples * step, so that rounding matches that of single
        // ticks.
        perlinPosition += step;
        positions[i] = perlinPosition;
    }

    const auto octaves = octaveCount (settings.perlinOctaves);
    const auto seed = (uint32_t) noiseSeed (settings.perlinOffset);
    float sums[maximumBlockSamples] {};
    double scale = 1.0;
    float weight = 1.0f, total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
        // Each octave scales the positions differently and so lies in other cells; it starts with
        // an empty cache.
        NoiseCell cell;
        if (! addNoiseWithinOneCell (positions + first, sums + first, numSamples - first, scale, seed, weight))
            for (int i = first; i < numSamples; ++i)
                sums[i] += cell.noise (positions[i] * scale, seed) * weight;
        total += weight;
        weight *= 0.5f;
        scale *= 2.0;
    }

    if (lfoTerms == nullptr)
        return amplitude * (sums[numSamples - 1] / total);
    for (int i = 0; i < numSamples; ++i)
        lfoTerms[i] = amplitude * (sums[i] / total);
    return lfoTerms[numSamples - 1];
}

// Shares its cached length and coefficient with smoothLfo. A real coefficient is never negative,
// so -1 tells the caller that no smoothing applies; the negated test sends a NaN time there as
// well.
float Modulator::smoothingFor (const TickContext& context) noexcept
{
    const auto timeMs = context.globals.smoothingMs * settings.smoothing;
    if (! (timeMs > 0.1f))
        return -1.0f;
    const auto n = (float) context.sampleRate * timeMs / 1000.0f;
    if (n != smoothingSamples)
    {
        smoothingSamples = n;
        smoothingCoefficient = std::exp (-1.0f / n);
    }
    return smoothingCoefficient;
}

// Closes a chunk with the LFO value already smoothed and the follower's final state. The envelope
// is stored unclamped, as in envelopeValue, and clamped only for the combination; when the term is
// off, the old state is kept.
void Modulator::finishBlock (float smoothedLfo, float followedEnvelope) noexcept
{
    smoothedValue = smoothedLfo;
    if (envelopeActive)
        envelope = followedEnvelope;
    writeOutputs (combine (smoothedLfo, clampFinite (followedEnvelope, 0.0f, 1.0f)));
}

// Gathers everything besides the samples that the follower's result depends on, including its
// current state, so equal keys over the same samples give equal results.
Modulator::FollowerKey Modulator::followerKey() const noexcept
{
    return { settings.envSource == 1 ? 1 : 0, attackCoefficient, releaseCoefficient, settings.envThreshold, envelope };
}

// Repeats the arithmetic of envelopeValue over a chunk without touching the record. It returns the
// unclamped state for finishBlock to store; with no samples that is the key's own state.
float Modulator::follow (const FollowerKey& key, const float* samples, int numSamples) noexcept
{
    auto state = key.state;
    const auto threshold = key.threshold;
    for (int i = 0; i < numSamples; ++i)
    {
        auto s = std::abs (samples[i]);
        if (s < threshold)
            s = 0.0f;
        else if (threshold < 1.0f)
            s = (s - threshold) / (1.0f - threshold);
        const auto c = s > state ? key.attack : key.release;
        state = (1.0f - c) * s + c * state;
    }
    return state;
}

void Modulator::writeOutputs (float modulation) noexcept
{
    // Out-of-range settings handed in directly must not reach an effect as NaN or infinity.
    auto scaled = width * modulation;
    // Testing the product covers both numbers, since a NaN or infinite modulation makes it
    // non-finite whatever the width.
    if (! std::isfinite (scaled))
        modulation = scaled = 0.0f;
    // The two relaxed stores are independent, so a reader must not assume that both values belong
    // to the same sample.
    normalisedModulation.store (modulation, std::memory_order_relaxed);
    offset.store (scaled, std::memory_order_relaxed);
}

void Modulator::clearOutputs() noexcept
{
    normalisedModulation.store (0.0f, std::memory_order_relaxed);
    offset.store (0.0f, std::memory_order_relaxed);
}

void Modulator::reset() noexcept
{
    oscillator.reset();
    heldValue = 0.0f;
    // Starting below zero makes the first positive clock value count as a crossing, so sample and
    // hold draws a fresh value at once.
    lastOscillatorValue = -1.0f;
    envelope = 0.0f;
    randomValue = 0.0f;
    // The middle of the map's range, which gives an output of 0 until the first step.
    chaosValue = 0.5f;
    perlinPosition = 0.0;
    smoothedValue = 0.0f;
    clearOutputs();
}
} // namespace zu::modulation
