/*
 * Splits the signal into three bands, drives each through a sign-dependent scale, a soft clipper
 * and a waveshaping curve, then sums them and removes DC. bandBuffers carry the bands from split
 * to sum, and the shaping works in place. Stereo blocks are shaped at 2^exponent times the base
 * rate. Mono blocks stay at the base rate and are delayed by the oversampler's whole-sample
 * latency instead. The two paths share the crossover, clipper and curve states of channel 0, but
 * keep separate band high-passes. prepare has to run before any block, since it creates the
 * oversamplers and buffers.
 */
#include "dsp/tone/SaturatorEngine.h"
#include "dsp/SignalGuards.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZU_SATURATOR_SSE2 1
#else
// Without SSE2, every stereo block takes the processBand route in processStereo.
#define ZU_SATURATOR_SSE2 0
#endif

namespace zu::dsp::tone
{
namespace
{
    using Oversampler = juce::dsp::Oversampling<float>;

    // Built just to ask JUCE for the latency; the audio runs through PolyphaseOversampler, which
    // uses the same designs. The last argument leaves the latency fractional.
    std::unique_ptr<Oversampler> makeOversampler (int exponent)
    {
        return std::make_unique<Oversampler> (2, (size_t) exponent, Oversampler::filterHalfBandPolyphaseIIR, true, false);
    }

    BiquadCoefficientsOf<double> highPass20Hz (double rate) noexcept
    {
        // At oversampled rates a 20 Hz corner puts the poles very close to 1, where float
        // coefficients would be coarse; double keeps the corner accurate.
        return BiquadCoefficientsOf<double>::fromArray (juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, 20.0));
    }

    // The memory one band keeps per channel, copied into locals for the length of a block.
    struct ChannelMemory
    {
        BiquadStateOf<double>* highPass;
        // The clipper's previous input, taken after the high-pass and the drive.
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
            // The root is rebuilt from the stored input with the current knee, so after a knee
            // change both roots of the first step use the same k. The knee must be positive: with
            // k = 0, silence would divide 0 by 0.
            rootP[ch] = std::sqrt (p[ch] * p[ch] + k);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto x = samples[ch][i];
                // Scaling the two signs differently adds even harmonics and a DC offset. The
                // high-pass below takes the offset out ahead of the clipper, while the curve
                // receives v directly.
                const auto v = x * scales[x < 0.0f ? 1 : 0];
                float processed = 0.0f;

                // Runs even when the clipper is switched off, so the filter state keeps following
                // the signal and is up to date when the clipper returns.
                const auto y = highPass[ch].process (v, coefficients) * g;
                if constexpr (useClip)
                {
                    // The root is also the clipper's antiderivative, so anti-aliasing needs (rootY
                    // - rootP) / (y - p). Expanding by the sum of the roots gives the form below,
                    // which has no y - p to divide by and needs no special case for equal samples.
                    // With k = 1, p = 0 and y = 1 both forms give 0.414; with p = y the result is
                    // the plain clipper.
                    const auto rootY = std::sqrt (y * y + k);
                    // The anti-aliased clipper, (p + y) / (sqrt (p^2 + k) + sqrt (y^2 + k)), reusing
                    // the previous sample's root.
                    if constexpr (adaa)
                        processed += (p[ch] + y) / (rootP[ch] + rootY) * clipGain;
                    else
                        processed += y / rootY * clipGain;
                    // Kept up to date without anti-aliasing too, so switching it on later starts
                    // from the real previous sample.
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

                // The dry part uses x from before the asymmetry, so a band with wet = 0 and dry =
                // 1 passes unchanged.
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

    // The order is a contract with processBand, which computes the index as 4 for anti-aliasing, 2
    // for the clipper and 1 for the curve: entry 5 is anti-aliasing with the curve alone.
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

#if ZU_SATURATOR_SSE2
    typedef float SaturatorLanes __attribute__ ((vector_size (16)));
    typedef float SaturatorPair __attribute__ ((vector_size (8)));
    typedef double SaturatorWidePair __attribute__ ((vector_size (16)));
    // Integer lanes as wide as the float lanes, so a comparison's all-ones or all-zeros result can
    // select between two float vectors bit by bit.
    typedef int SaturatorMask __attribute__ ((vector_size (16)));

    // The clipper path of shapeSamples (no curve) for the six streams of three stereo bands, four
    // lanes to a vector: the square roots and divisions, which held the loop up, then go four at a
    // time. Every lane does the scalar loop's steps in the same order (the high-pass in double, the
    // sum started from 0), so the samples are the same.
    template <bool adaa>
    void clipSixStreams (float* const* samples, const ChannelMemory* memory, int numSamples, const SaturatorEngine::Band* bands, float saturationMix, const BiquadCoefficientsOf<double>& c) noexcept
    {
        // Streams are ordered by band, then channel: stream n belongs to band n / 2 and channel n
        // % 2, so stream 5 is the third band's right channel. The first vector holds streams 0 to
        // 3, the second 4 and 5 plus the spare lanes.
        constexpr size_t numStreams = 6, numLanes = 8;
        // The two spare lanes run on silence with k = 1 and are never stored.
        alignas (16) float clipGain[numLanes] {}, g[numLanes] {}, k[numLanes] {}, wet[numLanes] {}, dry[numLanes] {};
        alignas (16) float positive[numLanes] {}, negative[numLanes] {}, lastInput[numLanes] {}, lastRoot[numLanes] {};
        alignas (16) double state1[numLanes] {}, state2[numLanes] {};
        for (size_t n = 0; n < numLanes; ++n)
        {
            // A knee of 0 would make the spare lanes divide 0 by 0. The matching root of silence
            // is sqrt (0 + 1) = 1.
            k[n] = 1.0f;
            lastRoot[n] = 1.0f;
        }
        for (size_t n = 0; n < numStreams; ++n)
        {
            const auto& band = bands[n / 2];
            clipGain[n] = band.makeup * saturationMix;
            g[n] = band.drive;
            k[n] = band.knee;
            wet[n] = band.wet;
            dry[n] = band.dry;
            const auto scales = SaturatorEngine::asymmetryScales (band.asymmetry);
            positive[n] = scales[0];
            negative[n] = scales[1];
            state1[n] = memory[n].highPass->s1;
            state2[n] = memory[n].highPass->s2;
            lastInput[n] = *memory[n].lastClipInput;
            lastRoot[n] = std::sqrt (lastInput[n] * lastInput[n] + k[n]);
        }

        auto load = [] (const float* v, size_t h)
        { return SaturatorLanes { v[4 * h], v[4 * h + 1], v[4 * h + 2], v[4 * h + 3] }; };
        SaturatorLanes G[2], K[2], Gain[2], Wet[2], Dry[2], Positive[2], Negative[2], P[2], RootP[2];
        SaturatorWidePair S1[4], S2[4];
        for (size_t h = 0; h < 2; ++h)
        {
            G[h] = load (g, h), K[h] = load (k, h), Gain[h] = load (clipGain, h), Wet[h] = load (wet, h), Dry[h] = load (dry, h);
            Positive[h] = load (positive, h), Negative[h] = load (negative, h), P[h] = load (lastInput, h), RootP[h] = load (lastRoot, h);
        }
        for (size_t q = 0; q < 4; ++q)
        {
            // Doubles fit two to a vector, so the filter states take four vectors, and stream n
            // sits in vector n / 2, lane n % 2.
            S1[q] = SaturatorWidePair { state1[2 * q], state1[2 * q + 1] };
            S2[q] = SaturatorWidePair { state2[2 * q], state2[2 * q + 1] };
        }
        // Adding a scalar to a zero vector copies it into both lanes; all streams share one set of
        // coefficients.
        const SaturatorWidePair B0 = SaturatorWidePair {} + c.b0, B1 = SaturatorWidePair {} + c.b1, B2 = SaturatorWidePair {} + c.b2;
        const SaturatorWidePair A1 = SaturatorWidePair {} + c.a1, A2 = SaturatorWidePair {} + c.a2;

        for (int i = 0; i < numSamples; ++i)
        {
            const SaturatorLanes in[2] = { { samples[0][i], samples[1][i], samples[2][i], samples[3][i] }, { samples[4][i], samples[5][i], 0.0f, 0.0f } };
            SaturatorLanes result[2];
#pragma GCC unroll 2
            for (size_t h = 0; h < 2; ++h)
            {
                const auto x = in[h];
                const SaturatorMask below = x < 0.0f;
                // Picks the scale without a branch: a lane holding -0.2 takes its negative scale,
                // a lane holding 0.5 or 0 the positive one, as the scalar loop does.
                const auto scale = (SaturatorLanes) (((SaturatorMask) Negative[h] & below) | ((SaturatorMask) Positive[h] & ~below));
                const auto v = x * scale;

                SaturatorWidePair filtered[2];
#pragma GCC unroll 2
                for (size_t half = 0; half < 2; ++half)
                {
                    // Half 0 of the second vector gives q = 2, the pair with streams 4 and 5.
                    const auto q = 2 * h + half;
                    const auto xd = __builtin_convertvector((SaturatorPair { v[2 * half], v[2 * half + 1] }), SaturatorWidePair);
                    const auto yd = xd * B0 + S1[q];
                    // Transposed direct form II: this line needs the previous S2, so it has to
                    // come before S2 is overwritten.
                    S1[q] = (xd * B1) - (yd * A1) + S2[q];
                    S2[q] = (xd * B2) - (yd * A2);
                    filtered[half] = yd;
                }
                const auto y = SaturatorLanes { (float) filtered[0][0], (float) filtered[0][1], (float) filtered[1][0], (float) filtered[1][1] } * G[h];
                const auto rootY = (SaturatorLanes) _mm_sqrt_ps ((__m128) (y * y + K[h]));
                SaturatorLanes processed = SaturatorLanes {};
                if constexpr (adaa)
                    processed += (P[h] + y) / (RootP[h] + rootY) * Gain[h];
                else
                    processed += y / rootY * Gain[h];
                P[h] = y;
                RootP[h] = rootY;
                result[h] = Wet[h] * processed + Dry[h] * x;
            }
            // The samples are written back in place, which is possible because all six inputs of
            // step i were read at its start.
            for (size_t n = 0; n < numStreams; ++n)
                samples[n][i] = result[n / 4][n % 4];
        }

        for (size_t n = 0; n < numStreams; ++n)
        {
            // Lanes go back to the memory they were loaded from, using the same index arithmetic.
            // The curve memory stays as it was, since this path runs without the curve.
            auto& highPass = *memory[n].highPass;
            highPass.s1 = S1[n / 2][n % 2];
            highPass.s2 = S2[n / 2][n % 2];
            highPass.snap();
            *memory[n].lastClipInput = P[n / 4][n % 4];
        }
    }
#endif
} // namespace

SaturatorEngine::SaturatorEngine()
{
    // The result is dropped: the call is there to fill the table, which builds a JUCE oversampler
    // for each exponent and therefore allocates.
    latencyForExponent (0);
}

int SaturatorEngine::latencyForExponent (int n) noexcept
{
    // Asked once from the first constructor (message thread); later calls only read the table.
    static const auto table = []
    {
        // Entry 0 stays 0 because no oversampler runs there. The cast drops the fraction, so a
        // latency of 4.7 samples would count as 4.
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

    // Entry e is the design for 2^e times the base rate: at 48 kHz, entry 2 is made for 192 kHz.
    // Entry 0 also serves the mono path and the final high-pass in sumBands.
    for (int e = 0; e <= maximumExponent; ++e)
        highPassAtRate[(size_t) e] = highPass20Hz (rate * (double) (1 << e));

    for (int e = 1; e <= maximumExponent; ++e)
    {
        // One oversampler per band for each exponent from 1 up, stored at e - 1. With all of them
        // built here, setExponent can switch between them without allocating.
        for (auto& oversampler : oversamplers[(size_t) e - 1])
        {
            oversampler = std::make_unique<PolyphaseOversampler> (e);
            oversampler->initProcessing (maximumBlock);
        }
    }

    for (auto& buffer : bandBuffers)
        buffer.setSize (2, maximumBlock);

    // Comes last because it resets the filters and oversamplers created above.
    setExponent (newExponent);
}

void SaturatorEngine::setExponent (int newExponent) noexcept
{
    exponent = std::clamp (newExponent, 0, maximumExponent);
    // The delay ring can look back at most alignmentSize - 1 samples; a full lap would return the
    // sample just written.
    latency = std::min (latencyForExponent (exponent), alignmentSize - 1);
    // The stored high-pass states belong to the old rate's coefficients. They are cleared here
    // because reset() does not touch them.
    for (auto& state : bandStates)
        for (auto& filter : state.highPass)
            filter.reset();
    for (auto& state : bandStates)
        state.monoHighPass.reset();
    reset();
}

void SaturatorEngine::setCrossovers (float lowMid, float midHigh) noexcept
{
    // The crossovers compute their coefficient with a tangent that has its pole at half the sample
    // rate, so cutoffs stop just below it: 23952 Hz at 48 kHz.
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
    // Just the oversamplers in use are cleared; the others get their turn when setExponent selects
    // them and calls this method. The pointers are still null before prepare.
    if (exponent > 0)
        for (auto& oversampler : oversamplers[(size_t) exponent - 1])
            if (oversampler != nullptr)
                oversampler->reset();

    monoDelay.fill (0.0f);

    // The curve memory pairs an input with its antiderivative, and that need not be 0 at input 0.
    // Before the first block there is no shape yet; followShape then fills in the value when one
    // arrives.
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
        // The current sample is stored before the delayed one is read. The mask wraps negative
        // indices, which requires alignmentSize to be a power of two: in a ring of 8 with latency
        // 3, position 1 reads (1 - 3) & 7 = 6.
        samples[i] = monoDelay[(size_t) ((position - latency) & (alignmentSize - 1))];
        position = (position + 1) & (alignmentSize - 1);
    }
    monoDelayPosition = position;
}

void SaturatorEngine::followShape (const WaveshaperCurve::Shape& shape) noexcept
{
    // Shapes are told apart by address, so a changed curve has to arrive as a different object.
    // The engine keeps the pointer without owning it and reset() reads through it, so the shape
    // must outlive its use here.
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
        // A single NaN or infinity would stay in the recursive crossover states and spoil every
        // later sample, so such input counts as silence.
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
    // Mono has its own high-pass state because it runs at the base rate, while the stereo states
    // belong to the oversampled one.
    for (size_t ch = 0; ch < (size_t) numChannels; ++ch)
        memory[ch] = { mono ? &state.monoHighPass : &state.highPass[ch], &state.lastClipInput[ch], &state.curve[ch] };

    // With anti-aliasing on, saturationMix 0.5 and waveshaperMix 0 the index is 4 + 2 = 6, the
    // clipper without the curve. A mix of exactly 0 skips that stage's work.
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
        // The bands are back at the base rate here, hence coefficient entry 0. This pass removes
        // the DC that the shaping left; clamping comes after it, so the filter cannot push the
        // limited output past 1 again.
        const auto y = highPass.process (low[i] + mid[i] + high[i], coefficients);
        output[i] = limit ? std::clamp (y, -1.0f, 1.0f) : y;
    }
    highPass.snap();
}

void SaturatorEngine::processStereo (float* left, float* right, int numSamples, const Settings& settings, const WaveshaperCurve::Shape& shape) noexcept
{
    // A block longer than prepared is cut to the size of the band buffers; the samples beyond it
    // stay as they came in.
    numSamples = std::min (numSamples, maximumBlock);
    followShape (shape);
    splitBands (left, 0, numSamples);
    splitBands (right, 1, numSamples);
    forEachCrossover ([] (auto& filter)
                      { filter.snapToZero(); });

    // Dry and processed band are mixed before the downsampler, so both take the same path and the
    // mix cannot comb-filter. Every band is upsampled first, so that the three can be shaped in one
    // loop.
    float* streams[numBands * 2];
    // With oversampling on, the streams point into the oversamplers' own buffers, which
    // processSamplesDown reads later, so shaping them in place is enough. Otherwise they point
    // straight at the band buffers.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        float* const channels[2] = { bandBuffers[b].getWritePointer (0), bandBuffers[b].getWritePointer (1) };
        if (exponent > 0)
            oversamplers[(size_t) exponent - 1][b]->processSamplesUp (channels, numSamples);
        for (size_t ch = 0; ch < 2; ++ch)
            streams[2 * b + ch] = exponent > 0 ? oversamplers[(size_t) exponent - 1][b]->getUpsampled ((int) ch) : channels[ch];
    }
    // All bands use the same exponent, so the first one's factor holds for all: 128 samples at
    // exponent 2 become 512.
    const int shapedSamples = exponent > 0 ? numSamples * oversamplers[(size_t) exponent - 1][0]->getFactor() : numSamples;

    const auto& bands = settings.bands;
#if ZU_SATURATOR_SSE2
    // The clipper alone (the default voicing) with one anti-aliasing switch for all bands: the three
    // bands in one loop, four lanes at a time.
    if (settings.saturationMix != 0.0f && settings.waveshaperMix == 0.0f && bands[0].adaa == bands[1].adaa && bands[1].adaa == bands[2].adaa)
    {
        ChannelMemory memory[numBands * 2];
        for (size_t b = 0; b < (size_t) numBands; ++b)
            for (size_t ch = 0; ch < 2; ++ch)
                memory[2 * b + ch] = { &bandStates[b].highPass[ch], &bandStates[b].lastClipInput[ch], &bandStates[b].curve[ch] };
        const auto& coefficients = highPassAtRate[(size_t) exponent];
        if (bands[0].adaa)
            clipSixStreams<true> (streams, memory, shapedSamples, bands.data(), settings.saturationMix, coefficients);
        else
            clipSixStreams<false> (streams, memory, shapedSamples, bands.data(), settings.saturationMix, coefficients);
    }
    else
#endif
        for (int b = 0; b < numBands; ++b)
            processBand (b, streams + 2 * b, 2, shapedSamples, bands[(size_t) b], settings, shape, false);

    // The downsampled bands land back in bandBuffers, where sumBands expects them. At exponent 0
    // the shaped samples are already there.
    if (exponent > 0)
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            float* const channels[2] = { bandBuffers[b].getWritePointer (0), bandBuffers[b].getWritePointer (1) };
            oversamplers[(size_t) exponent - 1][b]->processSamplesDown (channels, numSamples);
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

    // Unlike stereo, mono output is limited to -1 to 1. The delay comes last and lines it up with
    // the latency of an oversampled stereo block.
    sumBands (samples, 0, numSamples, true);
    delayMono (samples, numSamples);
}
} // namespace zu::dsp::tone

#undef ZU_SATURATOR_SSE2
