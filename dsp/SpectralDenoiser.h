#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/DenoiserBandBank.h"

#include <array>
#include <atomic>

namespace zu::dsp
{
// Splits each channel into 32 log-spaced band-passes, turns down every band whose instantaneous
// level stays under its learned noise floor (scaled by the threshold) and outputs the sum of the
// weighted bands. Learning records each band's peak for one second; the peaks become the floors.
class SpectralDenoiser
{
public:
    static constexpr int numBands = DenoiserBandBank::numBands;
    static constexpr int numChannels = 2;

    SpectralDenoiser();

    void prepare (double newSampleRate);
    void designFilters();
    void updateFromTree (juce::AudioProcessorValueTreeState* tree);
    void process (float* left, float* right, int numSamples) noexcept;
    void reset() noexcept;
    void recomputeCoefficients() noexcept;

    // Message thread: the audio thread restarts the count and the peaks at its next block.
    void startLearning() noexcept;
    bool isLearning() const noexcept { return learning.load(); }

    // The band-gain target for an instantaneous band level: (level / threshold)^max (ratio, 1)
    // while the level is under a threshold above 0.000001, else 1.
    static float targetGain (float level, float threshold, float ratioValue) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getLearnLength() const noexcept { return learnLength; }
    float getBandCentre (int band) const noexcept { return bandCentres[(size_t) band]; }
    float getNoiseFloor (int channel, int band) const noexcept { return bands[(size_t) channel].getNoiseFloor (band); }
    float getBandGain (int channel, int band) const noexcept { return bands[(size_t) channel].getBandGain (band); }
    float getAttackCoefficient() const noexcept { return attackCoeff; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }

private:
    void applyPendingSettings() noexcept;
    void beginLearningIfRequested() noexcept;
    void learnBlock (float* left, float* right, int numSamples) noexcept;
    void finishLearning() noexcept;

    std::atomic<float> thresholdDb { 6.0f };
    std::atomic<float> ratio { 10.0f };
    std::atomic<float> attackMs { 1.0f };
    std::atomic<float> releaseMs { 100.0f };

    double sampleRate = 44100.0;
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;
    // The times the coefficients were last computed from; a differing stored time recomputes them.
    float appliedAttackMs = 0.0f, appliedReleaseMs = 0.0f;

    std::array<DenoiserBandBank, numChannels> bands {};
    std::array<float, numBands> bandCentres {};
    bool prepared = false;

    std::atomic<bool> learning { false };
    std::atomic<bool> learnRequested { false };
    int learnedSamples = 0;
    int learnLength = 44100;
};
} // namespace zu::dsp
