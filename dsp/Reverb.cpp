/*
 * Connects the parameters to a ReverbCore and splits audio into blocks the core has room for. One
 * table serves both the initial binding and later changes, and the modulated values are gathered
 * into a settings snapshot for each slice. A slice updates the core, adds the spillover tails and
 * then runs the active reverb through the enable crossfade. prepare must come before processing,
 * since it sets the slice length.
 */
#include "dsp/Reverb.h"
#include "core/ParameterIds.h"

#include <algorithm>
#include <array>

namespace zu::dsp
{
// Both bindParameters and parameterChanged go through this table, so an entry added here takes
// part in binding and change delivery alike.
const std::array<ParameterEntry<Reverb>, Reverb::numParameters> Reverb::parameterTable { {
    modulatedEntry<Reverb, &Reverb::roomSize> (ids::reverb::roomSize),
    modulatedEntry<Reverb, &Reverb::damping> (ids::reverb::damping),
    modulatedEntry<Reverb, &Reverb::mix> (ids::reverb::mix),
    modulatedEntry<Reverb, &Reverb::width> (ids::reverb::width),
    modulatedEntry<Reverb, &Reverb::highPassCutoff> (ids::reverb::hpfFreq),
    modulatedEntry<Reverb, &Reverb::lowPassCutoff> (ids::reverb::lpfFreq),
    modulatedEntry<Reverb, &Reverb::filterQ> (ids::reverb::filterQ),
    enableEntry<Reverb> (ids::reverb::enabled),
    storedEntry<Reverb> (ids::reverb::spillover, [] (Reverb& r, float v, ValueSource)
                         { r.spillover = v > 0.5f; }),
} };

Reverb::Reverb() = default;

Reverb::~Reverb()
{
    detach();
}

void Reverb::attach (juce::AudioProcessorValueTreeState* tree)
{
    if (binding.attach (tree, {}))
        bindParameters();
}

void Reverb::bindParameters()
{
    binding.bind<Reverb> (*this, parameterTable);
}

void Reverb::detach()
{
    binding.detach();
}

void Reverb::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange<Reverb> (*this, parameterTable, parameterID, newValue);
}

ReverbCore::Settings Reverb::currentSettings() const noexcept
{
    // The values are matched to Settings by position and are all floats, so a swapped pair would
    // still compile; keep the order of the struct's fields.
    return { roomSize.getModulatedValue(), damping.getModulatedValue(), mix.getModulatedValue(), width.getModulatedValue(), highPassCutoff.getModulatedValue(), lowPassCutoff.getModulatedValue(), filterQ.getModulatedValue() };
}

void Reverb::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    // The slicing loop in process advances by this amount, so it must be at least 1 or the loop
    // would never end.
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

// With 512 prepared, 1200 samples run as 512, 512 and 176. A null right pointer marks mono and is
// passed on as null, never offset.
void Reverb::process (float* left, float* right, int numSamples) noexcept
{
    // A block longer than prepared runs in slices that fit the scratch buffers.
    for (int done = 0; done < numSamples; done += maximumBlock)
        processSlice (left + done, right != nullptr ? right + done : nullptr, std::min (maximumBlock, numSamples - done));
}

void Reverb::processSlice (float* left, float* right, int numSamples) noexcept
{
    core.setSettings (currentSettings());
    // Adding tails outside runBlock lets an earlier slot ring on even when the active reverb does
    // not run.
    core.addTails (left, right, numSamples);

    // The reverb's input is not scrubbed here: its core guards its own state.
    bool ran = false;
    // The flag records whether the callback ran, so the mix ramp advances in exactly one of two
    // places: processActive or skipMix.
    runBlock (left, right, numSamples, { .scrubInput = false }, [&]
              {
                  ran = true;
                  core.processActive (left, right, numSamples); });

    // Switched off, the mix smoothing still advances so that switching on does not jump.
    if (! ran)
        core.skipMix (numSamples);
}
} // namespace zu::dsp
