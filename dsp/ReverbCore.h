#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/HpLpFilter.h"
#include "dsp/ReverbTank.h"
#include "dsp/SlotInstances.h"

#include <array>
#include <vector>

namespace zu::dsp
{
// The reverb's signal path without any parameter binding: JUCE's reverb structure (wet only) and a
// high-/low-pass pair per comparison slot, spillover tails and the equal-power dry/wet blend.
class ReverbCore
{
public:
    struct Settings
    {
        float roomSize = 0.5f, damping = 0.5f, mix = 0.3f, width = 1.0f;
        float highPass = 20.0f, lowPass = 20000.0f, q = 0.707f;
    };

    ReverbCore();

    // Sizes the scratch buffers and drops every tail; the current slot's instance stays active.
    void prepare (double newSampleRate, int maximumBlock, int numChannels, const Settings& start);

    // Once per block: the active instance follows these and saves them for a later spillover.
    void setSettings (const Settings& settings) noexcept;
    void setActiveSlot (int slot, bool spillover) noexcept;

    // right is null for a mono block.
    void addTails (float* left, float* right, int numSamples) noexcept;
    void processActive (float* left, float* right, int numSamples) noexcept;
    // Keeps the mix ramp in time while the effect is bypassed.
    void skipMix (int numSamples) noexcept { mix.skip (numSamples); }

    int getActiveSlot() const noexcept { return slots.getActiveSlot(); }
    bool isRinging (int slot) const noexcept { return slots.isRinging (slot); }

private:
    struct SlotInstance
    {
        ReverbTank reverb;
        std::array<HpLpFilter, 2> filters;
        Settings saved;
        SpilloverTail tail;
    };

    static juce::Reverb::Parameters reverbParameters (const Settings& settings) noexcept;
    void startReverb (ReverbTank& reverb, const Settings& settings);
    static void applyFilters (SlotInstance& instance, const Settings& settings) noexcept;
    static void cut (SlotInstance& instance) noexcept;
    static void resume (SlotInstance& instance) noexcept;
    void runInstance (SlotInstance& instance, float* left, float* right, int numSamples) noexcept;
    void mixInto (float* left, float* right, int numSamples) noexcept;

    SlotInstances<SlotInstance> slots;
    juce::SmoothedValue<float> mix { 0.3f };
    double sampleRate = 44100.0;
    std::vector<float> tailLeft, tailRight, dryLeft, dryRight;
};
} // namespace zu::dsp
