#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zu::modulation
{
// The clock of the oscillator waveforms (sine, triangle, saw, ramp, square and the sample-and-hold
// clock). It keeps the timing of juce::dsp::Oscillator: the shape sees the phase minus pi, the phase
// advances after each sample and a new frequency glides in over 50 ms. The shapes are evaluated
// in place, with no lookup table and no call through a function object; the per-sample members
// are inline because every active modulator calls them once per sample.
class LfoOscillator
{
public:
    // Sample rate, phase back to 0 and the glide snapped to its target.
    void prepare (double sampleRate) noexcept;

    // Phase back to 0 and the glide snapped to its target, at the sample rate in force.
    void reset() noexcept;

    // Waveforms outside 0..5 take the sine shape; the phase offset is in radians.
    void setShape (int waveform, float phaseOffsetRadians) noexcept;

    void setFrequency (float hz) noexcept
    {
        frequency.setTargetValue (hz);
        if (! frequency.isSmoothing())
            increment = frequency.getCurrentValue() * radiansPerHz;
    }

    float processSample() noexcept { return shapeAt (advance()); }

    // Steps the phase by one sample and returns the shape's argument for the sample just passed.
    float advance() noexcept
    {
        if (frequency.isSmoothing())
            increment = frequency.getNextValue() * radiansPerHz;
        const auto last = phase;
        auto next = last + increment;
        if (next >= twoPi)
            next -= twoPi;
        // Only a frequency beyond the sample rate gets here; the phase must stay finite and in range.
        if (! (next < twoPi))
            next = wrapToCycle (next);
        phase = next;
        return last - pi;
    }

    float shapeAt (float x) const noexcept { return evaluate (waveform, x, phaseOffset); }

    // numSamples steps of advance(); each sample's shape argument goes to x when it is not null.
    // Returns the last one. Once the glide has ended the increment is fixed, and the phase runs in
    // stretches that are computed at once with the same float results as the additions one by one.
    float advanceBlock (float* x, int numSamples) noexcept
    {
        float last = 0.0f;
        int i = 0;
        for (; i < numSamples && frequency.isSmoothing(); ++i)
        {
            last = advance();
            if (x != nullptr)
                x[i] = last;
        }
        if (i == numSamples)
            return last;

        // At most half the sample rate, so one subtraction keeps a finite phase in its cycle.
        if (! (increment >= 0.0f && increment <= pi))
        {
            for (; i < numSamples; ++i)
            {
                last = advance();
                if (x != nullptr)
                    x[i] = last;
            }
            return last;
        }

        while (i < numSamples)
        {
            const auto run = advanceExactly (x != nullptr ? x + i : nullptr, numSamples - i, last);
            if (run == 0)
            {
                last = advance();
                if (x != nullptr)
                    x[i] = last;
                ++i;
            }
            i += run;
        }
        return last;
    }

    // out[i] = scale x shapeAt (x[i]), the shape chosen once for the block. x and out may be the
    // same array.
    void shapeBlock (const float* x, float* out, int numSamples, float scale) const noexcept;

    // positive[i] = -1 where the sine shape at x[i] is above zero, else 0, for the sample-and-hold
    // clock.
    void clockIsPositive (const float* x, int32_t* positive, int numSamples) const noexcept;

    // The shape of a waveform at x (the phase minus pi) with the phase offset added.
    static float evaluate (int waveform, float x, float phaseOffsetRadians) noexcept
    {
        const auto y = x + phaseOffsetRadians;
        switch (waveform)
        {
            case 1:
                return triangle (y);
            case 2:
                return 1.0f - wrapToCycle (y) / pi;
            case 3:
                return wrapToCycle (y) / pi - 1.0f;
            case 4:
                return sine (y) >= 0.0f ? 1.0f : -1.0f;
            default:
                return sine (y);
        }
    }

    // y reduced to 0..2pi, as the remainder by 2pi made non-negative.
    static float wrapToCycle (float y) noexcept
    {
        const auto r = y - twoPi * std::floor (y / twoPi);
        return r < twoPi ? r : 0.0f;
    }

    // sin(y) by an odd polynomial after folding into 0..pi/2, within 2e-7 of std::sin and several
    // times cheaper. The powers are grouped to keep the chain of dependent operations short.
    static float sine (float y) noexcept
    {
        // The oscillator hands in -pi..3pi; anything else takes the slower general reduction.
        if (y >= pi)
            y -= twoPi;
        if (! (y >= -pi && y <= pi))
            y = wrapToCycle (y + pi) - pi;

        const auto a = std::abs (y);
        return std::copysign (foldedSine (std::min (a, pi - a)), y);
    }

    // sin(x) for x in 0..pi/2, for a float or a compiler vector of floats.
    template <typename V>
    [[gnu::always_inline]] static V foldedSine (V x) noexcept
    {
        const V x2 = x * x;
        const V x4 = x2 * x2;
        const V x8 = x4 * x4;
        const V low = 1.0f - x2 * (1.0f / 6.0f);
        const V mid = 1.0f / 120.0f - x2 * (1.0f / 5040.0f);
        const V high = 1.0f / 362880.0f - x2 * (1.0f / 39916800.0f);
        return x * (low + x4 * mid + x8 * high);
    }

    // asin(sin(y)) x 2/pi: a triangle peaking at y = pi/2.
    static float triangle (float y) noexcept
    {
        return 1.0f - std::abs (wrapToCycle (y + halfPi) - pi) * (2.0f / pi);
    }

private:
    // Up to maxSamples steps while the phase stays in one binade below the wrap, where each float
    // addition adds the same multiple of the binade's unit; 0 when the next step leaves it or
    // rounds a tie. Writes their shape arguments to x when it is not null, the last one to last.
    int advanceExactly (float* x, int maxSamples, float& last) noexcept;

    static constexpr float pi = juce::MathConstants<float>::pi;
    static constexpr float twoPi = juce::MathConstants<float>::twoPi;
    static constexpr float halfPi = juce::MathConstants<float>::halfPi;

    float sampleRate = 48000.0f;
    float radiansPerHz = twoPi / 48000.0f;
    juce::SmoothedValue<float> frequency { 440.0f };
    float phase = 0.0f;
    float increment = 0.0f;
    int waveform = 0;
    float phaseOffset = 0.0f;
};
} // namespace zu::modulation
