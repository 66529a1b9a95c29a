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

    // The memory one band keeps per channel, copied into locals for the length of a block.
    struct ChannelMemory
    {
        BiquadStateOf<double>* highPass;
        float* lastClipInput;
        WaveshaperCurve::AdaaState* curve;
    };

    // One band's samples through asymmetry, clipper and curve, mixed with the same samples as dry.
    // The switches are hoisted out of the loop and the channels run side by side, so the per-sample
    // work stays branch-light and the channels' recursions overlap.
    template <size_t numChannels, bool adaa, bool useClip, bool useCurve>
    void shapeSamples (float* const* samples, const ChannelMemory* memory, int numSamples, const SaturatorEngine::Band& band, float saturationMix, float waveshaperMix, const BiquadCoefficientsOf<double>& coefficients, const WaveshaperCurve::Shape& shape) noexcept
    {
        const auto clipGain = band.makeup * saturationMix;
        const auto g = band.drive, k = band.knee, wet = band.wet, dry = band.dry;
        const auto scales = SaturatorEngine::asymmetryScales (band.asymmetry);

        BiquadStateOf<double> highPass[numChannels];
        WaveshaperCurve::AdaaState curve[numChannels];
        float p[numChannels], rootP[numChannels];
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            highPass[ch] = *memory[ch].highPass;
            curve[ch] = *memory[ch].curve;
            p[ch] = *memory[ch].lastClipInput;
            rootP[ch] = std::sqrt (p[ch] * p[ch] + k);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto x = samples[ch][i];
                const auto v = x * scales[x < 0.0f ? 1 : 0];
                float processed = 0.0f;

                const auto y = highPass[ch].process (v, coefficients) * g;
                if constexpr (useClip)
                {
                    const auto rootY = std::sqrt (y * y + k);
                    // The anti-aliased clipper, (p + y) / (sqrt (p^2 + k) + sqrt (y^2 + k)), reusing
                    // the previous sample's root.
                    if constexpr (adaa)
                        processed += (p[ch] + y) / (rootP[ch] + rootY) * clipGain;
                    else
                        processed += y / rootY * clipGain;
                    p[ch] = y;
                    rootP[ch] = rootY;
                }

                if constexpr (useCurve)
                {
                    if constexpr (adaa)
                        processed += shape.processAdaa (v * g, curve[ch]) * waveshaperMix;
                    else
                        processed += shape.lookup (v * g) * waveshaperMix;
                }

                samples[ch][i] = wet * processed + dry * x;
            }
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            highPass[ch].snap();
            *memory[ch].highPass = highPass[ch];
            *memory[ch].curve = curve[ch];
            *memory[ch].lastClipInput = p[ch];
        }
    }

    using ShapeFunction = decltype (&shapeSamples<1, true, true, true>);

    template <size_t numChannels>
    constexpr std::array<ShapeFunction, 8> shapeFunctionsFor { {
        shapeSamples<numChannels, false, false, false>,
        shapeSamples<numChannels, false, false, true>,
        shapeSamples<numChannels, false, true, false>,
        shapeSamples<numChannels, false, true, true>,
        shapeSamples<numChannels, true, false, false>,
        shapeSamples<numChannels, true, false, true>,
        shapeSamples<numChannels, true, true, false>,
        shapeSamples<numChannels, true, true, true>,
    } };
} // namespace

SaturatorEngine::SaturatorEngine()
{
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

    forEachCrossover ([rate] (auto& filter)
                      { filter.prepare (rate); });

    for (int e = 0; e <= maximumExponent; ++e)
        highPassAtRate[(size_t) e] = highPass20Hz (rate * (double) (1 << e));

    for (int e = 1; e <= maximumExponent; ++e)
    {
        for (auto& oversampler : oversamplers[(size_t) e - 1])
        {
            oversampler = std::make_unique<PolyphaseOversampler> (e);
            oversampler->initProcessing (maximumBlock);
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
    lowAtLowMid.setCutoffFrequency (lowMid);
    highAtLowMid.setCutoffFrequency (lowMid);
    highAtMidHigh.setCutoffFrequency (midHigh);
    lowAtMidHigh.setCutoffFrequency (midHigh);
}

void SaturatorEngine::reset() noexcept
{
    forEachCrossover ([] (auto& filter)
                      { filter.reset(); });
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
    const auto c = (size_t) channel;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = SignalGuards::isNonFinite (input[i]) ? 0.0f : input[i];
        low[i] = lowAtLowMid.processSample (c, x);
        high[i] = highAtMidHigh.processSample (c, x);
        mid[i] = lowAtMidHigh.processSample (c, highAtLowMid.processSample (c, x));
    }
}

void SaturatorEngine::processBand (int band, float* const* samples, int numChannels, int numSamples, const Band& settings, const Settings& all, const WaveshaperCurve::Shape& shape, bool mono) noexcept
{
    auto& state = bandStates[(size_t) band];
    ChannelMemory memory[2];
    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
        memory[ch] = { mono ? &state.monoHighPass : &state.highPass[ch], &state.lastClipInput[ch], &state.curve[ch] };

    const auto index = (size_t) ((settings.adaa ? 4 : 0) + (all.saturationMix != 0.0f ? 2 : 0) + (all.waveshaperMix != 0.0f ? 1 : 0));
    const auto& coefficients = highPassAtRate[mono ? 0 : (size_t) exponent];
    const auto& functions = numChannels == 2 ? shapeFunctionsFor<2> : shapeFunctionsFor<1>;
    functions[index](samples, memory, numSamples, settings, all.saturationMix, all.waveshaperMix, coefficients, shape);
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
    forEachCrossover ([] (auto& filter)
                      { filter.snapToZero(); });

    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = settings.bands[(size_t) b];
        float* const channels[2] = { bandBuffers[b].getWritePointer (0), bandBuffers[b].getWritePointer (1) };

        if (exponent == 0)
        {
            processBand (b, channels, 2, numSamples, band, settings, shape, false);
            continue;
        }

        // Dry and processed band are mixed before the downsampler, so both take the same path and
        // the mix cannot comb-filter.
        auto& oversampler = *oversamplers[(size_t) exponent - 1][(size_t) b];
        oversampler.processSamplesUp (channels, numSamples);
        float* const up[2] = { oversampler.getUpsampled (0), oversampler.getUpsampled (1) };
        processBand (b, up, 2, numSamples * oversampler.getFactor(), band, settings, shape, false);
        oversampler.processSamplesDown (channels, numSamples);
    }

    sumBands (left, 0, numSamples, false);
    sumBands (right, 1, numSamples, false);
}

void SaturatorEngine::processMono (float* samples, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept
{
    numSamples = std::min (numSamples, maximumBlock);
    followShape (shape);
    splitBands (samples, 0, numSamples);
    forEachCrossover ([] (auto& filter)
                      { filter.snapToZero(); });

    for (int b = 0; b < numBands; ++b)
    {
        float* const channels[1] = { bandBuffers[b].getWritePointer (0) };
        processBand (b, channels, 1, numSamples, settings.bands[(size_t) b], settings, shape, true);
    }

    sumBands (samples, 0, numSamples, true);
    delayMono (samples, numSamples);
}
} // namespace zu::dsp::tone
