#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace zu::dsp::tone
{
// A fourth-order Linkwitz-Riley low- or high-pass for two channels with the arithmetic of
// juce::dsp::LinkwitzRileyFilter, whose processSample is out of line: inline here, the band split
// costs no call per filter and sample.
template <bool isLowPass>
class LinkwitzRiley
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        update();
        reset();
    }

    void setCutoffFrequency (float newCutoff) noexcept
    {
        cutoff = newCutoff;
        update();
    }

    void reset() noexcept
    {
        for (auto* s : { &s1, &s2, &s3, &s4 })
            s->fill (0.0f);
    }

    void snapToZero() noexcept
    {
        for (auto* s : { &s1, &s2, &s3, &s4 })
            for (auto& element : *s)
                juce::dsp::util::snapToZero (element);
    }

    float processSample (size_t channel, float x) noexcept
    {
        const auto yH = (x - (R2 + g) * s1[channel] - s2[channel]) * h;
        const auto yB = g * yH + s1[channel];
        s1[channel] = g * yH + yB;
        const auto yL = g * yB + s2[channel];
        s2[channel] = g * yB + yL;

        const auto yH2 = ((isLowPass ? yL : yH) - (R2 + g) * s3[channel] - s4[channel]) * h;
        const auto yB2 = g * yH2 + s3[channel];
        s3[channel] = g * yH2 + yB2;
        const auto yL2 = g * yB2 + s4[channel];
        s4[channel] = g * yB2 + yL2;
        return isLowPass ? yL2 : yH2;
    }

private:
    // JUCE's mixed float and double expressions, so the coefficients match bit for bit.
    void update() noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::array<float, 2> s1 {}, s2 {}, s3 {}, s4 {};
    double sampleRate = 44100.0;
    float cutoff = 2000.0f;
};
} // namespace zu::dsp::tone
