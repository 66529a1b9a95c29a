#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "core/ParameterLayout.h"
#include "modulation/EngineProvider.h"

namespace zu::test
{
// A minimal processor holding the real parameter layout, for effect fixtures. It can hand its
// effects a modulation engine the way the real processor does.
class TestParameters : public juce::AudioProcessor, public modulation::EngineProvider
{
public:
    TestParameters()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          tree (*this, nullptr, "Parameters", zu::createParameterLayout())
    {
    }

    // Sets a parameter by its plain value, notifying listeners as the host would.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) const
    {
        auto* value = tree.getRawParameterValue (id);
        if (value == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return value->load();
    }

    const modulation::EngineReference& getModulationEngineReference() const noexcept override { return engine; }

    modulation::EngineReference engine { nullptr };
    juce::AudioProcessorValueTreeState tree;

    const juce::String getName() const override { return "test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace zu::test
