/*
 * Connects the delay core to the host's parameters and to the effect's on/off crossfade. Parameter
 * changes arrive through one table; the audio call reads the resulting values once per slice,
 * modulation included, and hands them to the core as one settings struct. Ringing tails are mixed
 * in first, then the active slot runs inside the crossfade. prepare must come before process,
 * since it sizes the core and sets the slice length.
 */
#include "dsp/StereoDelay.h"
#include "core/ParameterIds.h"
#include "modulation/NoteValues.h"

#include <algorithm>
#include <array>

namespace zu::dsp
{
namespace
{
    constexpr double defaultBpm = 120.0;
} // namespace

// bindParameters and parameterChanged both work from this table, so a new parameter needs its
// entry here to be served by either.
const std::array<ParameterEntry<StereoDelay>, StereoDelay::numParameters> StereoDelay::parameterTable { {
    modulatedEntry<StereoDelay, &StereoDelay::leftTime> (ids::delay::leftTime),
    modulatedEntry<StereoDelay, &StereoDelay::rightTime> (ids::delay::rightTime),
    modulatedEntry<StereoDelay, &StereoDelay::feedback> (ids::delay::feedback),
    modulatedEntry<StereoDelay, &StereoDelay::highPassCutoff> (ids::delay::hpfFreq),
    modulatedEntry<StereoDelay, &StereoDelay::lowPassCutoff> (ids::delay::lpfFreq),
    modulatedEntry<StereoDelay, &StereoDelay::filterQ> (ids::delay::filterQ),
    modulatedEntry<StereoDelay, &StereoDelay::mix> (ids::delay::mix),
    enableEntry<StereoDelay> (ids::delay::enabled),
    storedEntry<StereoDelay> (ids::delay::spillover, [] (StereoDelay& d, float v, ValueSource)
                              { d.spillover = v > 0.5f; }),
} };

StereoDelay::StereoDelay() = default;

StereoDelay::~StereoDelay()
{
    detach();
}

void StereoDelay::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void StereoDelay::bindParameters()
{
    binding.bind<StereoDelay> (*this, parameterTable);
}

void StereoDelay::detach()
{
    binding.detach();
}

void StereoDelay::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<StereoDelay> (*this, parameterTable, parameterID, newValue);
}

StereoDelayCore::Settings StereoDelay::currentSettings() const noexcept
{
    // The values fill Settings by position, so they must follow its declaration order, with mix
    // ahead of the cutoffs. All are floats, so a swapped pair would still compile.
    return { leftTime.getModulatedValue(), rightTime.getModulatedValue(), feedback.getModulatedValue(), mix.getModulatedValue(), highPassCutoff.getModulatedValue(), lowPassCutoff.getModulatedValue(), filterQ.getModulatedValue() };
}

void StereoDelay::prepare (double newSampleRate, int maximumBlockSize)
{
    // At least 1, because process advances by this amount and a step of 0 would never end its
    // loop.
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

    // Tails go into the buffer before the active path reads it, so they are part of that path's
    // input and pass through its delay and dry level.
    core.addTails (left, right, numSamples);
    // The core scrubs its own input, after the dry copy the crossfade keeps.
    runBlock (left, second, numSamples, { .scrubInput = false }, [&]
              {
                  core.setSettings (currentSettings());
                  core.processActive (left, right, numSamples); });
}

float StereoDelay::syncedTimeMs (int noteValueIndex, double bpm) noexcept
{
    if (! (std::isfinite (bpm) && bpm > 0.0))
        bpm = defaultBpm;
    const auto msPerBeat = 60000.0 / bpm;
    // At 120 bpm a beat lasts 500 ms, so two cycles per beat give 250 ms. The upper bound equals
    // the core's longest line, 5 seconds: at 10 bpm one cycle per beat would be 6000 ms and
    // becomes 5000.
    return (float) juce::jlimit (1.0, 5000.0, msPerBeat / (double) zu::cyclesPerBeat (noteValueIndex));
}
} // namespace zu::dsp
