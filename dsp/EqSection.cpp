/*
 * Turns a parametric band's settings into one normalised filter section and measures such a
 * section's gain. Settings are first limited by ParametricBandDesign::from, then handed to the
 * JUCE formula for the band type, and fromJuce scales the result so that a0 is 1. Everything is
 * passed by value and no state is kept, so a design depends only on its arguments.
 */
#include "dsp/EqSection.h"
#include "dsp/FilterDesignLimits.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <complex>

namespace zu::dsp
{
// The six values arrive as b0, b1, b2, a0, a1, a2; a0 must not be zero, and it is dropped once the
// others are divided by it.
EqCoefficients EqCoefficients::fromJuce (const std::array<float, 6>& c) noexcept
{
    const auto norm = 1.0f / c[3];
    return { c[0] * norm, c[1] * norm, c[2] * norm, c[4] * norm, c[5] * norm };
}

// First-order order is b0, b1, a0, a1. Zero b2 and a2 let the result run through the same
// second-order step.
EqCoefficients EqCoefficients::fromJuce (const std::array<float, 4>& c) noexcept
{
    const auto norm = 1.0f / c[2];
    return { c[0] * norm, c[1] * norm, 0.0f, c[3] * norm, 0.0f };
}

double EqCoefficients::magnitudeAt (double frequency, double sampleRate) const noexcept
{
    // One sample of delay on the unit circle: a quarter of the sample rate gives -j, so both
    // polynomials can be evaluated by Horner's rule.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const auto numerator = (double) b0 + z * ((double) b1 + z * (double) b2);
    const auto denominator = 1.0 + z * ((double) a1 + z * (double) a2);
    return std::abs (numerator / denominator);
}

ParametricBandDesign ParametricBandDesign::from (const ParametricBandSettings& s, double sampleRate) noexcept
{
    // At 48 kHz the upper limit is 0.49 * 48000 = 23520 Hz.
    const auto frequency = s.frequency < 20.0f ? 20.0f : belowNyquist (s.frequency, sampleRate);
    const auto q = juce::jlimit (0.1f, 18.0f, s.bandQ * s.globalQ);
    // The band gain scales the global gain: 0.5 * 24 gives 12 dB, a factor of about 3.98.
    const auto gainDb = std::max (juce::jlimit (-48.0f, 48.0f, s.bandGain * s.globalGain), -96.0f);
    const auto factor = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    return { frequency, q, gainDb, std::max (factor, 0.00001f) };
}

EqCoefficients designParametricBand (const ParametricBandSettings& settings, double rate) noexcept
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    const auto d = ParametricBandDesign::from (settings, rate);
    const auto f = d.frequency, q = d.q, g = d.gainFactor;

    switch ((EqBandType) settings.type)
    {
        case EqBandType::highPass:
            return EqCoefficients::fromJuce (Design::makeHighPass (rate, f, q));
        case EqBandType::highPass6:
            return EqCoefficients::fromJuce (Design::makeFirstOrderHighPass (rate, f));
        case EqBandType::lowShelf:
            return EqCoefficients::fromJuce (Design::makeLowShelf (rate, f, q, g));
        case EqBandType::bandPass:
            return EqCoefficients::fromJuce (Design::makeBandPass (rate, f, q));
        case EqBandType::allPass6:
            return EqCoefficients::fromJuce (Design::makeFirstOrderAllPass (rate, f));
        case EqBandType::notch:
            return EqCoefficients::fromJuce (Design::makeNotch (rate, f, q));
        // A peak within 0.01 dB of flat leaves the switch and becomes the all-pass below.
        case EqBandType::peak:
            if (std::abs (d.gainDb) >= 0.01f)
                return EqCoefficients::fromJuce (Design::makePeakFilter (rate, f, q, g));
            break;
        case EqBandType::highShelf:
            return EqCoefficients::fromJuce (Design::makeHighShelf (rate, f, q, g));
        case EqBandType::lowPass6:
            return EqCoefficients::fromJuce (Design::makeFirstOrderLowPass (rate, f));
        case EqBandType::lowPass:
            return EqCoefficients::fromJuce (Design::makeLowPass (rate, f, q));
        case EqBandType::off:
        case EqBandType::allPass:
        default:
            break;
    }
    // Off, all-pass, near-flat peaks and unknown types all end here: the magnitude stays flat but
    // the phase still turns around f.
    return EqCoefficients::fromJuce (Design::makeAllPass (rate, f, q));
}
} // namespace zu::dsp
