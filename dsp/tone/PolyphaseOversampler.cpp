/*
 * Runs two channels up to a higher sample rate and back through a chain of stages, each of which
 * doubles or halves the rate with two all-pass cascades. The way up goes through the stages in
 * order and leaves each result in that stage's buffer; the caller then edits the last buffer in
 * place, and the way down walks the stages backwards, overwriting the lower buffers as it goes.
 * The cascade length of each design picks a kernel from a compile-time table. The buffers have no
 * length until initProcessing has run, so it has to come before the first block.
 */
#include "dsp/tone/PolyphaseOversampler.h"

#include <utility>

namespace zu::dsp::tone
{
namespace
{
    using Design = juce::dsp::FilterDesign<float>;

    // The transition widths and stop-band levels JUCE uses at maximum quality, for stage n of a half-band polyphase IIR oversampler.
    Design::IIRPolyphaseAllpassStructure designUp (int n)
    {
        // The first stage gets half the transition width because the signal fills most of its
        // band: n = 0 gives 0.05 and -90 dB, n = 1 gives 0.10 and -80 dB. Later stages see a
        // signal already confined to a smaller part of their band.
        return Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.10f * (n == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float) n);
    }

    Design::IIRPolyphaseAllpassStructure designDown (int n)
    {
        return Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (0.12f * (n == 0 ? 0.5f : 1.0f), -75.0f + 10.0f * (float) n);
    }

    // One first-order all-pass section as JUCE's stages compute it.
    inline float allPass (float a, float& s, float x) noexcept
    {
        // One state serves both the input and output delay, giving (a + z^-1) / (1 + a z^-1). The
        // state update needs the new output, so the two lines cannot be swapped.
        const auto output = a * x + s;
        s = x - a * output;
        return output;
    }

    // For upsample, in and out must not overlap: its first step writes out[0] and out[1], which
    // would destroy in[1] before it is read.
    struct Pointers
    {
        const float* coefficients;
        float* state[2];
        const float* in[2];
        float* out[2];
    };

    // Up: each input sample gives the direct path's output, then the delayed path's.
    template <int numCoefficients>
    void upsample (const Pointers& p, int numSamples) noexcept
    {
        // The direct path gets the larger half, so 5 coefficients split into 3 direct and 2
        // delayed. The kernel knows the split from the count alone, which is why setUp must store
        // the direct sections first.
        constexpr int direct = numCoefficients - numCoefficients / 2;
        float a[(size_t) numCoefficients], s[2][(size_t) numCoefficients];
        for (int k = 0; k < numCoefficients; ++k)
        {
            a[k] = p.coefficients[k];
            s[0][k] = p.state[0][k];
            s[1][k] = p.state[1][k];
        }

        for (int i = 0; i < numSamples; ++i)
        {
#pragma GCC unroll 2
            for (int c = 0; c < 2; ++c)
            {
                auto x = p.in[c][i];
#pragma GCC unroll 32
                for (int k = 0; k < direct; ++k)
                    x = allPass (a[k], s[c][k], x);
                auto y = p.in[c][i];
#pragma GCC unroll 32
                for (int k = direct; k < numCoefficients; ++k)
                    y = allPass (a[k], s[c][k], y);
                p.out[c][2 * i] = x;
                p.out[c][2 * i + 1] = y;
            }
        }

        for (int k = 0; k < numCoefficients; ++k)
        {
            p.state[0][k] = s[0][k];
            p.state[1][k] = s[1][k];
        }
    }

    // Down: the direct path takes the even samples, the delayed path the odd ones, whose output is
    // averaged in one sample later.
    template <int numCoefficients>
    void downsample (const Pointers& p, float* delay, int numSamples) noexcept
    {
        constexpr int direct = numCoefficients - numCoefficients / 2;
        float a[(size_t) numCoefficients], s[2][(size_t) numCoefficients];
        for (int k = 0; k < numCoefficients; ++k)
        {
            a[k] = p.coefficients[k];
            s[0][k] = p.state[0][k];
            s[1][k] = p.state[1][k];
        }
        float d[2] = { delay[0], delay[1] };

        for (int i = 0; i < numSamples; ++i)
        {
#pragma GCC unroll 2
            for (int c = 0; c < 2; ++c)
            {
                auto x = p.in[c][2 * i];
#pragma GCC unroll 32
                for (int k = 0; k < direct; ++k)
                    x = allPass (a[k], s[c][k], x);
                auto y = p.in[c][2 * i + 1];
#pragma GCC unroll 32
                for (int k = direct; k < numCoefficients; ++k)
                    y = allPass (a[k], s[c][k], y);
                // For inputs x0, x1, x2 the first output is half of the carried value plus
                // direct(x0), the second half of delayed(x1) plus direct(x2). An all-pass section
                // passes DC at gain 1, so the factor 0.5 keeps the sum at unity.
                p.out[c][i] = (d[c] + x) * 0.5f;
                d[c] = y;
            }
        }

        for (int k = 0; k < numCoefficients; ++k)
        {
            p.state[0][k] = s[0][k];
            p.state[1][k] = s[1][k];
        }
        // The last odd output goes into the next block's first sample, so cutting the signal into
        // blocks does not change the result.
        delay[0] = d[0];
        delay[1] = d[1];
    }

    // Kernels for every cascade length the designs can give, so each runs with its states unrolled.
    constexpr int longestCascade = 32;
    using UpKernel = void (*) (const Pointers&, int) noexcept;
    using DownKernel = void (*) (const Pointers&, float*, int) noexcept;

    template <int... n>
    constexpr std::array<UpKernel, sizeof...(n)> upKernels (std::integer_sequence<int, n...>)
    {
        // Entry n handles n + 1 coefficients, hence the "size() - 1" at the lookups; a cascade of
        // length 0 has no entry.
        return { upsample<n + 1>... };
    }

    template <int... n>
    constexpr std::array<DownKernel, sizeof...(n)> downKernels (std::integer_sequence<int, n...>)
    {
        return { downsample<n + 1>... };
    }

    constexpr auto upTable = upKernels (std::make_integer_sequence<int, longestCascade> {});
    constexpr auto downTable = downKernels (std::make_integer_sequence<int, longestCascade> {});
} // namespace

void PolyphaseOversampler::Cascade::setUp (const Design::IIRPolyphaseAllpassStructure& design)
{
    // As JUCE's stage takes them: every direct-path section, then the delayed path's after its
    // leading pure delay.
    coefficients.clear();
    for (int i = 0; i < design.directPath.size(); ++i)
        coefficients.push_back (design.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < design.delayedPath.size(); ++i)
        coefficients.push_back (design.delayedPath.getObjectPointer (i)->coefficients[0]);
    jassert (! coefficients.empty() && (int) coefficients.size() <= longestCascade);
    // jassert does nothing in release builds, so the length is also forced into the table's range
    // here. An empty design ends up with a single coefficient of 0.
    coefficients.resize ((size_t) juce::jlimit (1, longestCascade, (int) coefficients.size()));
    directStages = (int) coefficients.size() - (int) coefficients.size() / 2;
    for (auto& s : state)
        s.assign (coefficients.size(), 0.0f);
}

void PolyphaseOversampler::Cascade::snapToZero() noexcept
{
    // Once the input falls silent the recursive states decay towards denormal numbers, which many
    // processors handle slowly. Clearing tiny values once per block prevents that.
    for (auto& s : state)
        for (auto& v : s)
            juce::dsp::util::snapToZero (v);
}

PolyphaseOversampler::PolyphaseOversampler (int exponent)
{
    // An exponent of 0 still gives one stage, so the factor lies between 2 and 16.
    stages.resize ((size_t) juce::jlimit (1, 4, exponent));
    for (size_t n = 0; n < stages.size(); ++n)
    {
        stages[n].up.setUp (designUp ((int) n));
        stages[n].down.setUp (designDown ((int) n));
    }
}

void PolyphaseOversampler::initProcessing (int maximumBlock)
{
    auto length = (size_t) juce::jmax (1, maximumBlock);
    for (auto& stage : stages)
    {
        // Each buffer holds its own stage's output: a maximum block of 512 with three stages gives
        // 1024, 2048 and 4096 samples. Processing does not check block lengths against these
        // sizes.
        length *= 2;
        for (auto& b : stage.buffer)
            b.assign (length, 0.0f);
    }
    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        for (auto* cascade : { &stage.up, &stage.down })
            for (auto& s : cascade->state)
                std::fill (s.begin(), s.end(), 0.0f);
        stage.delayDown.fill (0.0f);
        for (auto& b : stage.buffer)
            std::fill (b.begin(), b.end(), 0.0f);
    }
}

void PolyphaseOversampler::processSamplesUp (const float* const* input, int numSamples) noexcept
{
    const float* in[2] = { input[0], input[1] };
    for (auto& stage : stages)
    {
        auto& c = stage.up;
        const Pointers p { c.coefficients.data(), { c.state[0].data(), c.state[1].data() }, { in[0], in[1] }, { stage.buffer[0].data(), stage.buffer[1].data() } };
        upTable[c.coefficients.size() - 1](p, numSamples);
        c.snapToZero();
        in[0] = stage.buffer[0].data();
        in[1] = stage.buffer[1].data();
        // The next stage reads what this one wrote: 64 samples through three stages are read as
        // 64, 128 and 256, and end as 512.
        numSamples *= 2;
    }
}

void PolyphaseOversampler::processSamplesDown (float* const* output, int numSamples) noexcept
{
    // Stage n turns 2^(n+1) x numSamples samples of its buffer into half as many in the buffer
    // below it, the first stage into the output.
    for (auto n = stages.size(); n-- > 0;)
    {
        auto& stage = stages[n];
        auto& c = stage.down;
        // This counts output samples, as the kernel expects: with three stages and numSamples = 64
        // it is 256, then 128, then 64.
        const auto length = numSamples << n;
        float* out[2] = { output[0], output[1] };
        if (n > 0)
        {
            out[0] = stages[n - 1].buffer[0].data();
            out[1] = stages[n - 1].buffer[1].data();
        }
        const Pointers p { c.coefficients.data(), { c.state[0].data(), c.state[1].data() }, { stage.buffer[0].data(), stage.buffer[1].data() }, { out[0], out[1] } };
        downTable[c.coefficients.size() - 1](p, stage.delayDown.data(), length);
        c.snapToZero();
    }
}
} // namespace zu::dsp::tone
