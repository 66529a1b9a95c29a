#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
PassThroughEffect::PassThroughEffect (juce::String suffix, bool bySlot)
    : enabledSuffix (std::move (suffix)), enabledBySlot (bySlot)
{
}

PassThroughEffect::~PassThroughEffect()
{
    detach();
}

void PassThroughEffect::attach (juce::AudioProcessorValueTreeState* tree, const juce::String& newPrefix,
                                const juce::String& slotPrefix)
{
    if (parameters != nullptr)
        detach();

    parameters = tree;
    prefix = newPrefix;
    eqSlotPrefix = slotPrefix;

    if (parameters != nullptr)
        bindParameters();
}

void PassThroughEffect::bindParameters()
{
    if (enabledSuffix.isEmpty())
        return;
    parameters->addParameterListener (enabledID(), this);
    if (auto* raw = parameters->getRawParameterValue (enabledID()))
        enableCrossfade.enabled = raw->load() > 0.5f;
}

void PassThroughEffect::detach()
{
    if (parameters != nullptr && enabledSuffix.isNotEmpty())
        parameters->removeParameterListener (enabledID(), this);
}

void PassThroughEffect::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == enabledID())
        enableCrossfade.enabled = newValue > 0.5f;
}

void PassThroughEffect::prepare (double, int maximumBlockSize, int)
{
    enableCrossfade.prepare (maximumBlockSize);
}

void PassThroughEffect::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (left, numSamples, right))
        return;
    enableCrossfade.endBlock (left, numSamples, right);
}

void PassThroughEffect::processMono (float* samples, int numSamples) noexcept
{
    if (! enableCrossfade.beginBlock (samples, numSamples, nullptr))
        return;
    enableCrossfade.endBlock (samples, numSamples, nullptr);
}
} // namespace zu::dsp
