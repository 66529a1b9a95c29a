#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/HpLpFilter.h"
#include "dsp/ReadBeforeWriteLine.h"
#include "dsp/SlotInstances.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zu::dsp
{
// The stereo delay's signal path without any parameter binding: one pair of delay lines with
// filtered feedback per comparison slot, spillover tails and the equal-power dry/wet blend.
class StereoDelayCore
{
public:
    static constexpr double maximumSeconds = 5.0;
    // Two cascaded filter sections above this Q peak over unity gain, so a resonant setting would
    // make the feedback loop run away; the feedback path holds its Q here at most.
    static constexpr float highestFeedbackQ = 0.70710678f;

    struct Settings
    {
        float leftMs = 500.0f, rightMs = 500.0f, feedback = 0.5f, mix = 0.5f;
        float highPass = 20.0f, lowPass = 20000.0f, q = 0.707f;
    };

    // Sizes every line for the longest time at this rate; drops every tail and keeps the current
    // slot's instance active, starting from `start` without a glide.
    void prepare (double newSampleRate, int maximumBlock, const Settings& start);

    // Once per block: the active instance's targets, saved settings and feedback filters.
    void setSettings (const Settings& settings) noexcept;
    void setActiveSlot (int slot, bool spillover) noexcept;

    // Adds the ringing tails of inactive slots; right may be the same buffer as left (mono).
    void addTails (float* left, float* right, int numSamples) noexcept;
    // The active instance in place; right may be the same buffer as left, which then ends up
    // holding the right side's result.
    void processActive (float* left, float* right, int numSamples) noexcept;

    int getActiveSlot() const noexcept { return slots.getActiveSlot(); }
    bool isRinging (int slot) const noexcept { return slots.isRinging (slot); }

private:
    using Line = ReadBeforeWriteLine;

    struct SlotInstance
    {
        Line leftLine, rightLine;
        std::array<HpLpFilter, 2> filters;
        Settings saved;
        SpilloverTail tail;
    };

    float delaySamples (float ms) const noexcept { return (float) ((double) ms * sampleRate / 1000.0); }
    static void neutraliseFilters (SlotInstance& instance) noexcept;
    void cut (SlotInstance& instance) noexcept;
    void resume (SlotInstance& instance) noexcept;
    static void applyFilters (SlotInstance& instance, const Settings& settings) noexcept;
    static float filtered (HpLpFilter& filter, float x) noexcept;
    void processSettled (SlotInstance& instance, float* left, float* right, int numSamples) noexcept;
    float tailBlock (SlotInstance& instance, float* left, float* right, int numSamples) noexcept;
    // Resets a filter whose run turned non-finite and silences the run.
    static void guardRun (HpLpFilter& filter, float* samples, int numSamples) noexcept;

    SlotInstances<SlotInstance> slots;
    juce::SmoothedValue<float> leftTime { 500.0f }, rightTime { 500.0f }, feedback { 0.5f }, mix { 0.5f };
    std::vector<float> runLeft, runRight;
    double sampleRate = 44100.0;
    int maximumDelaySamples = 1 + (int) (5.0 * 44100.0);
};
} // namespace zu::dsp
