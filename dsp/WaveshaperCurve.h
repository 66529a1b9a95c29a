#pragma once

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>

namespace zu::dsp
{
// Stand-in for the amplifier's transfer curve: keeps the stored text so states and presets
// round-trip until the curve model is built.
class WaveshaperCurve
{
public:
    // Written by the message thread, read by the audio thread's curve.
    std::atomic<int> editMode { 0 };
    std::atomic<int> presetIndex { 1 };

    juce::String saveToString() const { return text; }

    void loadFromString (const juce::String& newText)
    {
        text = newText;
        if (text.isEmpty())
            presetIndex = 1;
        if (onChange)
            onChange();
    }

    void loadPreset (int index)
    {
        presetIndex = juce::jlimit (0, 20, index);
        text = {};
        if (onChange)
            onChange();
    }

    std::function<void()> onChange;

private:
    juce::String text;
};
} // namespace zu::dsp
