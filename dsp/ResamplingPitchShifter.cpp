/*
 * Writes each input sample into a stereo ring, then plays it back through one read head or, during
 * a splice, two, whose steps of ratio samples change the pitch. Within process a sample is stored
 * first, then the fade advances, the heads are read and moved, and the head's distance from the
 * write index decides whether a new splice begins. The setters only publish atomics, which process
 * reads once per block, while the voices, indices and smoothed ratio belong to prepare and
 * process. Run prepare before process, because the fade and window lengths depend on the sample
 * rate.
 */
#include "dsp/ResamplingPitchShifter.h"
#include "dsp/FastInverseSqrt.h"

#include <algorithm>
#include <cmath>
#include <juce_core/juce_core.h>

namespace zu::dsp
{
namespace
{
    constexpr float passThroughTolerance = 0.0001f;
    constexpr float audibleGain = 0.0001f;
    constexpr int maximumWindow = 8192;

    // The window grows with the distance of the ratio from 1 in either direction, because heads
    // drift faster there and need more room between splices. Ratio 2 with a fade of 220 gives ceil
    // (2 * 2 + 2) = 6 fades, or 1320 samples; ratio 0.25 has a spread of 4 and gives 10 fades, or
    // 2200.
    int windowFor (float ratio, int crossfadeLength) noexcept
    {
        const auto spread = std::max (ratio, 1.0f / std::max (ratio, 0.001f));
        const auto multiple = std::max (4, (int) std::ceil (2.0f * spread + 2.0f));
        return std::max (std::min (maximumWindow, multiple * crossfadeLength), 4 * crossfadeLength);
    }

    // 4-point Catmull-Rom interpolation between y0 and y1.
    float cubic (float ym1, float y0, float y1, float y2, float f) noexcept
    {
        // The curve passes through y0 at f = 0 and y1 at f = 1, so a head on a whole position
        // returns the stored sample unchanged.
        return y0 + f * (0.5f * (y1 - ym1) + f * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + f * (0.5f * (y2 - ym1) + 1.5f * (y0 - y1))));
    }
} // namespace

void ResamplingPitchShifter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The fade length comes first, because the window is a multiple of it and voice 0 below is
    // placed by the window.
    updateCrossfadeSamples();
    recomputeWindow();
    // Sets a glide time constant of about 3 ms: at 44100 Hz that is 132.3 samples, so each sample
    // closes about 0.76 % of the remaining gap to the target.
    smoothingCoefficient = 1.0f - 1.0f / (float) (newSampleRate * 0.003);

    bufferLeft.fill (0.0f);
    bufferRight.fill (0.0f);
    writeIndex = 0;

    // With the write index at 0, a window of 1024 puts the first head at 16384 - 1024 = 15360, in
    // the silent end of the ring.
    voices[0] = { (float) ((ringSize - window.load()) & ringMask), 1.0f, true };
    voices[1] = {};
    currentVoice = 0;
    crossfadeProgress = 0.0f;
    crossfading = false;

    // Starting on the target avoids an audible pitch glide at the start of playback.
    smoothedRatio = currentRatio = targetRatio.load();
}

void ResamplingPitchShifter::setSemitones (float newSemitones)
{
    const auto clamped = juce::jlimit (-24.0f, 24.0f, newSemitones);
    semitones = clamped;
    // Twelve semitones double the ratio; the clamp keeps it between 0.25 and 4.
    targetRatio = std::pow (2.0f, clamped / 12.0f);
    recomputeWindow();
}

void ResamplingPitchShifter::setCrossfadeMs (float milliseconds)
{
    crossfadeMs = juce::jlimit (1.0f, 20.0f, milliseconds);
    updateCrossfadeSamples();
    recomputeWindow();
}

void ResamplingPitchShifter::updateCrossfadeSamples() noexcept
{
    // 5 ms at 44100 Hz is 220.5, cut to 220. The upper bound of 1024 matters at high rates: 20 ms
    // at 96000 Hz would be 1920 samples.
    crossfadeSamples = juce::jlimit (32, 1024, (int) ((double) crossfadeMs.load() * sampleRate / 1000.0));
}

void ResamplingPitchShifter::recomputeWindow() noexcept
{
    window = windowFor (targetRatio.load(), crossfadeSamples.load());
}

void ResamplingPitchShifter::process (float* left, float* right, int numSamples) noexcept
{
    // One consistent view of the settings for the whole block.
    const int windowLength = window.load();
    const int crossfadeLength = crossfadeSamples.load();
    const float target = targetRatio.load();
    const float glide = 1.0f - smoothingCoefficient;
    const float fadeStep = 1.0f / (float) crossfadeLength;

    for (int i = 0; i < numSamples; ++i)
    {
        smoothedRatio += (target - smoothedRatio) * glide;
        currentRatio = smoothedRatio;

        bufferLeft[(size_t) writeIndex] = left[i];
        bufferRight[(size_t) writeIndex] = right[i];

        // At unity the output is a plain delay of one window, without interpolation. A running
        // crossfade has to finish first, since both heads are still audible.
        if (! crossfading && std::abs (smoothedRatio - 1.0f) < passThroughTolerance)
        {
            const int k = (writeIndex - windowLength) & ringMask;
            left[i] = bufferLeft[(size_t) k];
            right[i] = bufferRight[(size_t) k];
            // The playing head is kept at the delayed sample, so that the interpolating path has a
            // position to continue from when the ratio leaves 1.
            voices[(size_t) currentVoice].readPosition = (float) k;
            writeIndex = (writeIndex + 1) & ringMask;
            continue;
        }

        if (crossfading)
            stepCrossfade (fadeStep);

        float outLeft = 0.0f, outRight = 0.0f;
        readVoices (outLeft, outRight);

        // Tested after the heads have moved, so the distance is up to date; a splice begun here is
        // first heard on the next sample.
        if (! crossfading && spliceDue (crossfadeLength, target))
            startSplice (windowLength, crossfadeLength);

        writeIndex = (writeIndex + 1) & ringMask;
        left[i] = outLeft;
        right[i] = outRight;
    }
}

void ResamplingPitchShifter::stepCrossfade (float fadeStep) noexcept
{
    crossfadeProgress += fadeStep;
    const auto angle = std::min (1.0f, crossfadeProgress) * juce::MathConstants<float>::halfPi;
    auto& incoming = voices[(size_t) (1 - currentVoice)];
    auto& outgoing = voices[(size_t) currentVoice];
    // Sine and cosine keep the squared gains summing to 1: halfway through, both are about 0.707.
    incoming.gain = std::sin (angle);
    outgoing.gain = std::cos (angle);

    if (crossfadeProgress >= 1.0f)
    {
        crossfading = false;
        crossfadeProgress = 0.0f;
        // Clearing both the flag and the gain makes readVoices skip the old head, which then stays
        // still until a splice places it again.
        outgoing.active = false;
        outgoing.gain = 0.0f;
        incoming.gain = 1.0f;
        currentVoice = 1 - currentVoice;
    }
}

void ResamplingPitchShifter::readVoices (float& outLeft, float& outRight) noexcept
{
    for (auto& voice : voices)
    {
        if (! voice.active && voice.gain < audibleGain)
            continue;

        // The whole part selects the samples and the fraction drives the curve. The four taps span
        // k - 1 to k + 2, so a head needs two written samples ahead of it.
        const auto k = (int) voice.readPosition;
        const auto f = voice.readPosition - (float) k;
        const auto at = [k] (int offset)
        { return (size_t) ((k + offset) & ringMask); };

        outLeft += voice.gain * cubic (bufferLeft[at (-1)], bufferLeft[at (0)], bufferLeft[at (1)], bufferLeft[at (2)], f);
        outRight += voice.gain
                    * cubic (bufferRight[at (-1)], bufferRight[at (0)], bufferRight[at (1)], bufferRight[at (2)], f);

        voice.readPosition += currentRatio;
        while (voice.readPosition >= (float) ringSize)
            voice.readPosition -= (float) ringSize;
    }
}

// Distance is how far the playing head trails the write index, unwrapped to stay non-negative.
// With a fade of 220, ratio 2 splices below max (440, 224) = 440 and ratio 4 below max (440, 664)
// = 664. Slow ratios splice beyond 16384 - 440 = 15944, before the write head laps the reader.
bool ResamplingPitchShifter::spliceDue (int crossfadeLength, float targetRatioForBlock) const noexcept
{
    auto distance = (float) writeIndex - voices[(size_t) currentVoice].readPosition;
    if (distance < 0.0f)
        distance += (float) ringSize;

    const auto x = (float) crossfadeLength;

    if (smoothedRatio > 1.0f)
    {
        // The outgoing head keeps gaining (r - 1) samples per sample on the write head for the X
        // samples of the crossfade; it must start far enough back never to read past the write index.
        const auto fastest = std::max (smoothedRatio, targetRatioForBlock);
        return distance < std::max (2.0f * x, (fastest - 1.0f) * x + 4.0f);
    }

    return smoothedRatio < 1.0f && distance > (float) ringSize - 2.0f * x;
}

void ResamplingPitchShifter::startSplice (int windowLength, int crossfadeLength) noexcept
{
    crossfading = true;
    crossfadeProgress = 0.0f;
    // The search is centred one window back, so the new head's real distance can differ from the
    // window by up to the search radius.
    const int centre = (writeIndex - windowLength) & ringMask;
    auto& incoming = voices[(size_t) (1 - currentVoice)];
    incoming.readPosition = findSplicePoint (centre, voices[(size_t) currentVoice].readPosition, crossfadeLength);
    incoming.gain = 0.0f;
    incoming.active = true;
}

// Compares the left samples ahead of the playing head with those at each lag around the centre and
// returns the best match. Both channels share the result, which keeps them aligned. A fade of 220
// gives radius 128 and length 64, hence 257 lags over 320 candidate samples.
float ResamplingPitchShifter::findSplicePoint (int centre, float currentPosition, int crossfadeLength) const noexcept
{
    constexpr int maximumRadius = 128, maximumLength = 64;
    const int radius = std::min (crossfadeLength, maximumRadius);
    const int length = std::min (radius, maximumLength);
    const int q = (int) currentPosition;

    // Contiguous copies of the two neighbourhoods, so the products run without ring wrapping.
    std::array<float, maximumLength> reference;
    std::array<float, 2 * maximumRadius + maximumLength> candidates;
    for (int k = 0; k < length; ++k)
        reference[(size_t) k] = bufferLeft[(size_t) ((q + k) & ringMask)];
    for (int k = 0; k < 2 * radius + length; ++k)
        candidates[(size_t) k] = bufferLeft[(size_t) ((centre - radius + k) & ringMask)];

    float referenceEnergy = 0.0f;
    for (int k = 0; k < length; ++k)
        referenceEnergy += reference[(size_t) k] * reference[(size_t) k];

    // Below any normalised correlation, so the first lag is accepted. Later ties lose, and
    // silence, scoring 0 everywhere, therefore picks -radius.
    float bestScore = -2.0f;
    int bestLag = -radius;
    for (int lag = -radius; lag <= radius; ++lag)
    {
        const float* s = candidates.data() + (lag + radius);
        float candidateEnergy = 0.0f, product = 0.0f;
        for (int k = 0; k < length; ++k)
        {
            candidateEnergy += s[k] * s[k];
            product += s[k] * reference[(size_t) k];
        }

        const auto energy = candidateEnergy * referenceEnergy;
        // Dividing by the energies compares shape rather than loudness; the threshold keeps
        // near-silent input away from the inverse square root.
        const auto score = energy > 1.0e-16f ? product * fastInverseSqrt (energy) : 0.0f;
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = lag;
        }
    }

    return (float) ((centre + bestLag) & ringMask);
}
} // namespace zu::dsp
