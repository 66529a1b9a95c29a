#include "core/ParameterLayout.h"

namespace zu
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "inputGain", 1 }, "Input Gain", -48.0f, 48.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "compEnabled", 1 }, "Comp Enabled", false));
    return layout;
}
}
