/*
 * Passes audio through a spectral denoiser inside the enable handling of runBlock(). Parameter
 * changes go through parameterTable: one row switches the effect, and a change to one of the
 * others makes the denoiser read its settings from the tree again. The process calls ask for the
 * learning state on each block, so a learning run is noticed without a parameter change. prepare()
 * must come before processMono(), which needs the silent right channel sized there.
 */
#include "dsp/NoiseGate.h"
#include "core/ParameterIds.h"

#include <algorithm>

namespace zu::dsp
{
// The enable switch, then the four denoiser settings: a change of any of them makes the denoiser
// re-read all four.
const std::array<ParameterEntry<NoiseGate>, 5> NoiseGate::parameterTable = []
{
    constexpr auto denoiserSetting = [] (const char* id)
    {
        return storedEntry<NoiseGate> (id, [] (NoiseGate& gate, float, ValueSource source)
                                       {
                                           // Values delivered for another reason than a change are
                                           // passed over here; bindParameters() calls
                                           // updateDenoiser() once after binding all rows.
                                           if (source == ValueSource::change)
                                               gate.updateDenoiser(); });
    };
    return std::array<ParameterEntry<NoiseGate>, 5> { {
        enableEntry<NoiseGate> (ids::denoise::enabled),
        denoiserSetting (ids::denoise::threshold),
        denoiserSetting (ids::denoise::ratio),
        denoiserSetting (ids::denoise::attack),
        denoiserSetting (ids::denoise::release),
    } };
}();

NoiseGate::NoiseGate()
    : denoiser (std::make_unique<SpectralDenoiser>())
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
    // At least one sample, so the slice length in processMono() is above zero after prepare().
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
    binding.bind<NoiseGate> (*this, parameterTable);
    updateDenoiser();
}

void NoiseGate::updateDenoiser()
{
    if (denoiser != nullptr)
        denoiser->updateFromTree (binding.getTree());
}

void NoiseGate::detach()
{
    binding.detach();
}

void NoiseGate::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<NoiseGate> (*this, parameterTable, parameterID, newValue);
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

EffectContract::BlockSteps NoiseGate::blockSteps() const noexcept
{
    return { true, false, isLearningNoise() };
}

void NoiseGate::processMono (float* samples, int numSamples) noexcept
{
    if (denoiser == nullptr)
        return;

    runBlock (samples, nullptr, numSamples, blockSteps(), [&]
              {
        // Before prepare() the slice length would be 0 and the loop below would never advance.
        if (silentChannel.empty())
            return;

        // The right-hand bands run on zeros; a block longer than prepared is taken in slices.
        const auto slice = (int) silentChannel.size();
        for (int start = 0; start < numSamples; start += slice)
        {
            const auto length = std::min (slice, numSamples - start);
            // Zeroed again for each slice, because the denoiser gets this buffer as a writable
            // channel and may have left output in it. That output is dropped.
            std::fill (silentChannel.begin(), silentChannel.begin() + length, 0.0f);
            denoiser->process (samples + start, silentChannel.data(), length);
        } });
}

void NoiseGate::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (denoiser == nullptr)
        return;

    runBlock (left, right, numSamples, blockSteps(), [&]
              { denoiser->process (left, right, numSamples); });
}
} // namespace zu::dsp
