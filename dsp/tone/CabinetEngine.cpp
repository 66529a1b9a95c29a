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

    // Runs one section over both channels in the same loop, so the two recursions overlap; the
    // states live in locals for the loop, as they could otherwise alias the samples.
    void runSection (float* const* samples, int numSamples, const BiquadCoefficients& c, BiquadState& left, BiquadState* right, bool snap) noexcept
    {
        if (right != nullptr)
        {
            auto l = left, r = *right;
            auto* a = samples[0];
            auto* b = samples[1];
            for (int i = 0; i < numSamples; ++i)
            {
                a[i] = l.process (a[i], c);
                b[i] = r.process (b[i], c);
            }
            left = l;
            *right = r;
        }
        else
        {
            left.processBlock (samples[0], numSamples, c);
        }

        if (snap)
        {
            left.snap();
            if (right != nullptr)
                right->snap();
        }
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

    auto runOne = [&] (const BiquadCoefficients& c, BiquadState& left, BiquadState& right, bool snap)
    { runSection (samples, numSamples, c, left, numChannels == 2 ? &right : nullptr, snap); };

    auto& l = channels[0];
    auto& r = channels[1];
    highPassCount = std::clamp (highPassCount, 1, maximumCascade);
    lowPassCount = std::clamp (lowPassCount, 1, maximumCascade);

    for (size_t s = 0; s < (size_t) highPassCount; ++s)
        runOne (designs[highPassIndex], l.highPass[s], r.highPass[s], true);
    runOne (designs[lowShelfIndex], l.lowShelf, r.lowShelf, false);
    for (size_t p = 0; p < (size_t) numPeaks; ++p)
        runOne (designs[firstPeakIndex + p], l.peaks[p], r.peaks[p], true);
    runOne (designs[highShelfIndex], l.highShelf, r.highShelf, false);
    for (size_t s = 0; s < (size_t) lowPassCount; ++s)
        runOne (designs[lowPassIndex], l.lowPass[s], r.lowPass[s], true);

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
