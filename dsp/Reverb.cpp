#include "dsp/Reverb.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <array>

namespace zu::dsp
{
namespace
{
    struct ParameterHandler
    {
        const char* suffix;
        void (*apply) (Reverb&, float);
    };

    const std::array<ParameterHandler, Reverb::numParameters> handlers { {
        { "RoomSize", [] (Reverb& r, float v)
          { r.roomSize.baseValue = v; } },
        { "Damping", [] (Reverb& r, float v)
          { r.damping.baseValue = v; } },
        { "Mix", [] (Reverb& r, float v)
          { r.mix.baseValue = v; } },
        { "Width", [] (Reverb& r, float v)
          { r.width.baseValue = v; } },
        { "HPFFreq", [] (Reverb& r, float v)
          { r.highPassCutoff.baseValue = v; } },
        { "LPFFreq", [] (Reverb& r, float v)
          { r.lowPassCutoff.baseValue = v; } },
        { "FilterQ", [] (Reverb& r, float v)
          { r.filterQ.baseValue = v; } },
        { "Enabled", [] (Reverb& r, float v)
          { r.enableCrossfade.enabled = v > 0.5f; } },
        { "Spillover", [] (Reverb& r, float v)
          { r.spillover = v > 0.5f; } },
    } };
} // namespace

Reverb::Reverb() = default;

Reverb::~Reverb()
{
    detach();
}

void Reverb::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, "reverb"))
        bindParameters();
}

void Reverb::bindParameters()
{
    binding.setSuffixes (handlers, [] (const ParameterHandler& handler)
                         { return handler.suffix; });
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value)
                        { handlers[index].apply (*this, value); });
    // In the order of the handlers, whose first seven are the float parameters.
    binding.bindModulated (std::array<ModulatedParameter*, 7> { &roomSize, &damping, &mix, &width, &highPassCutoff, &lowPassCutoff, &filterQ });
}

void Reverb::detach()
{
    binding.detach();
}

void Reverb::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        handlers[(size_t) index].apply (*this, newValue);
}

ReverbCore::Settings Reverb::currentSettings() const noexcept
{
    return { roomSize.getModulatedValue(), damping.getModulatedValue(), mix.getModulatedValue(), width.getModulatedValue(), highPassCutoff.getModulatedValue(), lowPassCutoff.getModulatedValue(), filterQ.getModulatedValue() };
}

void Reverb::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    maximumBlock = std::max (1, maximumBlockSize);
    enableCrossfade.prepare (maximumBlock);
    core.prepare (newSampleRate, maximumBlock, numChannels, currentSettings());
}

void Reverb::setActiveSlot (int slot) noexcept
{
    core.setActiveSlot (slot, spillover.load());
}

void Reverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    process (left, right, numSamples);
}

void Reverb::processMono (float* samples, int numSamples) noexcept
{
    process (samples, nullptr, numSamples);
}

void Reverb::process (float* left, float* right, int numSamples) noexcept
{
    // A block longer than prepared runs in slices that fit the scratch buffers.
    for (int done = 0; done < numSamples; done += maximumBlock)
        processSlice (left + done, right != nullptr ? right + done : nullptr, std::min (maximumBlock, numSamples - done));
}

void Reverb::processSlice (float* left, float* right, int numSamples) noexcept
{
    core.setSettings (currentSettings());
    core.addTails (left, right, numSamples);
    if (! enableCrossfade.beginBlock (left, numSamples, right))
    {
        core.skipMix (numSamples);
        return;
    }

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, right, numSamples);

    core.processActive (left, right, numSamples);

    if (metering)
        SignalGuards::storePeak (outputPeak, left, right, numSamples);
    enableCrossfade.endBlock (left, numSamples, right);
}
} // namespace zu::dsp
