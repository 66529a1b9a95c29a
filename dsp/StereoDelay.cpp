#include "dsp/StereoDelay.h"
#include "core/NoteValues.h"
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
        void (*apply) (StereoDelay&, float);
    };

    const std::array<ParameterHandler, StereoDelay::numParameters> handlers { {
        { "LeftTime", [] (StereoDelay& d, float v)
          { d.leftTime.baseValue = v; } },
        { "RightTime", [] (StereoDelay& d, float v)
          { d.rightTime.baseValue = v; } },
        { "Feedback", [] (StereoDelay& d, float v)
          { d.feedback.baseValue = v; } },
        { "HPFFreq", [] (StereoDelay& d, float v)
          { d.highPassCutoff.baseValue = v; } },
        { "LPFFreq", [] (StereoDelay& d, float v)
          { d.lowPassCutoff.baseValue = v; } },
        { "FilterQ", [] (StereoDelay& d, float v)
          { d.filterQ.baseValue = v; } },
        { "Mix", [] (StereoDelay& d, float v)
          { d.mix.baseValue = v; } },
        { "Enabled", [] (StereoDelay& d, float v)
          { d.enableCrossfade.enabled = v > 0.5f; } },
        { "Spillover", [] (StereoDelay& d, float v)
          { d.spillover = v > 0.5f; } },
    } };

    constexpr double defaultBpm = 120.0;
} // namespace

StereoDelay::StereoDelay() = default;

StereoDelay::~StereoDelay()
{
    detach();
}

void StereoDelay::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, "delay"))
        bindParameters();
}

void StereoDelay::bindParameters()
{
    binding.setSuffixes (handlers, [] (const ParameterHandler& handler)
                         { return handler.suffix; });
    binding.addListeners();
    binding.readValues ([this] (size_t index, float value)
                        { handlers[index].apply (*this, value); });
    // In the order of the handlers, whose first seven are the float parameters.
    binding.bindModulated (std::array<ModulatedParameter*, 7> { &leftTime, &rightTime, &feedback, &highPassCutoff, &lowPassCutoff, &filterQ, &mix });
}

void StereoDelay::detach()
{
    binding.detach();
}

void StereoDelay::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (const auto index = binding.indexOf (parameterID); index >= 0)
        handlers[(size_t) index].apply (*this, newValue);
}

StereoDelayCore::Settings StereoDelay::currentSettings() const noexcept
{
    return { leftTime.getModulatedValue(), rightTime.getModulatedValue(), feedback.getModulatedValue(), mix.getModulatedValue(), highPassCutoff.getModulatedValue(), lowPassCutoff.getModulatedValue(), filterQ.getModulatedValue() };
}

void StereoDelay::prepare (double newSampleRate, int maximumBlockSize)
{
    maximumBlock = std::max (1, maximumBlockSize);
    enableCrossfade.prepare (maximumBlock);
    core.prepare (newSampleRate, maximumBlock, currentSettings());
}

void StereoDelay::setActiveSlot (int slot) noexcept
{
    core.setActiveSlot (slot, spillover.load());
}

void StereoDelay::process (float* left, float* right, int numSamples) noexcept
{
    // A block longer than prepared runs in slices that fit the crossfade's dry copies.
    for (int done = 0; done < numSamples; done += maximumBlock)
        processSlice (left + done, right + done, std::min (maximumBlock, numSamples - done));
}

void StereoDelay::processSlice (float* left, float* right, int numSamples) noexcept
{
    // The mono post stage passes one buffer as both sides: crossfade and meter it as one channel.
    auto* second = right != left ? right : nullptr;

    core.addTails (left, right, numSamples);
    if (! enableCrossfade.beginBlock (left, numSamples, second))
        return;

    const bool metering = meteringEnabled.load (std::memory_order_relaxed);
    if (metering)
        SignalGuards::storePeak (inputPeak, left, second, numSamples);

    core.setSettings (currentSettings());
    core.processActive (left, right, numSamples);

    if (metering)
        SignalGuards::storePeak (outputPeak, left, second, numSamples);
    enableCrossfade.endBlock (left, numSamples, second);
}

float StereoDelay::syncedTimeMs (int noteValueIndex, double bpm) noexcept
{
    if (! (std::isfinite (bpm) && bpm > 0.0))
        bpm = defaultBpm;
    const auto msPerBeat = 60000.0 / bpm;
    return (float) juce::jlimit (1.0, 5000.0, msPerBeat / (double) zu::cyclesPerBeat (noteValueIndex));
}
} // namespace zu::dsp
