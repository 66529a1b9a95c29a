/*
 * Runs one wet-only reverb and filter pair per slot and blends the active one with the dry signal.
 * The caller sends settings first, then adds the tails, then processes the active instance. Each
 * instance keeps its last settings, so a slot left behind decays with its own sound while the new
 * one follows the parameters. The scratch buffers from prepare bound the block length of the later
 * calls.
 */
#include "dsp/ReverbCore.h"
#include "dsp/BlockScan.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
ReverbCore::ReverbCore()
{
    mix.reset (sampleRate, 0.05);
    for (auto& instance : slots)
        startReverb (instance.reverb, {});
}

// Setting the rate after the parameters lands JUCE's gain ramps on them, so that an instance
// never fades in from JUCE's own defaults (which include a dry share).
void ReverbCore::startReverb (ReverbTank& reverb, const Settings& settings)
{
    reverb.setParameters (reverbParameters (settings));
    reverb.setSampleRate (sampleRate);
    reverb.reset();
}

// The tank gives wet signal only, because the filters must not touch the dry part; mixInto applies
// the mix afterwards.
juce::Reverb::Parameters ReverbCore::reverbParameters (const Settings& settings) noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = settings.roomSize;
    p.damping = settings.damping;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    p.width = settings.width;
    p.freezeMode = 0.0f;
    return p;
}

void ReverbCore::prepare (double newSampleRate, int maximumBlock, int numChannels, const Settings& start)
{
    sampleRate = newSampleRate;
    // No later block may be longer than this, as addTails and processActive fill these buffers
    // with numSamples values.
    const auto block = (size_t) juce::jmax (1, maximumBlock);
    for (auto* buffer : { &tailLeft, &tailRight, &dryLeft, &dryRight })
        buffer->assign (block, 0.0f);

    for (auto& instance : slots)
    {
        startReverb (instance.reverb, start);
        for (auto& filter : instance.filters)
        {
            // Switched on first, so that prepare snaps the filter on instead of fading it in.
            filter.enableCrossfade.enabled = true;
            filter.meteringEnabled = false;
            filter.prepare (sampleRate, maximumBlock, numChannels);
        }
        instance.tail.stop();
    }

    mix.reset (sampleRate, 0.02);
    // Current value and target are set together, so playback starts at the requested mix;
    // setSettings then repeats the same target and starts no ramp.
    mix.setCurrentAndTargetValue (start.mix);
    setSettings (start);
}

// Both filters get the same values, so left and right are shaped alike and mono can use the first
// alone.
void ReverbCore::applyFilters (SlotInstance& instance, const Settings& settings) noexcept
{
    for (auto& filter : instance.filters)
    {
        filter.hpFrequency.baseValue = settings.highPass;
        filter.lpFrequency.baseValue = settings.lowPass;
        filter.resonance.baseValue = settings.q;
    }
}

void ReverbCore::setSettings (const Settings& settings) noexcept
{
    mix.setTargetValue (settings.mix);
    auto& active = slots.getActiveInstance();
    // The copy outlives the slot's active time: addTails takes the tail's wet gain from it and
    // resume restores the reverb and filters from it.
    active.saved = settings;
    applyFilters (active, settings);
    active.reverb.setParameters (reverbParameters (settings));
}

// Empties the reverb and filters, then switches the filters on again, leaving the instance silent
// but ready for use.
void ReverbCore::cut (SlotInstance& instance) noexcept
{
    instance.reverb.reset();
    for (auto& filter : instance.filters)
    {
        filter.resetToNeutral();
        filter.enableCrossfade.enabled = true;
    }
}

void ReverbCore::resume (SlotInstance& instance) noexcept
{
    instance.reverb.setParameters (reverbParameters (instance.saved));
    applyFilters (instance, instance.saved);
}

void ReverbCore::setActiveSlot (int slot, bool spillover) noexcept
{
    slots.switchTo (slot, spillover, cut, resume);
}

// The filters follow the reverb and so shape its output rather than its input. Mono runs only the
// first filter.
void ReverbCore::runInstance (SlotInstance& instance, float* left, float* right, int numSamples) noexcept
{
    if (right != nullptr)
    {
        instance.reverb.processStereo (left, right, numSamples);
        HpLpFilter::processMonoPair (instance.filters[0], left, instance.filters[1], right, numSamples);
        return;
    }
    instance.reverb.processMono (left, numSamples);
    instance.filters[0].processMono (left, numSamples);
}

void ReverbCore::addTails (float* left, float* right, int numSamples) noexcept
{
    slots.forEachRinging (
        [&] (SlotInstance& instance)
        {
            auto* tl = tailLeft.data();
            auto* tr = right != nullptr ? tailRight.data() : nullptr;
            // A ringing instance is fed silence, so nothing new enters its lines and only the
            // stored decay comes out.
            std::fill_n (tl, numSamples, 0.0f);
            if (tr != nullptr)
                std::fill_n (tr, numSamples, 0.0f);
            runInstance (instance, tl, tr, numSamples);

            // This is the wet gain mixInto uses, so a reverb keeps its level when it becomes a
            // tail: a saved mix of 0.3 gives about 0.548.
            const auto gain = std::sqrt (juce::jlimit (0.0f, 1.0f, instance.saved.mix));
            juce::FloatVectorOperations::addWithMultiply (left, tl, gain, numSamples);
            auto peak = BlockScan::peak (tl, numSamples);
            if (tr != nullptr)
            {
                juce::FloatVectorOperations::addWithMultiply (right, tr, gain, numSamples);
                peak = std::max (peak, BlockScan::peak (tr, numSamples));
            }

            // The peak is taken before the gain and from the louder channel, so neither a low mix
            // nor one quiet side ends a tail early.
            if (instance.tail.endsAfter (peak, numSamples, sampleRate))
            {
                cut (instance);
                instance.tail.stop();
            }
        });
}

// Equal-power blend: mix 0.3 gives dry 0.837 and wet 0.548, whose squares sum to 1. Clamping keeps
// both square roots real if modulation pushes the mix out of range.
void ReverbCore::mixInto (float* left, float* right, int numSamples) noexcept
{
    auto blend = [] (float* wet, const float* dry, int from, int to, float dryGain, float wetGain)
    {
        for (int i = from; i < to; ++i)
            wet[i] = dryGain * dry[i] + wetGain * wet[i];
    };

    // A resting mix needs its square roots only once per block.
    if (! mix.isSmoothing())
    {
        const auto m = juce::jlimit (0.0f, 1.0f, mix.getNextValue());
        mix.skip (numSamples - 1);
        blend (left, dryLeft.data(), 0, numSamples, std::sqrt (1.0f - m), std::sqrt (m));
        if (right != nullptr)
            blend (right, dryRight.data(), 0, numSamples, std::sqrt (1.0f - m), std::sqrt (m));
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per sample and used for both channels; a draw per channel would run the ramp
        // at double speed in stereo.
        const auto m = juce::jlimit (0.0f, 1.0f, mix.getNextValue());
        const auto dryGain = std::sqrt (1.0f - m), wetGain = std::sqrt (m);
        blend (left, dryLeft.data(), i, i + 1, dryGain, wetGain);
        if (right != nullptr)
            blend (right, dryRight.data(), i, i + 1, dryGain, wetGain);
    }
}

void ReverbCore::processActive (float* left, float* right, int numSamples) noexcept
{
    // A NaN reaching JUCE's reverb would stay in its combs until the next prepare.
    BlockScan::scrub (left, numSamples);
    // The dry copy has to be taken before runInstance, which overwrites the block with wet signal.
    std::copy_n (left, numSamples, dryLeft.data());
    if (right != nullptr)
    {
        BlockScan::scrub (right, numSamples);
        std::copy_n (right, numSamples, dryRight.data());
    }

    runInstance (slots.getActiveInstance(), left, right, numSamples);
    mixInto (left, right, numSamples);
}
} // namespace zu::dsp
