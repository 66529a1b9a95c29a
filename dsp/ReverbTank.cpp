#include "dsp/ReverbTank.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZU_REVERB_SSE2 1
#endif

namespace zu::dsp
{
namespace
{
    // JUCE's tunings at 44.1 kHz and its right-channel spread.
    constexpr std::array<int, 8> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr std::array<int, 4> allPassTunings { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;

    // JUCE_UNDENORMALISE as JUCE applies it on this platform: it also rounds tiny values, so it
    // belongs to the arithmetic that must match.
    inline float undenormalised (float x) noexcept
    {
        x += 0.1f;
        x -= 0.1f;
        return x;
    }
} // namespace

ReverbTank::ReverbTank()
{
    setParameters (juce::Reverb::Parameters());
    setSampleRate (44100.0);
}

void ReverbTank::setParameters (const juce::Reverb::Parameters& newParameters) noexcept
{
    const float wetScaleFactor = 3.0f;
    const float dryScaleFactor = 2.0f;
    const float wetLevel = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wetLevel * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wetLevel * (1.0f - newParameters.width));
    gain = newParameters.freezeMode >= 0.5f ? 0.0f : 0.015f;
    parameters = newParameters;
    updateDamping();
}

void ReverbTank::updateDamping() noexcept
{
    if (parameters.freezeMode >= 0.5f)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
        return;
    }
    damping.setTargetValue (parameters.damping * 0.4f);
    feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
}

void ReverbTank::setSampleRate (double sampleRate)
{
    const int rate = (int) sampleRate;
    const auto combSize = [rate] (int c, int j)
    { return std::max (1, (rate * (combTunings[(size_t) j] + c * stereoSpread)) / 44100); };
    const auto allPassSize = [rate] (int c, int j)
    { return std::max (1, (rate * (allPassTunings[(size_t) j] + c * stereoSpread)) / 44100); };

    size_t total = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
            total += (size_t) combSize (c, j);
        for (int j = 0; j < numAllPasses; ++j)
            total += (size_t) allPassSize (c, j);
    }
    memory.assign (total, 0.0f);

    auto* next = memory.data();
    stretch = maximumStretch;
    const auto place = [&] (Line& line, int size)
    {
        line = { next, size, 0 };
        next += size;
        stretch = std::min (stretch, size);
    };
    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < numCombs; ++j)
            place (channels[(size_t) c].combs[(size_t) j], combSize (c, j));
        for (int j = 0; j < numAllPasses; ++j)
            place (channels[(size_t) c].allPasses[(size_t) j], allPassSize (c, j));
    }

    const double smoothTime = 0.01;
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothTime);
    reset();
}

// The lines' positions need no reset: a ring of zeros reads the same from anywhere.
void ReverbTank::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    for (auto& channel : channels)
        channel.combLast.fill (0.0f);
}

void ReverbTank::fillRamp (juce::SmoothedValue<float>& value, float* out, int numSamples) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill_n (out, numSamples, value.getTargetValue());
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        out[i] = value.getNextValue();
}

// Sample by sample across the eight combs, whose one-pole recursions then overlap; out receives
// their sum in JUCE's order. With SSE2 the eight recursions run as two vectors, over runs in which
// no line wraps: the same operations on the same values, lane by lane.
void ReverbTank::runCombs (Channel& channel, const float* in, const float* dampRamp, const float* feedbackLevel, float* out, int numSamples) noexcept
{
#if ZU_REVERB_SSE2
    const auto tenth = _mm_set1_ps (0.1f);
    const auto undenormalisedLanes = [tenth] (__m128 x)
    { return _mm_sub_ps (_mm_add_ps (x, tenth), tenth); };
    auto lastLow = _mm_loadu_ps (channel.combLast.data());
    auto lastHigh = _mm_loadu_ps (channel.combLast.data() + 4);

    for (int done = 0; done < numSamples;)
    {
        int n = numSamples - done;
        std::array<float*, numCombs> p;
        for (size_t j = 0; j < (size_t) numCombs; ++j)
        {
            auto& line = channel.combs[j];
            n = std::min (n, line.size - line.index);
            p[j] = line.data + line.index;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto k = done + i;
            const auto d = _mm_set1_ps (dampRamp[k]), keep = _mm_set1_ps (1.0f - dampRamp[k]);
            const auto f = _mm_set1_ps (feedbackLevel[k]), x = _mm_set1_ps (in[k]);
            const float o0 = p[0][i], o1 = p[1][i], o2 = p[2][i], o3 = p[3][i];
            const float o4 = p[4][i], o5 = p[5][i], o6 = p[6][i], o7 = p[7][i];
            lastLow = undenormalisedLanes (_mm_add_ps (_mm_mul_ps (_mm_setr_ps (o0, o1, o2, o3), keep), _mm_mul_ps (lastLow, d)));
            lastHigh = undenormalisedLanes (_mm_add_ps (_mm_mul_ps (_mm_setr_ps (o4, o5, o6, o7), keep), _mm_mul_ps (lastHigh, d)));
            alignas (16) float written[numCombs];
            _mm_store_ps (written, undenormalisedLanes (_mm_add_ps (x, _mm_mul_ps (lastLow, f))));
            _mm_store_ps (written + 4, undenormalisedLanes (_mm_add_ps (x, _mm_mul_ps (lastHigh, f))));
            for (size_t j = 0; j < (size_t) numCombs; ++j)
                p[j][i] = written[j];
            out[k] = 0.0f + o0 + o1 + o2 + o3 + o4 + o5 + o6 + o7;
        }

        for (auto& line : channel.combs)
            line.index = line.index + n == line.size ? 0 : line.index + n;
        done += n;
    }

    _mm_storeu_ps (channel.combLast.data(), lastLow);
    _mm_storeu_ps (channel.combLast.data() + 4, lastHigh);
#else
    std::array<float*, numCombs> data;
    std::array<int, numCombs> index, size;
    auto last = channel.combLast;
    for (size_t j = 0; j < (size_t) numCombs; ++j)
    {
        data[j] = channel.combs[j].data;
        index[j] = channel.combs[j].index;
        size[j] = channel.combs[j].size;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = dampRamp[i], f = feedbackLevel[i], x = in[i];
        const auto keep = 1.0f - d;
        float sum = 0.0f;
        for (size_t j = 0; j < (size_t) numCombs; ++j)
        {
            auto& slot = data[j][index[j]];
            const auto output = slot;
            last[j] = undenormalised ((output * keep) + (last[j] * d));
            slot = undenormalised (x + (last[j] * f));
            index[j] = index[j] + 1 == size[j] ? 0 : index[j] + 1;
            sum += output;
        }
        out[i] = sum;
    }

    channel.combLast = last;
    for (size_t j = 0; j < (size_t) numCombs; ++j)
        channel.combs[j].index = index[j];
#endif
}

// No read in a stretch meets a write of the same stretch, so each all-pass runs as a plain loop.
void ReverbTank::runAllPass (Line& line, float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (numSamples - done, line.size - line.index);
        auto* __restrict buffer = line.data + line.index;
        auto* __restrict x = samples + done;
        for (int i = 0; i < n; ++i)
        {
            const auto buffered = buffer[i];
            const auto in = x[i];
            buffer[i] = undenormalised (in + (buffered * 0.5f));
            x[i] = buffered - in;
        }
        done += n;
        line.index += n;
        if (line.index == line.size)
            line.index = 0;
    }
}

template <int numChannels>
void ReverbTank::processStretch (float* const* io, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (numChannels == 2 ? io[0][i] + io[1][i] : io[0][i]) * gain;

    fillRamp (damping, damp.data(), n);
    fillRamp (feedback, feedbackRamp.data(), n);
    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[(size_t) c];
        auto* out = wet[(size_t) c].data();
        runCombs (channel, input.data(), damp.data(), feedbackRamp.data(), out, n);
        for (auto& line : channel.allPasses)
            runAllPass (line, out, n);
    }

    fillRamp (dryGain, dry.data(), n);
    fillRamp (wetGain1, wet1.data(), n);
    if constexpr (numChannels == 2)
    {
        fillRamp (wetGain2, wet2.data(), n);
        const auto* outL = wet[0].data();
        const auto* outR = wet[1].data();
        for (int i = 0; i < n; ++i)
        {
            io[0][i] = outL[i] * wet1[(size_t) i] + outR[i] * wet2[(size_t) i] + io[0][i] * dry[(size_t) i];
            io[1][i] = outR[i] * wet1[(size_t) i] + outL[i] * wet2[(size_t) i] + io[1][i] * dry[(size_t) i];
        }
    }
    else
    {
        const auto* out = wet[0].data();
        for (int i = 0; i < n; ++i)
            io[0][i] = out[i] * wet1[(size_t) i] + io[0][i] * dry[(size_t) i];
    }
}

void ReverbTank::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples; done += stretch)
    {
        float* const io[] = { left + done, right + done };
        processStretch<2> (io, std::min (stretch, numSamples - done));
    }
}

void ReverbTank::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples; done += stretch)
    {
        float* const io[] = { samples + done };
        processStretch<1> (io, std::min (stretch, numSamples - done));
    }
}
} // namespace zu::dsp
