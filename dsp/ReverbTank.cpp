/*
 * Reproduces JUCE's reverb with eight parallel combs followed by four all-passes in series for
 * each channel. Audio is handled in stretches: the scaled input and parameter ramps are written to
 * scratch arrays, then each stage runs over the whole stretch before the next. A stretch is no
 * longer than the shortest delay line, so no line wraps more than once in it. setSampleRate lays
 * all lines out in one block of memory and must run again when the rate changes.
 */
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
    // Each right-channel line is longer by this many samples at 44.1 kHz, so the two channels'
    // echoes fall at different times although they share one input.
    constexpr int stereoSpread = 23;

    // JUCE_UNDENORMALISE as JUCE applies it on this platform: it also rounds tiny values, so it
    // belongs to the arithmetic that must match.
    inline float undenormalised (float x) noexcept
    {
        // Values far below the precision of 0.1f vanish: 1e-9 is lost in the addition and comes
        // back as 0. The two steps must stay separate, since folding them together would return x
        // unchanged.
        x += 0.1f;
        x -= 0.1f;
        return x;
    }
} // namespace

// Parameters go first, because setSampleRate resets the smoothers and makes them start at the
// targets already set.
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
    // The first gain feeds a channel's own output, the second the opposite one. Wet level 1 gives
    // 3 and 0 at width 1, and 1.5 each at width 0, where both sides carry the same wet signal.
    wetGain1.setTargetValue (0.5f * wetLevel * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wetLevel * (1.0f - newParameters.width));
    // Freezing closes the input, so the held sound takes in nothing new.
    gain = newParameters.freezeMode >= 0.5f ? 0.0f : 0.015f;
    // Stored before updateDamping, which reads the member and not the argument.
    parameters = newParameters;
    updateDamping();
}

// Room sizes from 0 to 1 map to feedback from 0.7 to 0.98, so the combs decay; 0.5 gives 0.84.
// Frozen, feedback is exactly 1 with no damping, and the combs hold their contents.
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
    // Line lengths scale from 44.1 kHz in integer arithmetic, rounding down: the first left comb
    // of 1116 becomes 1214 at 48000 Hz. The floor of 1 keeps a line usable at very low rates.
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
    // All memory is allocated before any line is placed, because each line keeps a raw pointer
    // into it and a later resize could leave those pointers dangling.
    memory.assign (total, 0.0f);

    auto* next = memory.data();
    stretch = maximumStretch;
    const auto place = [&] (Line& line, int size)
    {
        line = { next, size, 0 };
        next += size;
        // Shrinks the stretch to the shortest line, such as the 225-sample all-pass at 44.1 kHz,
        // unless maximumStretch is already smaller.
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
    // Resetting also ends any running ramp at its target; later changes take 10 ms.
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, smoothTime);
    reset();
}

// The lines' positions need no reset: a ring of zeros reads the same from anywhere.
void ReverbTank::reset() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
    // The damping filters' memory lies outside the delay lines, so it has to be cleared separately
    // or old sound would leak back in.
    for (auto& channel : channels)
        channel.combLast.fill (0.0f);
}

// Moves the smoother on by numSamples, so it may be called just once per stretch for each value; a
// second call would speed up the ramp.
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
// their sum in JUCE's order. With SSE2 the eight recursions of each channel run as two vectors, both
// channels in one loop (they share the input and the ramps) so that four recursions overlap, over
// runs in which no line wraps: the same operations on the same values, lane by lane.
template <size_t numChannels>
void ReverbTank::runCombs (Channel* channel, const float* in, const float* dampRamp, const float* feedbackLevel, float* const* out, int numSamples) noexcept
{
#if ZU_REVERB_SSE2
    const auto tenth = _mm_set1_ps (0.1f);
    const auto undenormalisedLanes = [tenth] (__m128 x)
    { return _mm_sub_ps (_mm_add_ps (x, tenth), tenth); };
    __m128 lastLow[numChannels], lastHigh[numChannels];
    for (size_t c = 0; c < numChannels; ++c)
    {
        lastLow[c] = _mm_loadu_ps (channel[c].combLast.data());
        lastHigh[c] = _mm_loadu_ps (channel[c].combLast.data() + 4);
    }

    for (int done = 0; done < numSamples;)
    {
        int n = numSamples - done;
        float* p[numChannels][numCombs];
        for (size_t c = 0; c < numChannels; ++c)
            for (size_t j = 0; j < (size_t) numCombs; ++j)
            {
                auto& line = channel[c].combs[j];
                // The run ends where the first line of any channel reaches its end: a line of 1116
                // at index 1000 allows 116 samples. The inner loop then needs no wrap test.
                n = std::min (n, line.size - line.index);
                p[c][j] = line.data + line.index;
            }

        for (int i = 0; i < n; ++i)
        {
            const auto k = done + i;
            const auto d = _mm_set1_ps (dampRamp[k]), keep = _mm_set1_ps (1.0f - dampRamp[k]);
            const auto f = _mm_set1_ps (feedbackLevel[k]), x = _mm_set1_ps (in[k]);
            for (size_t c = 0; c < numChannels; ++c)
            {
                auto* lines = p[c];
                // All eight outputs are read before the same slots are overwritten below, which
                // makes each comb's delay its full line length.
                const float o0 = lines[0][i], o1 = lines[1][i], o2 = lines[2][i], o3 = lines[3][i];
                const float o4 = lines[4][i], o5 = lines[5][i], o6 = lines[6][i], o7 = lines[7][i];
                // One-pole low-pass in the feedback path: with damping 0.2, the new state is 0.8
                // of the comb output plus 0.2 of the previous state.
                lastLow[c] = undenormalisedLanes (_mm_add_ps (_mm_mul_ps (_mm_setr_ps (o0, o1, o2, o3), keep), _mm_mul_ps (lastLow[c], d)));
                lastHigh[c] = undenormalisedLanes (_mm_add_ps (_mm_mul_ps (_mm_setr_ps (o4, o5, o6, o7), keep), _mm_mul_ps (lastHigh[c], d)));
                alignas (16) float written[numCombs];
                _mm_store_ps (written, undenormalisedLanes (_mm_add_ps (x, _mm_mul_ps (lastLow[c], f))));
                _mm_store_ps (written + 4, undenormalisedLanes (_mm_add_ps (x, _mm_mul_ps (lastHigh[c], f))));
                for (size_t j = 0; j < (size_t) numCombs; ++j)
                    lines[j][i] = written[j];
                // The sum uses the undamped outputs. Leading zero and left-to-right order match
                // the scalar loop, since float addition gives different rounding in another order.
                out[c][k] = 0.0f + o0 + o1 + o2 + o3 + o4 + o5 + o6 + o7;
            }
        }

        for (size_t c = 0; c < numChannels; ++c)
            for (auto& line : channel[c].combs)
                line.index = line.index + n == line.size ? 0 : line.index + n;
        done += n;
    }

    // The filter states lived in registers during the loop and must be stored for the next stretch
    // to continue from them.
    for (size_t c = 0; c < numChannels; ++c)
    {
        _mm_storeu_ps (channel[c].combLast.data(), lastLow[c]);
        _mm_storeu_ps (channel[c].combLast.data() + 4, lastHigh[c]);
    }
#else
    for (size_t c = 0; c < numChannels; ++c)
    {
        std::array<float*, numCombs> data;
        std::array<int, numCombs> index, size;
        // Works on local copies of the filter states and indices; they are written back after the
        // loop, while the samples go straight to the lines.
        auto last = channel[c].combLast;
        for (size_t j = 0; j < (size_t) numCombs; ++j)
        {
            data[j] = channel[c].combs[j].data;
            index[j] = channel[c].combs[j].index;
            size[j] = channel[c].combs[j].size;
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
            out[c][i] = sum;
        }

        channel[c].combLast = last;
        for (size_t j = 0; j < (size_t) numCombs; ++j)
            channel[c].combs[j].index = index[j];
    }
#endif
}

// No read in a stretch meets a write of the same stretch, so each all-pass runs as a plain loop.
void ReverbTank::runAllPass (Line& line, float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (numSamples - done, line.size - line.index);
        // The promise of no overlap holds because the lines live in memory and the samples in the
        // separate wet buffers.
        auto* __restrict buffer = line.data + line.index;
        auto* __restrict x = samples + done;
        int i = 0;
#if ZU_REVERB_SSE2
        const auto half = _mm_set1_ps (0.5f), tenth = _mm_set1_ps (0.1f);
        for (; i + 4 <= n; i += 4)
        {
            const auto buffered = _mm_loadu_ps (buffer + i);
            const auto in = _mm_loadu_ps (x + i);
            // An impulse of 1 into an empty line stores 1 and puts out -1; one line length later
            // it puts out 1 and stores 0.5, so its echoes halve on each pass.
            _mm_storeu_ps (buffer + i, _mm_sub_ps (_mm_add_ps (_mm_add_ps (in, _mm_mul_ps (buffered, half)), tenth), tenth));
            _mm_storeu_ps (x + i, _mm_sub_ps (buffered, in));
        }
#endif
        // Finishes the samples left over from groups of four, or the whole run without SSE2: a run
        // of 225 leaves one.
        for (; i < n; ++i)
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
    // Both channels' combs get the same sum, so stereo width comes from the different line lengths
    // and the wet gains. Taking the input first also lets io be overwritten at the end.
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (numChannels == 2 ? io[0][i] + io[1][i] : io[0][i]) * gain;

    fillRamp (damping, damp.data(), n);
    fillRamp (feedback, feedbackRamp.data(), n);
    float* const wetOut[] = { wet[0].data(), wet[1].data() };
    runCombs<(size_t) numChannels> (channels.data(), input.data(), damp.data(), feedbackRamp.data(), wetOut, n);
    // The all-passes work in place on the wet buffer, each taking the output of the one before.
    for (int c = 0; c < numChannels; ++c)
        for (auto& line : channels[(size_t) c].allPasses)
            runAllPass (line, wetOut[c], n);

    fillRamp (dryGain, dry.data(), n);
    fillRamp (wetGain1, wet1.data(), n);
    if constexpr (numChannels == 2)
    {
        fillRamp (wetGain2, wet2.data(), n);
        const auto* outL = wet[0].data();
        const auto* outR = wet[1].data();
        for (int i = 0; i < n; ++i)
        {
            // Each channel's dry sample is read in the statement that replaces it, and the wet
            // values come from separate buffers, so writing left first does not disturb right.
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
    // Splitting leaves the sound unchanged, as lines, filter states and ramps carry over: with a
    // stretch of 200, 512 samples run as 200, 200 and 112.
    for (int done = 0; done < numSamples; done += stretch)
    {
        float* const io[] = { left + done, right + done };
        processStretch<2> (io, std::min (stretch, numSamples - done));
    }
}

// Only the first channel's lines advance here; those of the second keep their contents until a
// stereo block or a reset.
void ReverbTank::processMono (float* samples, int numSamples) noexcept
{
    for (int done = 0; done < numSamples; done += stretch)
    {
        float* const io[] = { samples + done };
        processStretch<1> (io, std::min (stretch, numSamples - done));
    }
}
} // namespace zu::dsp
