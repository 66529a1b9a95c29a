#include "dsp/GraphicEqFilterBank.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
namespace
{
    struct SectionState
    {
        float x1, x2, y1, y2;

        float step (const EqCoefficients& c, float x) noexcept
        {
            const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    SectionState load (const GraphicEqFilterBank::Section& s) noexcept
    {
        return { s.x1, s.x2, s.y1, s.y2 };
    }

    // Non-finite input would otherwise stay in the state for good.
    void store (GraphicEqFilterBank::Section& s, const SectionState& state) noexcept
    {
        const bool finite = std::isfinite (state.x1 + state.x2 + state.y1 + state.y2);
        s.x1 = finite ? state.x1 : 0.0f;
        s.x2 = finite ? state.x2 : 0.0f;
        s.y1 = finite ? state.y1 : 0.0f;
        s.y2 = finite ? state.y2 : 0.0f;
    }

    void runSection (GraphicEqFilterBank::Section& s, float* samples, int numSamples) noexcept
    {
        const auto c = s.c;
        auto state = load (s);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = state.step (c, samples[i]);
        store (s, state);
    }

    // Both channels in one loop: their two recursions run side by side.
    void runSectionPair (GraphicEqFilterBank::Section& left, GraphicEqFilterBank::Section& right, float* l, float* r, int numSamples) noexcept
    {
        const auto c = left.c;
        auto a = load (left), b = load (right);
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = a.step (c, l[i]);
            r[i] = b.step (c, r[i]);
        }
        store (left, a);
        store (right, b);
    }
} // namespace

bool GraphicEqFilterBank::isUsable (float frequency, double rate) noexcept
{
    return frequency > 0.0f && (double) frequency < highestUsableShare * rate;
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
            s.x1 = s.x2 = s.y1 = s.y2 = 0.0f;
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
        runSectionPair (sections[0][(size_t) i], sections[1][(size_t) i], left, right, numSamples);
}

void GraphicEqFilterBank::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numBands; ++i)
        runSection (sections[0][(size_t) i], samples, numSamples);
}
} // namespace zu::dsp
