#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EnableCrossfade.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SpectralDenoiser.h"

#include <atomic>
#include <memory>
#include <vector>

namespace zu::dsp
{
// The first effect of the pre stage: the spectral denoiser behind the enable crossfade, bound to
// the fixed "denoise" parameters. Learning runs (and silences the output) even while disabled.
class NoiseGate : public juce::AudioProcessorValueTreeState::Listener
{
public:
    NoiseGate();
    ~NoiseGate() override;

    void prepare (double newSampleRate, int maxBlockSize);
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;

    void attach (juce::AudioProcessorValueTreeState* tree);
    void bindParameters();
    void detach();
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Message thread: the panel's learn action and its poll.
    void startNoiseLearning();
    bool isLearningNoise() const noexcept;

    SpectralDenoiser* getDenoiser() const noexcept { return denoiser.get(); }

    EnableCrossfade enableCrossfade;
    std::atomic<bool> meteringEnabled { false };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

private:
    bool shouldProcess (bool active) const noexcept;
    void publishPeak (std::atomic<float>& peak, const float* left, const float* right, int numSamples) const noexcept;

    ParameterBinding binding { *this };
    std::unique_ptr<SpectralDenoiser> denoiser;
    double sampleRate = 44100.0;
    std::vector<float> silentChannel;
};
} // namespace zu::dsp
