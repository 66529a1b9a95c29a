#pragma once

#include "core/ZuEffectAudioProcessor.h"

#include <stdexcept>

namespace zu::test
{
// The real processor, its parameters found by ID (an unknown ID throws) and written in plain
// units as a host writes them.
struct ProcessorParameters
{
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

    ZuEffectAudioProcessor processor;
};
} // namespace zu::test
