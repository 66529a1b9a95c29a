#pragma once

#include "StubProcessor.h"
#include "core/ParameterLayout.h"
#include "modulation/EngineProvider.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace zu::test
{
// A minimal processor holding the real parameter layout, for effect fixtures. It can hand its
// effects a modulation engine the way the real processor does.
class TestParameters : public StubProcessor, public modulation::EngineProvider
{
public:
    TestParameters()
        : StubProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , tree (*this, nullptr, "Parameters", zu::createParameterLayout())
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
};
} // namespace zu::test
