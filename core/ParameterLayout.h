/*
 * Declares the builders that create the JUCE parameters and the function that runs them in a fixed
 * order. Each builder appends new objects to a ParameterList, which owns them until
 * createParameterLayout moves them into the layout. Builders that take a prefix can run once per
 * instance, with a different prefix each time.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

namespace zu
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

/** Every host parameter, in host order; each processor builds its own set. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Each builder appends its family in table order.
void addGlobalParameters (ParameterList& list);
void addDenoiseParameters (ParameterList& list);
// The prefix starts each ID of the instance and, with its first letter raised, each display name.
void addCompressorParameters (ParameterList& list, const juce::String& prefix);
void addFlangerParameters (ParameterList& list, const juce::String& prefix);
void addPhaserParameters (ParameterList& list, const juce::String& prefix);
void addWahParameters (ParameterList& list, const juce::String& prefix);
void addTremoloParameters (ParameterList& list);
// Here the prefix reaches only the IDs; display names begin with "PS" for any prefix.
void addPitchShifterParameters (ParameterList& list, const juce::String& prefix);
void addHpLpParameters (ParameterList& list, const juce::String& prefix);
void addEQSlotParameters (ParameterList& list, const juce::String& prefix);
void addGraphicEQParameters (ParameterList& list, const juce::String& prefix);
void addParametricEQParameters (ParameterList& list, const juce::String& prefix);
void addAmpParameters (ParameterList& list);
void addCabParameters (ParameterList& list);
void addTestPlayerParameters (ParameterList& list);
void addTestGeneratorParameters (ParameterList& list);
void addReverbParameters (ParameterList& list);
void addDelayParameters (ParameterList& list);
void addLooperParameters (ParameterList& list);
void addAdvancedLooperParameters (ParameterList& list);
void addGlobalModulationParameters (ParameterList& list);
void addLimiterParameters (ParameterList& list);
void addSlotParameters (ParameterList& list);
} // namespace zu
