#include "dsp/tone/SaturatorEngine.h"
#include "dsp/SignalGuards.h"

#include <algorithm>

namespace zu::dsp::tone
{
namespace
{
    using Oversampler = juce::dsp::Oversampling<float>;

    std::unique_ptr<Oversampler> makeOversampler (int exponent)
    {
        return std::make_unique<Oversampler> (2, (size_t) exponent, Oversampler::filterHalfBandPolyphaseIIR, true, false);
    }

    BiquadCoefficientsOf<double> highPass20Hz (double rate) noexcept
    {
        return BiquadCoefficientsOf<double>::fromArray (juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, 20.0));
    }

    // One band's samples through asymmetry, clipper and curve, mixed with the same samples as dry.
    // The switches are hoisted out of the loop so the per-sample work stays branch-light.
    template <bool adaa, bool useClip, bool useCurve>
    void shapeSamples (float* samples, int numSamples, const SaturatorEngine::Band& band, float saturationMix, float waveshaperMix, BiquadStateOf<double>& highPass, const BiquadCoefficientsOf<double>& coefficients, float& lastClipInput, WaveshaperCurve::AdaaState& curveState, const WaveshaperCurve::Shape& shape) noexcept
    {
        const auto clipGain = band.makeup * saturationMix;
        const auto g = band.drive, k = band.knee, a = band.asymmetry, wet = band.wet, dry = band.dry;
        auto p = lastClipInput;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto v = SaturatorEngine::applyAsymmetry (x, a);
            float processed = 0.0f;

            if constexpr (useClip)
            {
                const auto y = highPass.process (v, coefficients) * g;
                if constexpr (adaa)
                    processed += SaturatorEngine::clipAdaa (p, y, k) * clipGain;
                else
                    processed += SaturatorEngine::clip (y, k) * clipGain;
                p = y;
            }
            else
            {
                highPass.process (v, coefficients);
            }

            if constexpr (useCurve)
            {
                if constexpr (adaa)
                    processed += shape.processAdaa (v * g, curveState) * waveshaperMix;
                else
                    processed += shape.lookup (v * g) * waveshaperMix;
            }

            samples[i] = wet * processed + dry * x;
        }

        lastClipInput = p;
        highPass.snap();
    }

    using ShapeFunction = decltype (&shapeSamples<true, true, true>);

    const std::array<ShapeFunction, 8> shapeFunctions { {
        shapeSamples<false, false, false>,
        shapeSamples<false, false, true>,
        shapeSamples<false, true, false>,
        shapeSamples<false, true, true>,
        shapeSamples<true, false, false>,
        shapeSamples<true, false, true>,
        shapeSamples<true, true, false>,
        shapeSamples<true, true, true>,
    } };
} // namespace

SaturatorEngine::SaturatorEngine()
{
    crossovers[0].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    crossovers[1].setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    crossovers[2].setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    crossovers[3].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    latencyForExponent (0);
}

int SaturatorEngine::latencyForExponent (int n) noexcept
{
    // Asked once from the first constructor (message thread); later calls only read the table.
    static const auto table = []
    {
        std::array<int, maximumExponent + 1> latencies {};
        for (int e = 1; e <= maximumExponent; ++e)
            latencies[(size_t) e] = (int) makeOversampler (e)->getLatencyInSamples();
        return latencies;
    }();
    return table[(size_t) std::clamp (n, 0, maximumExponent)];
}

void SaturatorEngine::prepare (double rate, int maximumBlockSize, int newExponent)
{
    sampleRate = rate;
    maximumBlock = std::max (maximumBlockSize, 1);

    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maximumBlock, 2 };
    for (auto& filter : crossovers)
        filter.prepare (spec);

    for (int e = 0; e <= maximumExponent; ++e)
        highPassAtRate[(size_t) e] = highPass20Hz (rate * (double) (1 << e));

    for (int e = 1; e <= maximumExponent; ++e)
    {
        for (auto& oversampler : oversamplers[(size_t) e - 1])
        {
            oversampler = makeOversampler (e);
            oversampler->initProcessing ((size_t) maximumBlock);
        }
    }

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, maximumBlock);

    setExponent (newExponent);
}

void SaturatorEngine::setExponent (int newExponent) noexcept
{
    exponent = std::clamp (newExponent, 0, maximumExponent);
    latency = std::min (latencyForExponent (exponent), alignmentSize - 1);
    for (auto& state : bandStates)
        for (auto& filter : state.highPass)
            filter.reset();
    for (auto& state : bandStates)
        state.monoHighPass.reset();
    reset();
}

void SaturatorEngine::setCrossovers (float lowMid, float midHigh) noexcept
{
    const auto limit = (float) (0.499 * sampleRate);
    lowMid = std::min (lowMid, limit);
    midHigh = std::min (midHigh, limit);
    crossovers[0].setCutoffFrequency (lowMid);
    crossovers[2].setCutoffFrequency (lowMid);
    crossovers[1].setCutoffFrequency (midHigh);
    crossovers[3].setCutoffFrequency (midHigh);
}

void SaturatorEngine::reset() noexcept
{
    for (auto& filter : crossovers)
        filter.reset();
    for (auto& filter : outputHighPass)
        filter.reset();
    if (exponent > 0)
        for (auto& oversampler : oversamplers[(size_t) exponent - 1])
            if (oversampler != nullptr)
                oversampler->reset();

    monoDelay.fill (0.0f);

    const auto zero = lastShape != nullptr ? lastShape->antiderivativeAt (0.0f) : 0.0;
    for (auto& state : bandStates)
    {
        state.lastClipInput = {};
        for (auto& curve : state.curve)
            curve = { 0.0f, zero };
    }
}

void SaturatorEngine::delayMono (float* samples, int numSamples) noexcept
{
    if (latency == 0)
        return;
    auto position = monoDelayPosition;
    for (int i = 0; i < numSamples; ++i)
    {
        monoDelay[(size_t) position] = samples[i];
        samples[i] = monoDelay[(size_t) ((position - latency) & (alignmentSize - 1))];
        position = (position + 1) & (alignmentSize - 1);
    }
    monoDelayPosition = position;
}

void SaturatorEngine::followShape (const WaveshaperCurve::Shape& shape) noexcept
{
    if (&shape == lastShape)
        return;
    // The stored integral belongs to the old curve; mixing the two would turn a tiny input step
    // into a huge difference quotient.
    for (auto& state : bandStates)
        for (auto& curve : state.curve)
            curve.lastAntiderivative = shape.antiderivativeAt (curve.lastInput);
    lastShape = &shape;
}

void SaturatorEngine::splitBands (const float* input, int channel, int numSamples) noexcept
{
    auto* low = bandBuffers[0].getWritePointer (channel);
    auto* mid = bandBuffers[1].getWritePointer (channel);
    auto* high = bandBuffers[2].getWritePointer (channel);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = SignalGuards::isNonFinite (input[i]) ? 0.0f : input[i];
        low[i] = crossovers[0].processSample (channel, x);
        high[i] = crossovers[1].processSample (channel, x);
        mid[i] = crossovers[3].processSample (channel, crossovers[2].processSample (channel, x));
    }
}

void SaturatorEngine::processBand (int band, int channel, float* samples, int numSamples, const Band& settings, const Settings& all, const WaveshaperCurve::Shape& shape, bool mono) noexcept
{
    auto& state = bandStates[(size_t) band];
    const auto index = (settings.adaa ? 4 : 0) + (all.saturationMix != 0.0f ? 2 : 0) + (all.waveshaperMix != 0.0f ? 1 : 0);
    auto& highPass = mono ? state.monoHighPass : state.highPass[(size_t) channel];
    const auto& coefficients = highPassAtRate[mono ? 0 : (size_t) exponent];
    shapeFunctions[(size_t) index](samples, numSamples, settings, all.saturationMix, all.waveshaperMix, highPass, coefficients, state.lastClipInput[(size_t) channel], state.curve[(size_t) channel], shape);
}

void SaturatorEngine::sumBands (float* output, int channel, int numSamples, bool limit) noexcept
{
    const auto* low = bandBuffers[0].getReadPointer (channel);
    const auto* mid = bandBuffers[1].getReadPointer (channel);
    const auto* high = bandBuffers[2].getReadPointer (channel);
    auto& highPass = outputHighPass[(size_t) channel];
    const auto& coefficients = highPassAtRate[0];
    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = highPass.process (low[i] + mid[i] + high[i], coefficients);
        output[i] = limit ? std::clamp (y, -1.0f, 1.0f) : y;
    }
    highPass.snap();
}

void SaturatorEngine::processStereo (float* left, float* right, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept
{
    numSamples = std::min (numSamples, maximumBlock);
    followShape (shape);
    splitBands (left, 0, numSamples);
    splitBands (right, 1, numSamples);
    for (auto& filter : crossovers)
        filter.snapToZero();

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[(size_t) b];
        juce::dsp::AudioBlock<float> block (bandBuffers[b]);
        block = block.getSubBlock (0, (size_t) numSamples);

        if (exponent == 0)
        {
            for (int ch = 0; ch < 2; ++ch)
                processBand (b, ch, block.getChannelPointer ((size_t) ch), numSamples, band, settings, shape, false);
            continue;
        }

        // Dry and processed band are mixed before the downsampler, so both take the same path and
        // the mix cannot comb-filter.
        auto& oversampler = *oversamplers[(size_t) exponent - 1][(size_t) b];
        auto up = oversampler.processSamplesUp (block);
        for (int ch = 0; ch < 2; ++ch)
            processBand (b, ch, up.getChannelPointer ((size_t) ch), (int) up.getNumSamples(), band, settings, shape, false);
        oversampler.processSamplesDown (block);
    }

    sumBands (left, 0, numSamples, false);
    sumBands (right, 1, numSamples, false);
}

void SaturatorEngine::processMono (float* samples, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept
{
    numSamples = std::min (numSamples, maximumBlock);
    followShape (shape);
    splitBands (samples, 0, numSamples);
    for (auto& filter : crossovers)
        filter.snapToZero();

    for (int b = 0; b < numBands; ++b)
        processBand (b, 0, bandBuffers[b].getWritePointer (0), numSamples, settings.bands[(size_t) b], settings, shape, true);

    sumBands (samples, 0, numSamples, true);
    delayMono (samples, numSamples);
}
} // namespace zu::dsp::tone
