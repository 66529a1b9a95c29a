#pragma once

#include "dsp/EqSection.h"

#include <array>

namespace zu::dsp
{
// The parametric EQ's 32 bands as plain DSP: two sections per band (left, right), remade on the
// audio thread only when a band's settings change, with no allocation.
class ParametricFilterBank
{
public:
    static constexpr int maxBands = 32;

    // Resets every band and builds it from the settings given (one per band).
    void prepare (double sampleRate, const std::array<ParametricBandSettings, maxBands>& settings) noexcept;
    void reset() noexcept;

    // Remakes the band's sections when forced or when the settings differ from the last ones.
    void updateBand (int index, const ParametricBandSettings& settings, bool force) noexcept;

    void processBand (int index, float* left, float* right, int numSamples) noexcept;

private:
    struct Band
    {
        ParametricBandSettings last;
        std::array<EqSection, 2> filters;
    };

    std::array<Band, maxBands> bands {};
    double sampleRate = 44100.0;
};
} // namespace zu::dsp
