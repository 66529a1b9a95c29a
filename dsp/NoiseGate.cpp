#include "dsp/NoiseGate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zu::dsp
{
namespace
{
// The enable switch, then the four denoiser settings: a change of any of them makes the denoiser
// re-read all four.
constexpr std::array<const char*, 5> parameterIDs { "denoiseEnabled", "denoiseFilterBandThreshold", "denoiseRatio",
                                                    "denoiseAttack", "denoiseRelease" };
constexpr int enabledIndex = 0;
} // namespace

NoiseGate::NoiseGate() : denoiser (std::make_unique<SpectralDenoiser>())
{
}

NoiseGate::~NoiseGate()
{
    detach();
}

void NoiseGate::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    enableCrossfade.prepare (maxBlockSize);
    silentChannel.assign ((size_t) std::max (maxBlockSize, 1), 0.0f);
    if (denoiser != nullptr)
        denoiser->prepare (sampleRate);
}

void NoiseGate::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void NoiseGate::bindParameters()
{
    binding.setSuffixes (parameterIDs);
    binding.addListeners();

    if (auto* enabled = binding.getRawValue (enabledIndex))
        enableCrossfade.enabled = enabled->load() > 0.5f;

    if (denoiser != nullptr)
        denoiser->updateFromTree (binding.getTree());
}

void NoiseGate::detach()
{
    binding.detach();
}

void NoiseGate::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = binding.indexOf (parameterID);
    if (index == enabledIndex)
        enableCrossfade.enabled = newValue > 0.5f;
    else if (index > enabledIndex && denoiser != nullptr)
        denoiser->updateFromTree (binding.getTree());
}

void NoiseGate::startNoiseLearning()
{
    if (denoiser != nullptr)
        denoiser->startLearning();
}

bool NoiseGate::isLearningNoise() const noexcept
{
    return denoiser != nullptr && denoiser->isLearning();
}

bool NoiseGate::shouldProcess (bool active) const noexcept
{
    return denoiser != nullptr && (active || denoiser->isLearning());
}

void NoiseGate::publishPeak (std::atomic<float>& peak, const float* left, const float* right, int numSamples) const noexcept
{
    if (! meteringEnabled.load (std::memory_order_relaxed))
        return;

    float largest = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        largest = std::max (largest, std::abs (left[i]));
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            largest = std::max (largest, std::abs (right[i]));

    // The meter keeps its last value rather than show a non-finite block.
    if (std::isfinite (largest))
        peak.store (largest, std::memory_order_relaxed);
}

void NoiseGate::processMono (float* samples, int numSamples) noexcept
{
    const bool active = enableCrossfade.beginBlock (samples, numSamples, nullptr);
    if (! shouldProcess (active) || silentChannel.empty())
        return;

    publishPeak (inputPeak, samples, nullptr, numSamples);

    // The right-hand bands run on zeros; a block longer than prepared is taken in slices.
    const auto slice = (int) silentChannel.size();
    for (int start = 0; start < numSamples; start += slice)
    {
        const auto length = std::min (slice, numSamples - start);
        std::fill (silentChannel.begin(), silentChannel.begin() + length, 0.0f);
        denoiser->process (samples + start, silentChannel.data(), length);
    }

    publishPeak (outputPeak, samples, nullptr, numSamples);
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}

void NoiseGate::processStereo (float* left, float* right, int numSamples) noexcept
{
    const bool active = enableCrossfade.beginBlock (left, numSamples, right);
    if (! shouldProcess (active))
        return;

    publishPeak (inputPeak, left, right, numSamples);
    denoiser->process (left, right, numSamples);
    publishPeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}
} // namespace zu::dsp
