#include "core/ZuEffectAudioProcessor.h"
#include "core/ParameterLayout.h"

ZuEffectAudioProcessor::ZuEffectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Parameters", zu::createParameterLayout())
{
}

ZuEffectAudioProcessor::~ZuEffectAudioProcessor() = default;

juce::AudioProcessorEditor* ZuEffectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool ZuEffectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && layouts.getMainInputChannelSet() == out;
}

void ZuEffectAudioProcessor::prepareToPlay (double, int) {}
void ZuEffectAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void ZuEffectAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void ZuEffectAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZuEffectAudioProcessor();
}
