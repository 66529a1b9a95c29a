#pragma once

#include "../modulation/ModulationTestHelpers.h"
#include "core/ZuEffectAudioProcessor.h"
#include "dsp/GraphicEQBands.h"

#include <gtest/gtest.h>

namespace zu::test
{
// Graphic EQ seeds text in the stored form, for 31 bands all at one value.
inline juce::String graphicEqSeeds (float value)
{
    const std::vector<float> values (31, value);
    return dsp::GraphicEqBands::encodeSeeds (values.data(), (int) values.size());
}

// A prepared processor, so that every section of the state has its source.
struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }

    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    float get (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    juce::MemoryBlock savePreset()
    {
        juce::MemoryBlock block;
        processor.getPresetData (block);
        return block;
    }

    void loadPreset (const juce::MemoryBlock& block) { processor.loadPresetData (block.getData(), (int) block.getSize()); }

    // Every parameter's normalised value, in host order.
    std::vector<float> normalisedValues() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    ZuEffectAudioProcessor processor;
};

inline juce::MemoryBlock wrapXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock wrapXml (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        throw std::runtime_error ("fixture is not XML");
    return wrapXml (*xml);
}

inline std::unique_ptr<juce::XmlElement> unwrap (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace zu::test
