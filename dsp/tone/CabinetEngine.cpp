#include "dsp/tone/CabinetEngine.h"
#include "dsp/FilterDesignLimits.h"
#include "dsp/SignalGuards.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace zu::dsp::tone
{
namespace
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    // One section of the cascade: its design, its state per channel, and whether the state is
    // snapped to zero after the block.
    struct CabinetSectionRef
    {
        const BiquadCoefficients* design;
        BiquadState* states[2];
        bool snap;
    };

    // Sections in series in one loop over the samples, both channels side by side, so that their
    // recursions overlap; each section's steps stay those of running it alone. The states live in
    // locals for the loop, as they could otherwise alias the samples.
    template <int count, int numChannels>
    void runCabinetChain (float* const* samples, int numSamples, const CabinetSectionRef* refs) noexcept
    {
        BiquadCoefficients c[(size_t) count];
        BiquadState state[(size_t) numChannels][(size_t) count];
        for (int k = 0; k < count; ++k)
        {
            c[k] = *refs[k].design;
            for (int ch = 0; ch < numChannels; ++ch)
                state[ch][k] = *refs[k].states[ch];
        }
        for (int i = 0; i < numSamples; ++i)
        {
            float x[(size_t) numChannels];
#pragma GCC unroll 2
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] = samples[ch][i];
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
#pragma GCC unroll 2
                for (int ch = 0; ch < numChannels; ++ch)
                    x[ch] = state[ch][k].process (x[ch], c[k]);
#pragma GCC unroll 2
            for (int ch = 0; ch < numChannels; ++ch)
                samples[ch][i] = x[ch];
        }
        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& stored = *refs[k].states[ch];
                stored = state[ch][k];
                if (refs[k].snap)
                    stored.snap();
            }
    }

    template <int numChannels>
    void runCabinetSections (float* const* samples, int numSamples, const CabinetSectionRef* refs, int count) noexcept
    {
        // Two sections per pass: longer chains no longer fit the registers.
        int done = 0;
        for (; done + 2 <= count; done += 2)
            runCabinetChain<2, numChannels> (samples, numSamples, refs + done);
        if (done < count)
            runCabinetChain<1, numChannels> (samples, numSamples, refs + done);
    }
} // namespace

float CabinetEngine::decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

void CabinetEngine::prepare (double rate) noexcept
{
    sampleRate = rate;
    designed.fill (false);
    reset();
}

void CabinetEngine::reset() noexcept
{
    for (auto& channel : channels)
        channel = {};
}

bool CabinetEngine::designChanged (size_t index, Section section) noexcept
{
    if (sampleRate <= 0.0)
        return false;
    const auto& old = designedFor[index];
    if (designed[index] && old.frequency == section.frequency && old.gain == section.gain && old.q == section.q)
        return false;
    designedFor[index] = section;
    designed[index] = true;
    return true;
}

void CabinetEngine::setHighPass (float frequency, float q) noexcept
{
    if (designChanged (highPassIndex, { frequency, 0.0f, q }))
        designs[highPassIndex] = BiquadCoefficients::fromArray (Designs::makeHighPass (sampleRate, belowNyquist (frequency, sampleRate), q));
}

void CabinetEngine::setLowShelf (Section s) noexcept
{
    if (designChanged (lowShelfIndex, s))
        designs[lowShelfIndex] =
            BiquadCoefficients::fromArray (Designs::makeLowShelf (sampleRate, belowNyquist (s.frequency, sampleRate), s.q, decibelsToGain (s.gain)));
}

void CabinetEngine::setPeak (int index, Section s) noexcept
{
    if (index < 0 || index >= numPeaks)
        return;
    const auto slot = firstPeakIndex + (size_t) index;
    if (designChanged (slot, s))
        designs[slot] =
            BiquadCoefficients::fromArray (Designs::makePeakFilter (sampleRate, belowNyquist (s.frequency, sampleRate), s.q, decibelsToGain (s.gain)));
}

void CabinetEngine::setHighShelf (Section s) noexcept
{
    if (designChanged (highShelfIndex, s))
        designs[highShelfIndex] =
            BiquadCoefficients::fromArray (Designs::makeHighShelf (sampleRate, belowNyquist (s.frequency, sampleRate), s.q, decibelsToGain (s.gain)));
}

void CabinetEngine::setLowPass (float frequency, float q) noexcept
{
    if (designChanged (lowPassIndex, { frequency, 0.0f, q }))
        designs[lowPassIndex] = BiquadCoefficients::fromArray (Designs::makeLowPass (sampleRate, belowNyquist (frequency, sampleRate), q));
}

template <int numChannels>
void CabinetEngine::run (float* const* samples, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        SignalGuards::scrubNonFinite (samples[ch], numSamples);

    auto& l = channels[0];
    auto& r = channels[1];
    highPassCount = std::clamp (highPassCount, 1, maximumCascade);
    lowPassCount = std::clamp (lowPassCount, 1, maximumCascade);

    std::array<CabinetSectionRef, 2 * maximumCascade + numPeaks + 2> refs;
    int count = 0;
    auto add = [&] (const BiquadCoefficients& c, BiquadState& left, BiquadState& right, bool snap)
    { refs[(size_t) count++] = { &c, { &left, &right }, snap }; };

    for (size_t s = 0; s < (size_t) highPassCount; ++s)
        add (designs[highPassIndex], l.highPass[s], r.highPass[s], true);
    add (designs[lowShelfIndex], l.lowShelf, r.lowShelf, false);
    for (size_t p = 0; p < (size_t) numPeaks; ++p)
        add (designs[firstPeakIndex + p], l.peaks[p], r.peaks[p], true);
    add (designs[highShelfIndex], l.highShelf, r.highShelf, false);
    for (size_t s = 0; s < (size_t) lowPassCount; ++s)
        add (designs[lowPassIndex], l.lowPass[s], r.lowPass[s], true);
    runCabinetSections<numChannels> (samples, numSamples, refs.data(), count);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (samples[ch], gain, numSamples);
}

void CabinetEngine::processStereo (float* left, float* right, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept
{
    float* const samples[2] = { left, right };
    run<2> (samples, numSamples, highPassCount, lowPassCount, gain);
}

void CabinetEngine::processMono (float* samples, int numSamples, int highPassCount, int lowPassCount, float gain) noexcept
{
    float* const channelsOut[1] = { samples };
    run<1> (channelsOut, numSamples, highPassCount, lowPassCount, gain);
}
} // namespace zu::dsp::tone
