#pragma once

#include "dsp/spectral/FloatVector.h"
#include "dsp/spectral/Stft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zu::dsp
{
// Phase-vocoder core of the spectral pitch engine: one analysis of a stereo input feeds five
// transposed voices (two octaves down .. two octaves up around a common transposition). Work is
// scheduled in blocks of one interval; in split mode a block's steps are spread over the interval.
// Long silence bypasses the transforms. Configured once: a new setting means a new core.
class SpectralVoiceCore
{
public:
    static constexpr int numVoices = 5;
    using VoiceBuffers = std::array<juce::AudioBuffer<float>, numVoices>;

    // An analysed band of one channel, and a voice's band: apart, so that the passes over every
    // band read no field they do not use.
    struct Band
    {
        std::complex<float> input, prevInput;
        float inputEnergy = 0.0f;
    };

    struct VoiceBand
    {
        std::complex<float> output;
        float inputEnergy = 0.0f;
    };

    struct Prediction
    {
        float energy = 0.0f;
        std::complex<float> input;
    };

    struct Peak
    {
        float inputBin, outputBin;
    };

    struct MapEntry
    {
        float inputBin, freqGrad;
    };

    explicit SpectralVoiceCore (uint32_t randomSeed);

    void configure (int channelCount, int blockSamples, int intervalSamples, bool split);
    void reset() noexcept;

    // inputs: one pointer per channel. Each active voice's buffer receives outputSamples samples.
    void process (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept;

    // One step of the spectral processing of the current block (numbered from 0).
    void processSpectrumStep (size_t step) noexcept;

    // The runs of bands whose energy lies above the smoothed energy, one peak each at the run's
    // energy-weighted centre (inputBin). Returns their number; peaks has room for bands / 2 + 1.
    static size_t findRuns (const float* energy, const float* smoothed, size_t bands, Peak* peaks) noexcept;

    // The number of steps that have run once samplesSinceBlock + 1 samples of a split block passed.
    static uint64_t splitStepTarget (uint64_t samplesSinceBlock, size_t interval, uint64_t blockSteps) noexcept;

    // Written by the engine between calls.
    std::array<float, numVoices> transposeRatio;
    std::array<float, numVoices> tonalityLimit;
    std::array<bool, numVoices> voiceActive;
    bool formantCompensation = false;
    float formantFactor = 1.0f, inverseFormantFactor = 1.0f;
    float formantBaseFrequency = 0.0f;

    const Stft& getAnalysis() const noexcept { return analysis; }
    const Stft& getSynthesis (int voice) const noexcept { return synthesis[(size_t) voice]; }
    uint64_t getBlockSteps() const noexcept { return blockSteps; }
    uint64_t getStepsDone() const noexcept { return stepsDone; }
    uint64_t getSpectrumSteps() const noexcept { return spectrumSteps; }
    bool isBypassingSilence() const noexcept { return ! silenceResetArmed; }
    const std::vector<MapEntry>& getOutputMap (int voice) const noexcept { return outputMap[(size_t) voice]; }
    const std::vector<VoiceBand>& getVoiceBands (int voice) const noexcept { return voiceBands[(size_t) voice]; }

private:
    static constexpr uint64_t noBlock = std::numeric_limits<uint64_t>::max();

    float bandToFreq (float band) const noexcept;
    float freqToBand (float freq) const noexcept;
    float mapFreq (int voice, float freq) const noexcept;

    void startBlock (const float* const* inputs, int outputIndex, int inputSamples, int outputSamples) noexcept;
    void runBlockStep (uint64_t step) noexcept;
    bool runAnalysisStep (uint64_t step, size_t samplesInPast, std::complex<float> Band::*field) noexcept;
    void copyInput (const float* const* inputs, int to) noexcept;
    void readVoiceOutputs (VoiceBuffers& voiceOutputs, int from, int to) noexcept;
    bool isSilent (const float* const* inputs, int inputSamples) const noexcept;
    void bypassSilence (const float* const* inputs, int inputSamples, VoiceBuffers& voiceOutputs, int outputSamples) noexcept;
    void clearBlockState() noexcept;
    void clearBands() noexcept;
    void analyseStashed (size_t channel, size_t samplesInPast) noexcept;

    ZU_MULTI_TARGET void rotatePhases (size_t channel) noexcept;
    ZU_MULTI_TARGET void smoothEnergy (size_t subStep) noexcept;
    ZU_MULTI_TARGET void findPeaks (int voice, bool firstVoice) noexcept;
    ZU_MULTI_TARGET void buildOutputMap (int voice) noexcept;
    void formantStep (int voice, size_t subStep) noexcept;
    ZU_MULTI_TARGET void formantEnvelope() noexcept;
    ZU_MULTI_TARGET void correctFormants (int voice) noexcept;
    float estimateFrequency() noexcept;
    void predict (int voice, size_t firstChannel, size_t channelCount) noexcept;
    template <typename EnergyBand>
    ZU_MULTI_TARGET void predictFrom (int voice, const EnergyBand* energyBands, size_t firstChannel, size_t channelCount) noexcept;
    void verticalPhase (int voice, size_t range) noexcept;
    template <bool randomised>
    ZU_MULTI_TARGET void lockPhases (const int* voiceList, size_t voiceCount, size_t begin, size_t end, float factor) noexcept;
    void lockPhasesTwoChannels (const int* voiceList, size_t voiceCount, size_t begin, size_t end, float factor) noexcept;
    size_t voiceIndex (int voice) const noexcept;
    float randomTimeFactor (float factor) noexcept;

    bool splitComputation = false;
    uint64_t samplesSinceBlock = noBlock;
    uint64_t blockSteps = 0, stepsDone = 0;
    bool newSpectrum = false, reanalysePrediction = false, mappedFrequencies = false, processFormants = false;
    float timeFactor = 0.0f;
    uint64_t silenceSamples = 0;
    bool silenceResetArmed = true;

    Stft analysis;
    std::array<Stft, numVoices> synthesis;
    Stft::InputState stashedInput;
    std::array<Stft::OutputState, numVoices> stashedOutput;

    size_t channels = 2, bands = 0, fftSize = 0, interval = 0, blockLength = 0;
    int prevInputOffset = -1;
    int inputCopied = 0;

    std::vector<Band> channelBands;
    std::array<std::vector<VoiceBand>, numVoices> voiceBands;
    std::vector<Peak> peaks;
    size_t peakCount = 0;
    std::vector<float> energy, smoothedEnergy;
    std::array<std::vector<MapEntry>, numVoices> outputMap;
    std::array<std::vector<Prediction>, numVoices> predictions;
    std::mt19937 randomEngine;
    uint64_t spectrumSteps = 0;
    int activeVoiceCount = 0;
    std::array<int, numVoices> activeVoices {};
    float smoothingState = 0.0f;
    std::vector<float> formantMetric;
    float frequencyEstimateWeighted = 0.0f, frequencyEstimateWeight = 0.0f;
    float formantBaseBin = 0.0f;
    int longStep = 1;
    std::vector<std::complex<float>> bandRotation;
    // The phase locking's terms for one range of bands, per voice.
    std::vector<float> lockTerms;
    size_t lockTermsCapacity = 0;
};
} // namespace zu::dsp
