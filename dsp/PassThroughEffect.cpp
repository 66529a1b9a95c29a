/*
 * Carries an enable switch through binding and crossfade and does no processing of its own. A
 * change of the switch reaches enableCrossfade through a one-row table, and each block hands
 * runBlock an empty step. Call prepare before processing, as it passes the maximum block size to
 * the crossfade.
 */
#include "dsp/PassThroughEffect.h"

#include <cstring>

namespace zu::dsp
{
// The row keeps the pointer and not a copy, so the suffix text must outlive this object.
PassThroughEffect::PassThroughEffect (const char* suffix, bool bySlot)
    : enableTable { enableEntry<PassThroughEffect> (suffix) }
    , hasEnableSwitch (suffix != nullptr && std::strlen (suffix) > 0)
    , enabledBySlot (bySlot)
{
}

PassThroughEffect::~PassThroughEffect()
{
    detach();
}

void PassThroughEffect::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& prefix, const juce::String& slotPrefix)
{
    if (binding.attach (tree, enabledBySlot ? slotPrefix : prefix))
        bindParameters();
}

std::span<const ParameterEntry<PassThroughEffect>> PassThroughEffect::table() const noexcept
{
    // An empty table binds no IDs and still gives an ok result; parameterChanged then matches
    // nothing.
    return hasEnableSwitch ? std::span (enableTable) : std::span<const ParameterEntry<PassThroughEffect>>();
}

void PassThroughEffect::bindParameters()
{
    binding.bind (*this, table());
}

void PassThroughEffect::detach()
{
    binding.detach();
}

void PassThroughEffect::parameterChanged (const juce::String& parameterID, float newValue)
{
    binding.deliverChange (*this, table(), parameterID, newValue);
}

void PassThroughEffect::prepare (double, int maximumBlockSize, int)
{
    enableCrossfade.prepare (maximumBlockSize);
}

// Nothing to meter or guard: the audio leaves as it came, apart from the crossfade.
static constexpr EffectContract::BlockSteps crossfadeOnly { false, false, false };

void PassThroughEffect::processStereo (float* left, float* right, int numSamples) noexcept
{
    runBlock (left, right, numSamples, crossfadeOnly, [] {});
}

void PassThroughEffect::processMono (float* samples, int numSamples) noexcept
{
    runBlock (samples, nullptr, numSamples, crossfadeOnly, [] {});
}
} // namespace zu::dsp
