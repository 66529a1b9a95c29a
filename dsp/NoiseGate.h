#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/EffectContract.h"
#include "dsp/ParameterBinding.h"
#include "dsp/SpectralDenoiser.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace zu::dsp
{
// The first effect of the pre stage: the spectral denoiser behind the enable crossfade, bound to
// the fixed "denoise" parameters. Learning runs (and silences the output) even while disabled.
class NoiseGate : public EffectContract, public juce::AudioProcessorValueTreeState::Listener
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

    const ParameterBinding& getParameterBinding() const noexcept { return binding; }

private:
    // Learning runs the denoiser (and silences the output) even while the gate is switched off.
    BlockSteps blockSteps() const noexcept;
    void updateDenoiser();

    static const std::array<ParameterEntry<NoiseGate>, 5> parameterTable;

    ParameterBinding binding { *this };
    std::unique_ptr<SpectralDenoiser> denoiser;
    double sampleRate = 44100.0;
    std::vector<float> silentChannel;
};
} // namespace zu::dsp
