#include "dsp/tone/CabinetEngine.h"
#include "dsp/FilterDesignLimits.h"
#include "dsp/SignalGuards.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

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

    // The mono path: sections in series in one loop over the samples, so that their recursions
    // overlap; each section's steps stay those of running it alone. The states live in locals for
    // the loop, as they could otherwise alias the samples.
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

    // The stereo wavefront below runs on compiler vectors: SSE or NEON registers where there are
    // any, else plain scalars; and on Linux x86-64 with AVX2 eight lanes at a time. (Not on Windows:
    // GCC there cannot align the stack for eight-float spills, GCC bug 54412.)
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(_WIN32)
#define ZU_CABINET_WIDE 1
#else
#define ZU_CABINET_WIDE 0
#endif

    typedef float CabinetLanes4 __attribute__ ((vector_size (16)));
    typedef int CabinetMask4 __attribute__ ((vector_size (16)));
#if ZU_CABINET_WIDE
    typedef float CabinetLanes8 __attribute__ ((vector_size (32)));
    typedef int CabinetMask8 __attribute__ ((vector_size (32)));
#endif

    template <typename Lanes>
    struct CabinetMaskOf;
    template <>
    struct CabinetMaskOf<CabinetLanes4>
    {
        using Type = CabinetMask4;
    };
#if ZU_CABINET_WIDE
    template <>
    struct CabinetMaskOf<CabinetLanes8>
    {
        using Type = CabinetMask8;
    };
#endif

    // Lanes from and from + 1 of a, then the lanes of b but its last two. (By reference: an
    // eight-float value crossing a function compiled without AVX would change its ABI.)
    template <int from, typename Lanes, int... lane>
    [[gnu::always_inline]] inline void twoThenRest (const Lanes& a, const Lanes& b, Lanes& result, std::integer_sequence<int, lane...>) noexcept
    {
        constexpr int width = (int) sizeof...(lane);
#if defined(__clang__)
        result = __builtin_shufflevector (a, b, (lane < 2 ? from + lane : width + lane - 2)...);
#else
        result = __builtin_shuffle (a, b, typename CabinetMaskOf<Lanes>::Type { (lane < 2 ? from + lane : width + lane - 2)... });
#endif
    }

    // Stereo sections in series as a wavefront. A vector holds consecutive sections, both channels
    // of each side by side, and every section runs one sample behind the one before it, taking the
    // sample its predecessor finished one step earlier. So one step advances all the pass's sections
    // at once, and their recursions, each waiting on its own previous step, overlap. Every lane does
    // the steps of its section run alone, in the same order, so the result is the same to the bit.
    // In the first and last steps of the block some sections have no sample yet or no longer one;
    // those lanes keep their state.
    template <typename Lanes, int count>
    [[gnu::always_inline]] inline void runCabinetWavefront (float* left, float* right, int numSamples, const CabinetSectionRef* refs) noexcept
    {
        using Mask = typename CabinetMaskOf<Lanes>::Type;
        constexpr int width = (int) (sizeof (Lanes) / sizeof (float)), perVector = width / 2;
        constexpr int numVectors = (count + perVector - 1) / perVector;
        constexpr auto lanes = std::make_integer_sequence<int, width>();
        // Where the last section sits in the last vector.
        constexpr int lastLane = ((count - 1) % perVector) * 2;

        // Lanes past the last section have zero coefficients and are never read.
        constexpr auto size = (size_t) numVectors;
        Lanes b0[size] {}, b1[size] {}, b2[size] {}, a1[size] {}, a2[size] {};
        Lanes s1[size] {}, s2[size] {}, y[size] {};
        Mask laneSection[size] {};
        for (int k = 0; k < numVectors * perVector; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                const int v = k / perVector, lane = 2 * (k % perVector) + ch;
                laneSection[v][lane] = k;
                if (k >= count)
                    continue;
                const auto& design = *refs[k].design;
                b0[v][lane] = design.b0;
                b1[v][lane] = design.b1;
                b2[v][lane] = design.b2;
                a1[v][lane] = design.a1;
                a2[v][lane] = design.a2;
                s1[v][lane] = refs[k].states[ch]->s1;
                s2[v][lane] = refs[k].states[ch]->s2;
            }

        // Step t: section k works on sample t - k.
        auto step = [&]<bool edge> (int t) __attribute__ ((always_inline))
        {
            Lanes feed {};
            if (! edge || t < numSamples)
            {
                feed[0] = left[t];
                feed[1] = right[t];
            }
            Lanes x[size];
            twoThenRest<0> (feed, y[0], x[0], lanes);
#pragma GCC unroll 8
            for (int v = 1; v < numVectors; ++v)
                twoThenRest<width - 2> (y[v - 1], y[v], x[v], lanes);
#pragma GCC unroll 8
            for (int v = 0; v < numVectors; ++v)
            {
                const auto out = x[v] * b0[v] + s1[v];
                const auto next1 = (x[v] * b1[v]) - (out * a1[v]) + s2[v];
                const auto next2 = (x[v] * b2[v]) - (out * a2[v]);
                if constexpr (edge)
                {
                    const auto sample = t - laneSection[v];
                    const auto keep = (sample >= 0) & (sample < numSamples);
                    s1[v] = (Lanes) (((Mask) next1 & keep) | ((Mask) s1[v] & ~keep));
                    s2[v] = (Lanes) (((Mask) next2 & keep) | ((Mask) s2[v] & ~keep));
                }
                else
                {
                    s1[v] = next1;
                    s2[v] = next2;
                }
                y[v] = out;
            }
            const int done = t - (count - 1);
            if (! edge || (done >= 0 && done < numSamples))
            {
                left[done] = y[numVectors - 1][lastLane];
                right[done] = y[numVectors - 1][lastLane + 1];
            }
        };

        const int steps = numSamples + count - 1;
        const int fullFrom = count - 1, fullTo = std::max (fullFrom, numSamples);
        int t = 0;
        for (; t < std::min (fullFrom, steps); ++t)
            step.template operator()<true> (t);
        for (; t < fullTo; ++t)
            step.template operator()<false> (t);
        for (; t < steps; ++t)
            step.template operator()<true> (t);

        for (int k = 0; k < count; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& stored = *refs[k].states[ch];
                const int v = k / perVector, lane = 2 * (k % perVector) + ch;
                stored.s1 = s1[v][lane];
                stored.s2 = s2[v][lane];
                if (refs[k].snap)
                    stored.snap();
            }
    }

    using CabinetPass = void (*) (float*, float*, int, const CabinetSectionRef*) noexcept;

    template <int count>
    void runNarrowWavefront (float* left, float* right, int numSamples, const CabinetSectionRef* refs) noexcept
    {
        runCabinetWavefront<CabinetLanes4, count> (left, right, numSamples, refs);
    }

    // Up to 10 sections a pass with four lanes, a step then costs about one recursion; with eight
    // lanes the longest chain fits one pass.
    constexpr int narrowPassLength = 10, widePassLength = 2 * CabinetEngine::maximumCascade + CabinetEngine::numPeaks + 2;

    template <int... counts>
    constexpr std::array<CabinetPass, sizeof...(counts)> narrowPasses (std::integer_sequence<int, counts...>)
    {
        return { &runNarrowWavefront<counts + 1>... };
    }

#if ZU_CABINET_WIDE
#pragma GCC push_options
#pragma GCC target("avx2")
    template <int count>
    void runWideWavefront (float* left, float* right, int numSamples, const CabinetSectionRef* refs) noexcept
    {
        runCabinetWavefront<CabinetLanes8, count> (left, right, numSamples, refs);
    }
#pragma GCC pop_options

    template <int... counts>
    constexpr std::array<CabinetPass, sizeof...(counts)> widePasses (std::integer_sequence<int, counts...>)
    {
        return { &runWideWavefront<counts + 1>... };
    }
#endif

    // Passes as even as the count allows: a pass costs about its slowest recursion whatever its length.
    void runStereoCabinet (float* left, float* right, int numSamples, const CabinetSectionRef* refs, int count) noexcept
    {
        static constexpr auto narrow = narrowPasses (std::make_integer_sequence<int, narrowPassLength>());
        const CabinetPass* passes = narrow.data();
        int passLength = narrowPassLength;
#if ZU_CABINET_WIDE
        static constexpr auto wide = widePasses (std::make_integer_sequence<int, widePassLength>());
        // Reads flags that the runtime filled in at start-up: no lock, no initialisation on first use.
        if (__builtin_cpu_supports ("avx2"))
        {
            passes = wide.data();
            passLength = widePassLength;
        }
#endif
        const int numPasses = (count + passLength - 1) / passLength;
        for (int p = 0, done = 0; p < numPasses; ++p)
        {
            const int remaining = count - done, length = remaining / (numPasses - p) + (remaining % (numPasses - p) != 0 ? 1 : 0);
            passes[length - 1](left, right, numSamples, refs + done);
            done += length;
        }
    }
#undef ZU_CABINET_WIDE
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
    if constexpr (numChannels == 2)
        runStereoCabinet (samples[0], samples[1], numSamples, refs.data(), count);
    else
        runCabinetSections<numChannels> (samples, numSamples, refs.data(), count);

    // A unit gain changes no bit.
    if (gain != 1.0f)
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
