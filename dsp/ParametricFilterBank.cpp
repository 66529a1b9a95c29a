/*
 * Holds the coefficients and states of the band sections and filters audio in place, one band per
 * call. updateBand decides whether a redesign is needed before processBand runs; neither checks
 * the index, so callers must keep it from 0 to maxBands - 1.
 */
#include "dsp/ParametricFilterBank.h"

namespace zu::dsp
{
namespace
{
    bool sameSettings (const ParametricBandSettings& a, const ParametricBandSettings& b) noexcept
    {
        // The comparison is exact, so the smallest change counts, and a NaN, never equal to
        // itself, forces a redesign each time.
        return a.type == b.type && a.frequency == b.frequency && a.bandGain == b.bandGain && a.bandQ == b.bandQ
               && a.globalGain == b.globalGain && a.globalQ == b.globalQ;
    }
} // namespace

void ParametricFilterBank::prepare (double newSampleRate, const std::array<ParametricBandSettings, maxBands>& settings) noexcept
{
    sampleRate = newSampleRate;
    reset();
    // Forced, since a new sample rate changes the coefficients even when the settings are equal.
    for (int i = 0; i < maxBands; ++i)
        updateBand (i, settings[(size_t) i], true);
}

void ParametricFilterBank::reset() noexcept
{
    for (auto& band : bands)
        for (auto& filter : band.filters)
            filter.reset();
}

void ParametricFilterBank::updateBand (int index, const ParametricBandSettings& settings, bool force) noexcept
{
    auto& band = bands[(size_t) index];
    if (! force && sameSettings (band.last, settings))
        return;

    band.last = settings;
    const auto c = designParametricBand (settings, sampleRate);
    // Only the coefficients are replaced; the filter states carry on through the change.
    for (auto& filter : band.filters)
        filter.c = c;
}

void ParametricFilterBank::processBand (int index, float* left, float* right, int numSamples) noexcept
{
    auto& band = bands[(size_t) index];
    if (right != nullptr)
        EqSection::processPair (band.filters[0], band.filters[1], left, right, numSamples);
    else
        band.filters[0].process (left, numSamples);
}
} // namespace zu::dsp
