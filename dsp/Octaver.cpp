/*
 * Mixes pitch-shifted copies of a stereo block with the block itself and writes the result back in
 * place. process() takes the gain targets from the atomics, copies the input, decides which voices
 * need to run, fills one buffer per shifted voice and channel, then lets mixVoices() sum them
 * under smoothed gains ahead of the high-pass. prepare() must run first, since it sizes the
 * buffers and sets up the filters, banks and taps.
 */
#include "dsp/Octaver.h"

namespace zu::dsp
{
namespace
{
    // A gain of 0.001 is -60 dB; at or below it a voice counts as silent.
    constexpr float runningThreshold = 0.001f;
    constexpr float downShiftBoost = 1.4125376f; // +3 dB for the windowed tap pairs

    float tapPair (std::array<FractionalDelayTap, 2>& taps, float x) noexcept
    {
        return taps[0].process (x) + taps[1].process (x);
    }
} // namespace

void Octaver::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = newMaxBlockSize;

    for (auto* buffer : { &inputCopy, &minusTwoOut, &minusOneOut, &plusOneOut, &plusTwoOut })
    {
        buffer->setSize (2, maxBlockSize);
        buffer->clear();
    }

    for (size_t v = 0; v < voiceSmoothers.size(); ++v)
    {
        // The ramp length is given in samples, here 5 ms: 240 steps at 48000 Hz.
        voiceSmoothers[v].reset ((int) (sampleRate * 5.0 / 1000.0));
        // Set after reset(), so the first block starts at the stored gains without a ramp.
        voiceSmoothers[v].setCurrentAndTargetValue (voiceGains[v].load());
    }

    for (size_t c = 0; c < 2; ++c)
    {
        plusOneBanks[c].design (2.0, 5.0, 4.5, sampleRate);
        plusTwoBanks[c].design (3.0, 6.0, 2.75, sampleRate);
        // The speed is the frequency ratio: 0.5 lowers the pitch by one octave, 0.25 by two.
        prepareTaps (minusOneTaps[c], 0.5f);
        prepareTaps (minusTwoTaps[c], 0.25f);
        highPass[c].setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 20.0));
        highPass[c].reset();
    }
}

void Octaver::prepareTaps (TapPair& taps, float speed)
{
    for (size_t t = 0; t < taps.size(); ++t)
    {
        // The two taps of a pair start at 0 and 0.5, so they do not run in step; tapPair() adds
        // their outputs.
        taps[t].prepare (sampleRate, t == 0 ? 0.0f : 0.5f);
        taps[t].setSpeed (speed);
        taps[t].reset();
    }
}

void Octaver::process (float* left, float* right, int numSamples) noexcept
{
    // The targets must be updated first, because the choice of running voices below depends on
    // them.
    for (size_t v = 0; v < voiceSmoothers.size(); ++v)
        voiceSmoothers[v].setTargetValue (voiceGains[v].load());

    // The mix overwrites left and right, so the base voice needs its own copy. numSamples must not
    // exceed the prepared maxBlockSize: the buffers hold no more, and the block is not cut into
    // slices.
    inputCopy.copyFrom (0, 0, left, numSamples);
    inputCopy.copyFrom (1, 0, right, numSamples);
    // mixVoices() reads every buffer, so a voice that is not run must leave zeros rather than its
    // last output.
    for (auto* buffer : { &minusTwoOut, &minusOneOut, &plusOneOut, &plusTwoOut })
        buffer->clear (0, numSamples);

    // A silent voice whose ramp has ended costs nothing and keeps its state for later.
    std::array<bool, numVoices> running {};
    // The isSmoothing() test keeps a voice running while it fades out: with a gain going from 0.5
    // to 0, the target is already silent but the ramp is still audible.
    for (size_t v = 0; v < running.size(); ++v)
        running[v] = voiceSmoothers[v].getTargetValue() > runningThreshold || voiceSmoothers[v].isSmoothing();

    runShiftedVoices (0, left, numSamples, running);
    runShiftedVoices (1, right, numSamples, running);

    for (int c = 0; c < 2; ++c)
    {
        if (running[minusTwo])
            juce::FloatVectorOperations::multiply (minusTwoOut.getWritePointer (c), downShiftBoost, numSamples);
        if (running[minusOne])
            juce::FloatVectorOperations::multiply (minusOneOut.getWritePointer (c), downShiftBoost, numSamples);
    }

    mixVoices (left, right, numSamples);
    highPass[0].processSamples (left, numSamples);
    highPass[1].processSamples (right, numSamples);
}

void Octaver::runShiftedVoices (int channel, const float* input, int numSamples, const std::array<bool, numVoices>& running) noexcept
{
    const auto c = (size_t) channel;

    if (running[minusTwo])
    {
        // The taps keep state from sample to sample, so each channel has its own pair and the
        // samples must go through in order.
        auto* out = minusTwoOut.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            out[i] = tapPair (minusTwoTaps[c], input[i]);
    }

    if (running[minusOne])
    {
        auto* out = minusOneOut.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            out[i] = tapPair (minusOneTaps[c], input[i]);
    }

    if (running[plusOne])
    {
        auto* out = plusOneOut.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            out[i] = plusOneBanks[c].process (input[i], 1);
    }

    if (running[plusTwo])
    {
        auto* out = plusTwoOut.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            out[i] = plusTwoBanks[c].process (input[i], 2);
    }
}

void Octaver::mixVoices (float* left, float* right, int numSamples) noexcept
{
    const float* baseIn[] { inputCopy.getReadPointer (0), inputCopy.getReadPointer (1) };
    const float* minusTwoIn[] { minusTwoOut.getReadPointer (0), minusTwoOut.getReadPointer (1) };
    const float* minusOneIn[] { minusOneOut.getReadPointer (0), minusOneOut.getReadPointer (1) };
    const float* plusOneIn[] { plusOneOut.getReadPointer (0), plusOneOut.getReadPointer (1) };
    const float* plusTwoIn[] { plusTwoOut.getReadPointer (0), plusTwoOut.getReadPointer (1) };
    float* out[] { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        // One smoother step per sample, shared by both channels.
        const float gMinusTwo = voiceSmoothers[minusTwo].getNextValue();
        const float gMinusOne = voiceSmoothers[minusOne].getNextValue();
        const float gBase = voiceSmoothers[base].getNextValue();
        const float gPlusOne = voiceSmoothers[plusOne].getNextValue();
        const float gPlusTwo = voiceSmoothers[plusTwo].getNextValue();

        for (int c = 0; c < 2; ++c)
            out[c][i] = gMinusTwo * minusTwoIn[c][i] + gBase * baseIn[c][i] + gMinusOne * minusOneIn[c][i]
                        + gPlusOne * plusOneIn[c][i] + gPlusTwo * plusTwoIn[c][i];
    }
}
} // namespace zu::dsp
