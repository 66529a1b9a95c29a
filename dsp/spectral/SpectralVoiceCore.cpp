#include "dsp/spectral/SpectralVoiceCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zu::dsp
{
namespace
{
    using Complex = std::complex<float>;

    constexpr float voiceTwoPi = 6.283185307179586f;
    constexpr float primedWindowWeight = 0.1f;

    // Plain products: std::complex's operator* takes a slow path to handle infinities.
    inline Complex multiply (Complex a, Complex b) noexcept
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }

    // a * conj (b)
    inline Complex multiplyConj (Complex a, Complex b) noexcept
    {
        return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
    }

    inline float energyOf (Complex a) noexcept
    {
        return a.real() * a.real() + a.imag() * a.imag();
    }

    // Where a fractional bin falls: the band at or below it and the distance from that band.
    struct BinPosition
    {
        long index;
        float fraction;
    };

    inline BinPosition positionOf (float bin) noexcept
    {
        // floor without a library call; bins stay far inside the range of long.
        auto index = (long) bin;
        if ((float) index > bin)
            --index;
        return { index, bin - (float) index };
    }

    // Linear interpolation of a per-band value; neighbours outside 0..count-1 count as 0.
    template <typename Value, typename Get>
    inline Value interpolateAt (long count, BinPosition position, Get&& get) noexcept
    {
        const long i = position.index;
        Value a {}, b {};
        if (i >= 0 && i + 1 < count)
        {
            a = get (i);
            b = get (i + 1);
        }
        else
        {
            if (i >= 0 && i < count)
                a = get (i);
            if (i + 1 >= 0 && i + 1 < count)
                b = get (i + 1);
        }
        return a + (b - a) * position.fraction;
    }

    inline Complex inputAt (const SpectralVoiceCore::Band* row, long count, float bin) noexcept
    {
        return interpolateAt<Complex> (count, positionOf (bin), [row] (long i)
                                       { return row[i].input; });
    }

    // 1 / sqrt (x) for x > 0 from the processor's estimate and one Newton step (about 23 bits),
    // which waits far less than a division and a square root in a row.
    inline float reciprocalSqrt (float x) noexcept
    {
#if defined(__SSE__) || defined(__x86_64__)
        // An overflowed square gives 0, as the plain formula would; the Newton step would give NaN.
        if (! (x < std::numeric_limits<float>::max()))
            return 0.0f;
        const float estimate = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (x)));
        return estimate * (1.5f - 0.5f * x * estimate * estimate);
#else
        return 1.0f / std::sqrt (x);
#endif
    }

    inline Complex makeOutput (const SpectralVoiceCore::Prediction& prediction, Complex phase) noexcept
    {
        float norm = energyOf (phase);
        // A vanishing phase takes the input's own.
        if (norm <= 1.0e-15f)
        {
            phase = prediction.input;
            norm = energyOf (prediction.input) + 1.0e-15f;
        }
        return phase * (std::sqrt (prediction.energy) * reciprocalSqrt (norm));
    }

    template <typename Bands>
    void zeroBands (Bands& bands) noexcept
    {
        std::fill (bands.begin(), bands.end(), typename Bands::value_type {});
    }
} // namespace

SpectralVoiceCore::SpectralVoiceCore (uint32_t randomSeed)
    : randomEngine (randomSeed)
{
    transposeRatio.fill (1.0f);
    tonalityLimit.fill (1.0f);
    voiceActive.fill (true);
    activeVoiceCount = numVoices;
    for (int v = 0; v < numVoices; ++v)
        activeVoices[(size_t) v] = v;
}

void SpectralVoiceCore::configure (int channelCount, int blockSamples, int intervalSamples, bool split)
{
    splitComputation = split;
    channels = (size_t) channelCount;
    blockLength = (size_t) blockSamples;
    interval = (size_t) intervalSamples;

    analysis.configure (channels, channels, blockLength, interval + 1);
    analysis.setInterval (interval);
    analysis.reset (primedWindowWeight);
    stashedInput = analysis.getInputState();

    for (int v = 0; v < numVoices; ++v)
    {
        auto& stft = synthesis[(size_t) v];
        stft.configure (channels, channels, blockLength, interval + 1);
        stft.setInterval (interval);
        stft.reset (primedWindowWeight);
        stashedOutput[(size_t) v] = stft.getOutputState();
    }

    bands = analysis.getBands();
    fftSize = analysis.getFftSize();
    channelBands.assign (channels * bands, {});
    for (int v = 0; v < numVoices; ++v)
    {
        voiceBands[(size_t) v].assign (channels * bands, {});
        outputMap[(size_t) v].assign (bands, {});
        predictions[(size_t) v].assign (channels * bands, {});
    }
    // One slot more than the most runs there can be: every band writes into the next free one.
    peaks.assign (bands / 2 + 2, {});
    energy.assign (bands, 0.0f);
    smoothedEnergy.assign (bands, 0.0f);
    formantMetric.assign (bands + 2, 0.0f);
    longStep = std::max (1, (int) std::lround ((float) fftSize / (float) interval));

    // One interval's phase advance at each band centre, by the same running product every block
    // would compute.
    const float theta0 = voiceTwoPi * (0.5f / (float) fftSize) * (float) interval;
    const float deltaTheta = voiceTwoPi * (1.5f / (float) fftSize - 0.5f / (float) fftSize) * (float) interval;
    const Complex delta = std::polar (1.0f, deltaTheta);
    bandRotation.resize (bands);
    Complex rotation = std::polar (1.0f, theta0);
    for (auto& r : bandRotation)
    {
        r = rotation;
        rotation = multiply (rotation, delta);
    }

    clearBlockState();
}

void SpectralVoiceCore::reset() noexcept
{
    analysis.reset (primedWindowWeight);
    stashedInput = analysis.getInputState();
    for (size_t v = 0; v < numVoices; ++v)
    {
        synthesis[v].reset (primedWindowWeight);
        stashedOutput[v] = synthesis[v].getOutputState();
    }
    clearBands();

    prevInputOffset = -1;
    silenceSamples = 0;
    clearBlockState();
    frequencyEstimateWeighted = 0.0f;
    frequencyEstimateWeight = 0.0f;
}

void SpectralVoiceCore::clearBlockState() noexcept
{
    samplesSinceBlock = noBlock;
    blockSteps = stepsDone = 0;
    newSpectrum = reanalysePrediction = mappedFrequencies = processFormants = false;
    timeFactor = 0.0f;
}

void SpectralVoiceCore::clearBands() noexcept
{
    zeroBands (channelBands);
    for (auto& voice : voiceBands)
        zeroBands (voice);
}

uint64_t SpectralVoiceCore::splitStepTarget (uint64_t samplesSinceBlock, size_t interval, uint64_t blockSteps) noexcept
{
    const float fraction = (float) (samplesSinceBlock + 1) / (float) interval;
    return std::min (blockSteps, (uint64_t) (fraction * ((float) blockSteps + 0.999f)));
}

void SpectralVoiceCore::process (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept
{
    inputCopied = 0;

    float sumOfSquares = 0.0f;
    for (size_t c = 0; c < channels; ++c)
        for (int i = 0; i < inputSamples; ++i)
            sumOfSquares += inputs[c][i] * inputs[c][i];
    const bool silent = sumOfSquares < 1.0e-15f;

    if (silent && silenceSamples >= 2 * (uint64_t) blockLength)
    {
        bypassSilence (inputs, inputSamples, voiceOutputs, outputSamples);
        return;
    }

    if (silent)
    {
        silenceSamples += (uint64_t) std::max (0, inputSamples);
    }
    else
    {
        silenceResetArmed = true;
        silenceSamples = 0;
    }

    // In split mode the steps write the live synthesis state while the output is read from the
    // stash, so output can be read in runs between block starts.
    int runStart = 0;
    for (int o = 0; o < outputSamples; ++o)
    {
        if (samplesSinceBlock >= interval)
        {
            readVoiceOutputs (voiceOutputs, runStart, o);
            runStart = o;
            startBlock (inputs, o, inputSamples, outputSamples);
        }

        const auto target = splitComputation ? splitStepTarget (samplesSinceBlock, interval, blockSteps)
                                             : (samplesSinceBlock == 0 ? blockSteps : 0);
        for (; stepsDone < target; ++stepsDone)
            runBlockStep (stepsDone);

        ++samplesSinceBlock;
    }
    readVoiceOutputs (voiceOutputs, runStart, outputSamples);

    copyInput (inputs, inputSamples);
    prevInputOffset -= inputSamples;
}

void SpectralVoiceCore::bypassSilence (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept
{
    if (silenceResetArmed)
    {
        silenceResetArmed = false;
        clearBlockState();
        clearBands();
    }

    for (size_t v = 0; v < numVoices; ++v)
    {
        if (! voiceActive[v])
            continue;
        for (int c = 0; c < (int) channels; ++c)
        {
            float* out = voiceOutputs[v].getWritePointer (c);
            for (int i = 0; i < outputSamples; ++i)
                out[i] = inputSamples < 1 ? 0.0f : inputs[c][i % inputSamples];
        }
    }

    copyInput (inputs, inputSamples);
}

void SpectralVoiceCore::copyInput (const float* const* inputs, int to) noexcept
{
    const int count = std::min (to - inputCopied, (int) (interval + blockLength));
    if (count > 0)
    {
        for (size_t c = 0; c < channels; ++c)
            analysis.writeInput (c, 0, (size_t) count, inputs[c] + (to - count));
        analysis.advanceInput ((size_t) count);
    }
    inputCopied = to;
}

void SpectralVoiceCore::startBlock (const float* const* inputs, int outputIndex, int inputSamples, int outputSamples) noexcept
{
    stepsDone = blockSteps = samplesSinceBlock = 0;

    const int inputOffset = (int) std::lround ((float) outputIndex * (float) inputSamples / (float) outputSamples);
    const int inputInterval = inputOffset - prevInputOffset;
    prevInputOffset = inputOffset;

    copyInput (inputs, inputOffset);

    // Without split computation every step runs right here, on input and output that have not
    // moved on, so only split computation needs the stashed copies.
    if (splitComputation)
    {
        stashedInput = analysis.getInputState();
        for (size_t v = 0; v < numVoices; ++v)
        {
            if (! voiceActive[v])
                continue;
            stashedOutput[v] = synthesis[v].getOutputState();
            synthesis[v].moveOutput (interval);
        }
    }

    newSpectrum = inputInterval > 0;
    mappedFrequencies = std::any_of (transposeRatio.begin(), transposeRatio.end(), [] (float r)
                                     { return r != 1.0f; });
    reanalysePrediction = newSpectrum && std::abs (inputInterval - (int) interval) > 1;

    const uint64_t analysisSteps = channels + 1;
    if (newSpectrum)
        blockSteps += analysisSteps * (reanalysePrediction ? 2 : 1);

    processFormants = formantFactor != 1.0f || (formantCompensation && mappedFrequencies);
    timeFactor = (float) interval / (float) std::max (1, inputInterval);

    activeVoiceCount = 0;
    for (int v = 0; v < numVoices; ++v)
        if (voiceActive[(size_t) v])
            activeVoices[(size_t) activeVoiceCount++] = v;

    const uint64_t voices = (uint64_t) activeVoiceCount;
    spectrumSteps = (newSpectrum ? channels : 0) + (mappedFrequencies ? 4 : 0) + voices + (processFormants ? 3 * voices : 0)
                    + voices * channels + 8 * voices + (newSpectrum ? 1 : 0);
    blockSteps += spectrumSteps + 1 + channels;
}

void SpectralVoiceCore::analyseStashed (size_t channel, size_t samplesInPast) noexcept
{
    if (! splitComputation)
        return analysis.analyse (channel, samplesInPast);

    std::swap (analysis.getInputState(), stashedInput);
    analysis.analyse (channel, samplesInPast);
    std::swap (analysis.getInputState(), stashedInput);
}

// Steps 0 .. channels-1 analyse one channel each; step `channels` copies the spectra into the bands.
bool SpectralVoiceCore::runAnalysisStep (uint64_t step, size_t samplesInPast, std::complex<float> Band::*field) noexcept
{
    if (step < channels)
    {
        analyseStashed ((size_t) step, samplesInPast);
        return true;
    }
    if (step > channels)
        return false;

    for (size_t c = 0; c < channels; ++c)
    {
        const auto* spectrum = analysis.getSpectrum (c);
        for (size_t b = 0; b < bands; ++b)
            channelBands[c * bands + b].*field = spectrum[b];
    }
    return true;
}

void SpectralVoiceCore::runBlockStep (uint64_t step) noexcept
{
    // Reanalysis of the previous frame, then analysis of the current one.
    if (newSpectrum && reanalysePrediction)
    {
        if (runAnalysisStep (step, interval, &Band::prevInput))
            return;
        step -= channels + 1;
    }
    if (newSpectrum)
    {
        if (runAnalysisStep (step, 0, &Band::input))
            return;
        step -= channels + 1;
    }

    if (step < spectrumSteps)
    {
        processSpectrumStep ((size_t) step);
        return;
    }
    step -= spectrumSteps;

    if (step == 0)
    {
        for (size_t v = 0; v < numVoices; ++v)
        {
            if (! voiceActive[v])
                continue;
            for (size_t c = 0; c < channels; ++c)
            {
                Complex* spectrum = synthesis[v].getSpectrum (c);
                const VoiceBand* source = voiceBands[v].data() + c * bands;
                for (size_t b = 0; b < bands; ++b)
                    spectrum[b] = source[b].output;
            }
        }
        return;
    }

    const size_t channel = (size_t) step - 1;
    for (size_t v = 0; v < numVoices; ++v)
        if (voiceActive[v])
            synthesis[v].synthesise (channel);
}

void SpectralVoiceCore::readVoiceOutputs (VoiceBuffers& voiceOutputs, int from, int to) noexcept
{
    const int count = to - from;
    if (count <= 0)
        return;

    for (size_t v = 0; v < numVoices; ++v)
    {
        auto& buffer = voiceOutputs[v];
        if (! voiceActive[v])
        {
            for (int c = 0; c < (int) channels; ++c)
                std::fill_n (buffer.getWritePointer (c) + from, count, 0.0f);
            continue;
        }

        auto& stft = synthesis[v];
        if (splitComputation)
            std::swap (stft.getOutputState(), stashedOutput[v]);
        for (int c = 0; c < (int) channels; ++c)
            stft.readOutput ((size_t) c, 0, (size_t) count, buffer.getWritePointer (c) + from);
        stft.moveOutput ((size_t) count);
        if (splitComputation)
            std::swap (stft.getOutputState(), stashedOutput[v]);
    }
}

float SpectralVoiceCore::bandToFreq (float band) const noexcept
{
    return (band + 0.5f) / (float) fftSize;
}

float SpectralVoiceCore::freqToBand (float freq) const noexcept
{
    return freq * (float) fftSize - 0.5f;
}

// Below the tonality limit a partial is scaled by the ratio; above it, it is shifted by as much as
// the limit itself moves.
float SpectralVoiceCore::mapFreq (int voice, float freq) const noexcept
{
    const float ratio = transposeRatio[(size_t) voice];
    const float limit = tonalityLimit[(size_t) voice];
    return freq > limit ? freq + (ratio - 1.0f) * limit : ratio * freq;
}

void SpectralVoiceCore::processSpectrumStep (size_t step) noexcept
{
    const size_t voices = (size_t) activeVoiceCount;
    const auto voiceAt = [this] (size_t index)
    { return activeVoices[index]; };

    if (newSpectrum)
    {
        if (step < channels)
            return rotatePhases (step);
        step -= channels;
    }
    if (mappedFrequencies)
    {
        if (step < 4)
            return smoothEnergy (step);
        step -= 4;
    }
    if (step < voices)
    {
        findPeaks (voiceAt (step), step == 0);
        return buildOutputMap (voiceAt (step));
    }
    step -= voices;
    if (processFormants)
    {
        if (step < 3 * voices)
            return formantStep (voiceAt (step / 3), step % 3);
        step -= 3 * voices;
    }
    if (step < voices * channels)
    {
        // Without split computation the first channel's step runs every channel, sharing the
        // position of each band in the input between them.
        const size_t channel = step % channels;
        if (splitComputation)
            return predict (voiceAt (step / channels), channel, 1);
        if (channel == 0)
            predict (voiceAt (step / channels), 0, channels);
        return;
    }
    step -= voices * channels;
    if (step < 8 * voices)
        return verticalPhase (voiceAt (step / 8), step % 8);
    step -= 8 * voices;

    if (newSpectrum && step == 0)
        for (auto& band : channelBands)
            band.prevInput = band.input;
}

// Advances the stored phases by one interval at each band's centre frequency.
ZU_MULTI_TARGET void SpectralVoiceCore::rotatePhases (size_t channel) noexcept
{
    const auto rotate = [this] (auto* row, auto field)
    {
        for (size_t b = 0; b < bands; ++b)
            row[b].*field = multiply (row[b].*field, bandRotation[b]);
    };

    rotate (channelBands.data() + channel * bands, &Band::prevInput);
    for (size_t v = 0; v < numVoices; ++v)
        if (voiceActive[v])
            rotate (voiceBands[v].data() + channel * bands, &VoiceBand::output);
}

ZU_MULTI_TARGET void SpectralVoiceCore::smoothEnergy (size_t subStep) noexcept
{
    if (subStep == 0)
    {
        for (size_t b = 0; b < bands; ++b)
        {
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c)
            {
                auto& band = channelBands[c * bands + b];
                band.inputEnergy = energyOf (band.input);
                sum += band.inputEnergy;
            }
            energy[b] = sum;
        }
        smoothedEnergy = energy;
        smoothingState = 0.0f;
        return;
    }

    if (subStep > 2)
        return;

    // One backward and one forward pass; the state runs on between the passes and the sub-steps.
    // s + (x - s) * slew as s * keep + x * slew: the running state then waits on one multiply-add
    // per band (where the processor fuses them) instead of three dependent operations.
    const float slew = 1.0f / (0.5f * ((float) fftSize / (float) interval) + 1.0f);
    const float keep = 1.0f - slew;
    float s = smoothingState;
    float* e = smoothedEnergy.data();

    // Four bands at a time: within a group each band's state is its own input plus the decayed
    // inputs before it (two shifted multiply-adds), plus the decayed state the group starts from,
    // so the chain from group to group is one multiply-add long.
    using simd::Float4;
    const float keep2 = keep * keep;
    const Float4 carry { keep, keep2, keep2 * keep, keep2 * keep2 };
    const size_t tail = bands % 4;
    for (size_t b = bands; b-- > bands - tail;)
    {
        s = s * keep + e[b] * slew;
        e[b] = s;
    }
    for (size_t b = bands - tail; b >= 4; b -= 4)
    {
        // Lane 0 is the highest band of the group, which the backward pass reaches first.
        Float4 y = simd::reversed (simd::load (e + b - 4, Float4 {})) * slew;
        y += keep * Float4 { 0.0f, y[0], y[1], y[2] };
        y += keep2 * Float4 { 0.0f, 0.0f, y[0], y[1] };
        y += carry * s;
        simd::store (e + b - 4, simd::reversed (y));
        s = y[3];
    }
    for (size_t b = 0; b + 4 <= bands; b += 4)
    {
        Float4 y = simd::load (e + b, Float4 {}) * slew;
        y += keep * Float4 { 0.0f, y[0], y[1], y[2] };
        y += keep2 * Float4 { 0.0f, 0.0f, y[0], y[1] };
        y += carry * s;
        simd::store (e + b, y);
        s = y[3];
    }
    for (size_t b = bands - tail; b < bands; ++b)
    {
        s = s * keep + e[b] * slew;
        e[b] = s;
    }
    smoothingState = s;
}

// Every run of bands above the smoothed energy is one partial, at its energy-weighted centre.
ZU_MULTI_TARGET void SpectralVoiceCore::findPeaks (int voice, bool firstVoice) noexcept
{
    // Where the partials lie in the input is the same for every voice; only their targets differ.
    if (firstVoice)
    {
        // Runs end where the spectrum says, which no branch predictor follows: every band updates
        // the run's sums by selects and writes the run's centre to the next free slot, which it
        // claims only where the run ends.
        const float* e = energy.data();
        const float* smoothed = smoothedEnergy.data();
        size_t count = 0;
        float weightedSum = 0.0f, sum = 0.0f;
        bool above = bands > 0 && e[0] > smoothed[0];
        for (size_t b = 0; b < bands; ++b)
        {
            const bool nextAbove = b + 1 < bands && e[b + 1] > smoothed[b + 1];
            // Times 1 inside a run and 0 outside, where a select would become a branch again.
            const float inRun = above ? 1.0f : 0.0f;
            weightedSum = (weightedSum + (float) b * e[b]) * inRun;
            sum = (sum + e[b]) * inRun;
            peaks[count].inputBin = weightedSum / sum;
            count += above && ! nextAbove ? 1 : 0;
            above = nextAbove;
        }
        peakCount = count;
    }

    for (size_t i = 0; i < peakCount; ++i)
        peaks[i].outputBin = freqToBand (mapFreq (voice, bandToFreq (peaks[i].inputBin)));
}

// For each output band, the fractional input bin that feeds it: peaks map exactly, and the bands
// between two peaks follow a smoothstep from one peak's offset to the next.
ZU_MULTI_TARGET void SpectralVoiceCore::buildOutputMap (int voice) noexcept
{
    auto& map = outputMap[(size_t) voice];
    const int bandCount = (int) bands;

    if (peakCount == 0)
    {
        for (int b = 0; b < bandCount; ++b)
            map[(size_t) b] = { (float) b, 1.0f };
        return;
    }

    const auto& first = peaks[0];
    for (int b = 0; b < std::min (bandCount, (int) std::ceil (first.outputBin)); ++b)
        map[(size_t) b] = { (float) b + first.inputBin - first.outputBin, 1.0f };

    for (size_t i = 1; i < peakCount; ++i)
    {
        const auto& previous = peaks[i - 1];
        const auto& next = peaks[i];
        const float offset = previous.inputBin - previous.outputBin;
        const float span = (next.inputBin - next.outputBin) - offset;
        const float width = next.outputBin - previous.outputBin;
        const int end = std::min (bandCount, (int) std::ceil (next.outputBin));
        for (int b = std::max (0, (int) std::ceil (previous.outputBin)); b < end; ++b)
        {
            const float r = ((float) b - previous.outputBin) / width;
            const float h = r * r * (3.0f - 2.0f * r);
            map[(size_t) b] = { (float) b + offset + h * span, 1.0f + 6.0f * r * (1.0f - r) * span / width };
        }
    }

    const auto& last = peaks[peakCount - 1];
    for (int b = std::max (0, (int) last.outputBin); b < bandCount; ++b)
        map[(size_t) b] = { (float) b + last.inputBin - last.outputBin, 1.0f };
}

void SpectralVoiceCore::formantStep (int voice, size_t subStep) noexcept
{
    if (subStep == 0)
    {
        std::fill (formantMetric.begin(), formantMetric.end(), 0.0f);
        for (size_t b = 0; b < bands; ++b)
            for (size_t c = 0; c < channels; ++c)
                formantMetric[b] += channelBands[c * bands + b].inputEnergy;

        formantBaseBin = formantBaseFrequency > 0.0f ? formantBaseFrequency * (float) fftSize - 0.5f : estimateFrequency();
        return;
    }

    if (subStep == 1)
        formantEnvelope();
    else
        correctFormants (voice);
}

// Closing of the energy by a decaying envelope (four max passes, then four min passes), whose
// reach follows the harmonic spacing.
void SpectralVoiceCore::formantEnvelope() noexcept
{
    // Below one band of spacing the decay would reach zero or turn negative (and divide by zero
    // in the min passes), so the spacing is taken as at least one band.
    const double spacing = std::max (1.0, (double) formantBaseBin);
    const auto decay = (float) (1.0 - 1.0 / (0.5 * spacing + 1.0));
    const float inverseDecay = 1.0f / decay;

    float e = 0.0f;
    const auto pass = [&] (bool backward, auto&& combine)
    {
        for (size_t i = 0; i < bands; ++i)
        {
            const size_t b = backward ? bands - 1 - i : i;
            e = combine (e, formantMetric[b]);
            formantMetric[b] = e;
        }
    };
    const auto widen = [decay] (float current, float value)
    { return std::max (current * decay, value); };
    const auto narrow = [inverseDecay] (float current, float value)
    { return std::min (current * inverseDecay, value); };

    for (bool backward : { true, false, true, false })
        pass (backward, widen);
    for (bool backward : { true, false, true, false })
        pass (backward, narrow);
}

ZU_MULTI_TARGET void SpectralVoiceCore::correctFormants (int voice) noexcept
{
    const float limit = tonalityLimit[(size_t) voice];
    for (size_t b = 0; b < bands; ++b)
    {
        float f = bandToFreq ((float) b);
        if (formantCompensation)
            f = mapFreq (voice, f);
        const float g = f * inverseFormantFactor > limit ? f + (1.0f - formantFactor) * limit : f * inverseFormantFactor;
        const float x = freqToBand (g);

        float value = 0.0f;
        if (x >= 0.0f)
        {
            const float clamped = std::min (x, (float) bands);
            const auto i = (size_t) clamped;
            value = formantMetric[i] + (formantMetric[i + 1] - formantMetric[i]) * (clamped - (float) i);
        }

        const float gain = value / (formantMetric[b] + 1.0e-30f);
        for (size_t c = 0; c < channels; ++c)
            voiceBands[(size_t) voice][c * bands + b].inputEnergy = gain * channelBands[c * bands + b].inputEnergy;
    }
}

// A running estimate of the harmonic spacing, in bands, from the three largest maxima.
float SpectralVoiceCore::estimateFrequency() noexcept
{
    const auto& m = formantMetric;
    size_t largest = 0, second = 0, third = 0;
    for (size_t b = 1; b + 1 < bands; ++b)
    {
        if (! (m[b] >= m[b - 1] && m[b] > m[b + 1] && m[b] > m[third]))
            continue;
        if (m[b] > m[second])
        {
            third = second;
            if (m[b] > m[largest])
            {
                second = largest;
                largest = b;
            }
            else
            {
                second = b;
            }
        }
        else
        {
            third = b;
        }
    }

    int estimate = (int) largest;
    const auto foldOnto = [&estimate] (size_t other)
    {
        const int d = std::abs (estimate - (int) other);
        if (estimate / 8 < d && d < estimate * 7 / 8)
            estimate %= d;
    };
    if (m[second] > 0.1f * m[largest])
    {
        foldOnto (second);
        if (m[third] > 0.01f * m[largest])
            foldOnto (third);
    }

    const float weight = m[largest];
    frequencyEstimateWeighted += ((float) estimate * weight - frequencyEstimateWeighted) * 0.25f;
    frequencyEstimateWeight += (weight - frequencyEstimateWeight) * 0.25f;
    return frequencyEstimateWeighted / (frequencyEstimateWeight + 1.0e-30f);
}

void SpectralVoiceCore::predict (int voice, size_t firstChannel, size_t channelCount) noexcept
{
    // Corrected formants give each voice energies of its own.
    if (processFormants)
        predictFrom (voice, voiceBands[(size_t) voice].data(), firstChannel, channelCount);
    else
        predictFrom (voice, channelBands.data(), firstChannel, channelCount);
}

template <typename EnergyBand>
ZU_MULTI_TARGET void SpectralVoiceCore::predictFrom (int voice, const EnergyBand* energyBands, size_t firstChannel, size_t channelCount) noexcept
{
    const size_t v = (size_t) voice;
    const long count = (long) bands;
    const MapEntry* map = outputMap[v].data();

    for (size_t b = 0; b < bands; ++b)
    {
        const auto position = positionOf (map[b].inputBin);
        const long i = position.index;
        const float f = position.fraction;
        const float gradient = std::max (map[b].freqGrad, 0.0f);

        for (size_t channel = firstChannel; channel < firstChannel + channelCount; ++channel)
        {
            const Band* inputRow = channelBands.data() + channel * bands;
            const EnergyBand* energyRow = energyBands + channel * bands;

            // The two bands around the input position; outside the spectrum they count as silent.
            Band low, high;
            float lowEnergy = 0.0f, highEnergy = 0.0f;
            if (i >= 0 && i + 1 < count)
            {
                low = inputRow[i];
                high = inputRow[i + 1];
                lowEnergy = energyRow[i].inputEnergy;
                highEnergy = energyRow[i + 1].inputEnergy;
            }
            else
            {
                if (i >= 0 && i < count)
                {
                    low = inputRow[i];
                    lowEnergy = energyRow[i].inputEnergy;
                }
                if (i + 1 >= 0 && i + 1 < count)
                {
                    high = inputRow[i + 1];
                    highEnergy = energyRow[i + 1].inputEnergy;
                }
            }

            auto& prediction = predictions[v][channel * bands + b];
            auto& output = voiceBands[v][channel * bands + b].output;
            const float prevEnergy = prediction.energy;
            prediction.energy = gradient * (lowEnergy + (highEnergy - lowEnergy) * f);
            prediction.input = low.input + (high.input - low.input) * f;
            const Complex previous = low.prevInput + (high.prevInput - low.prevInput) * f;

            const Complex twist = multiplyConj (prediction.input, previous);
            const Complex advanced = multiply (output, twist);
            const float scale = 1.0f / (std::max (prediction.energy, prevEnergy) + 1.0e-15f);
            output = { advanced.real() * scale, advanced.imag() * scale };
        }
    }
}

float SpectralVoiceCore::randomTimeFactor (float factor) noexcept
{
    const float lower = 4.0f - factor;
    const auto u = randomEngine();
    return lower + (float) (u >> 8) * (1.0f / 16777216.0f) * (factor - lower);
}

// Locks each band's phase to its neighbours' (one band and L bands away, both sides) in the
// channel where it is loudest, then sets the other channels relative to that one.
void SpectralVoiceCore::verticalPhase (int voice, size_t range) noexcept
{
    // Time factors far from 1 (the first block after a reset or a silence) are drawn at random.
    const float factor = std::max (0.5f, timeFactor);
    const size_t begin = bands * range / 8, end = bands * (range + 1) / 8;
    if (factor > 2.0f)
        return lockPhases<true> (activeVoices.data() + voiceIndex (voice), 1, begin, end, factor);
    if (splitComputation)
        return lockPhases<false> (activeVoices.data() + voiceIndex (voice), 1, begin, end, factor);

    // Each band waits on the one below it, but the voices are independent: without split
    // computation the first voice's step runs the range for every voice, interleaved, so that one
    // voice's arithmetic fills the time another waits on its previous band.
    if (voice == activeVoices[0])
        lockPhases<false> (activeVoices.data(), (size_t) activeVoiceCount, begin, end, factor);
}

size_t SpectralVoiceCore::voiceIndex (int voice) const noexcept
{
    return (size_t) (std::find (activeVoices.begin(), activeVoices.begin() + activeVoiceCount, voice) - activeVoices.begin());
}

template <bool randomised>
ZU_MULTI_TARGET void SpectralVoiceCore::lockPhases (const int* voiceList, size_t voiceCount, size_t begin, size_t end, float factor) noexcept
{
    const long count = (long) bands;
    const size_t L = (size_t) longStep;
    const auto draw = [this, factor]
    {
        if constexpr (randomised)
            return randomTimeFactor (factor);
        else
            return factor;
    };

    for (size_t b = begin; b < end; ++b)
    {
        for (size_t k = 0; k < voiceCount; ++k)
        {
            const auto v = (size_t) voiceList[k];
            const MapEntry* map = outputMap[v].data();
            const Prediction* prediction = predictions[v].data();
            VoiceBand* out = voiceBands[v].data();

            // The loudest channel changes from band to band as the spectrum does, which no
            // branch predictor follows: it is chosen by selects, and the others are visited
            // after it in turn rather than by skipping it.
            size_t m = 0;
            float loudest = prediction[b].energy;
            for (size_t c = 1; c < channels; ++c)
            {
                const float e = prediction[c * bands + b].energy;
                const bool louder = e > loudest;
                m = louder ? c : m;
                loudest = louder ? e : loudest;
            }

            const size_t row = m * bands;
            const Band* input = channelBands.data() + row;
            const auto& p = prediction[row + b];
            const float x = map[b].inputBin;

            // The terms that do not wait on the band just below are summed first, so that the
            // chain from one band to the next is one product and one sum long.
            Complex others {}, below {};
            if (b > 0)
            {
                const float t = draw();
                below = multiplyConj (p.input, inputAt (input, count, x - t));
                if (b >= L)
                    others += multiply (out[row + b - L].output, multiplyConj (p.input, inputAt (input, count, x - (float) L * t)));
            }
            if (b + 1 < bands)
            {
                const float t = draw();
                const auto& up = prediction[row + b + 1];
                others += multiplyConj (out[row + b + 1].output, multiplyConj (up.input, inputAt (input, count, map[b + 1].inputBin - t)));
                if (b + L < bands)
                {
                    const auto& longUp = prediction[row + b + L];
                    others += multiplyConj (out[row + b + L].output,
                                            multiplyConj (longUp.input, inputAt (input, count, map[b + L].inputBin - (float) L * t)));
                }
            }
            const Complex phase = b > 0 ? others + multiply (out[row + b - 1].output, below) : others;

            out[row + b].output = makeOutput (p, phase);
            for (size_t j = 1; j < channels; ++j)
            {
                const size_t c = m + j < channels ? m + j : m + j - channels;
                const auto& q = prediction[c * bands + b];
                out[c * bands + b].output = makeOutput (q, multiply (out[row + b].output, multiplyConj (q.input, p.input)));
            }
        }
    }
}
} // namespace zu::dsp
