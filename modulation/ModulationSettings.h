#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zu::modulation
{
// The complete modulation setup of one parameter: an LFO term, an envelope-follower term, how
// each enters the result, and the fields of the older single-source form that are still carried.
struct ModulationSettings
{
    bool lfoEnabled = false;
    bool envEnabled = false;
    float lfoDepth = 0.5f;
    int lfoCombineMode = 0;
    int envCombineMode = 0;
    bool enabled = false;
    int sourceType = 0;
    float depth = 0.5f;
    float smoothing = 0.0f;
    int waveform = 0;
    float rate = 0.5f;
    int noteValueIndex = 7;
    bool tempoSync = false;
    float phase = 0.0f;
    float chaosAmount = 0.5f;
    float perlinOctaves = 0.5f;
    float perlinOffset = 0.0f;
    float envAttackMs = 10.0f;
    float envReleaseMs = 100.0f;
    float envThreshold = 0.0f;
    float envAmount = 1.0f;
    int envSource = 0;
    bool envInvert = false;
    int randomMode = 0;
    float randomRate = 0.5f;
    float randomSmoothness = 0.5f;

    // A term switched on with a depth or amount this small counts as off everywhere.
    static constexpr float activityThreshold = 0.001f;

    bool isLfoActive() const noexcept { return lfoEnabled && lfoDepth > activityThreshold; }
    bool isEnvelopeActive() const noexcept { return envEnabled && envAmount > activityThreshold; }
    bool isActive() const noexcept { return isLfoActive() || isEnvelopeActive(); }

    juce::ValueTree toValueTree() const;

    // Reads the current form and the older single-source form; missing or non-finite numbers
    // fall back to the defaults.
    static ModulationSettings fromValueTree (const juce::ValueTree& tree);

    bool operator== (const ModulationSettings&) const = default;
};
} // namespace zu::modulation
