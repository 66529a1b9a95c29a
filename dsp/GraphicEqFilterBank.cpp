#include "dsp/GraphicEqFilterBank.h"
#include "dsp/FilterDesignLimits.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{

bool GraphicEqFilterBank::isUsable (float frequency, double rate) noexcept
{
    return frequency > 0.0f && (double) frequency < highestDesignShare * rate;
}

EqCoefficients GraphicEqFilterBank::designBand (float frequency, float gainDb, float q, double rate) noexcept
{
    if (! isUsable (frequency, rate))
        return {};

    const auto w = 6.2831855f * frequency / (float) rate;
    const auto a = std::pow (10.0f, std::clamp (gainDb, -gainLimitDb, gainLimitDb) / 40.0f);
    const auto alpha = std::sin (w) / (2.0f * q);
    const auto d = 1.0f / (1.0f + alpha / a);
    const auto b1 = -2.0f * std::cos (w) * d;
    return { (1.0f + alpha * a) * d, b1, (1.0f - alpha * a) * d, b1, (1.0f - alpha / a) * d };
}

void GraphicEqFilterBank::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
    needsDesign = true;
}

void GraphicEqFilterBank::reset() noexcept
{
    for (auto& channel : sections)
        for (auto& s : channel)
            s.reset();
}

void GraphicEqFilterBank::update (const GraphicEqBands::BandSet& bands, bool bandsChanged, float strengthDb, float q) noexcept
{
    if (bands.resetGeneration != lastResetGeneration)
    {
        reset();
        lastResetGeneration = bands.resetGeneration;
    }

    if (! (bandsChanged || needsDesign || strengthDb != lastStrength || q != lastQ))
        return;

    numBands = std::clamp (bands.numBands, 0, maxBands);
    for (int i = 0; i < numBands; ++i)
    {
        const auto c = designBand (bands.frequencies[(size_t) i], strengthDb * bands.values[(size_t) i], q, sampleRate);
        sections[0][(size_t) i].c = c;
        sections[1][(size_t) i].c = c;
    }
    lastStrength = strengthDb;
    lastQ = q;
    needsDesign = false;
}

void GraphicEqFilterBank::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numBands; ++i)
        EqSection::processPair (sections[0][(size_t) i], sections[1][(size_t) i], left, right, numSamples);
}

void GraphicEqFilterBank::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numBands; ++i)
        sections[0][(size_t) i].process (samples, numSamples);
}
} // namespace zu::dsp
