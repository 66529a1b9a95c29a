#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
}
