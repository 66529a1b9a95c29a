/*
 * Runs a stereo delay with filtered feedback, keeping a separate pair of lines and filters for
 * each comparison slot. The active slot takes the input and blends dry with wet, while slots left
 * with spillover replay their lines without new input until they have been quiet long enough. The
 * time, feedback and mix smoothers are shared by the slots, so after a switch they glide from the
 * old slot's values to the new one's. Per block, the tails are added first, then setSettings
 * supplies the targets, then processActive runs. There is no locking, so these calls and slot
 * switches must not overlap.
 */
#include "dsp/StereoDelayCore.h"
#include "dsp/BlockScan.h"
#include "dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace zu::dsp
{
void StereoDelayCore::prepare (double newSampleRate, int maximumBlock, const Settings& start)
{
    sampleRate = newSampleRate;
    // At 48 kHz this is 1 + 240000 samples; the extra one leaves room beyond the full five
    // seconds.
    maximumDelaySamples = 1 + (int) std::floor (maximumSeconds * sampleRate);
    runLeft.assign ((size_t) juce::jmax (1, maximumBlock), 0.0f);
    runRight.assign (runLeft.size(), 0.0f);
    for (auto& instance : slots)
    {
        instance.leftLine.prepare (maximumDelaySamples);
        instance.rightLine.prepare (maximumDelaySamples);
        for (auto& filter : instance.filters)
        {
            // Switched on first, so that prepare snaps the filter on instead of fading it in.
            filter.enableCrossfade.enabled = true;
            filter.meteringEnabled = false;
            filter.prepare (sampleRate, maximumBlock, 1);
        }
        // Starts each slot from empty lines and neutral filters; the active one gets its real
        // filter values from setSettings at the end.
        cut (instance);
        instance.tail.stop();
    }

    // The ramp lengths are set before the values, which then jump straight to the start settings.
    // The later setSettings call finds equal targets and so starts no glide.
    leftTime.reset (sampleRate, 0.05);
    rightTime.reset (sampleRate, 0.05);
    feedback.reset (sampleRate, 0.005);
    mix.reset (sampleRate, 0.02);
    leftTime.setCurrentAndTargetValue (start.leftMs);
    rightTime.setCurrentAndTargetValue (start.rightMs);
    feedback.setCurrentAndTargetValue (start.feedback);
    mix.setCurrentAndTargetValue (start.mix);

    auto& active = slots.getActiveInstance();
    active.leftLine.setDelay (delaySamples (start.leftMs));
    active.rightLine.setDelay (delaySamples (start.rightMs));
    setSettings (start);
}

void StereoDelayCore::setSettings (const Settings& settings) noexcept
{
    leftTime.setTargetValue (settings.leftMs);
    rightTime.setTargetValue (settings.rightMs);
    feedback.setTargetValue (settings.feedback);
    mix.setTargetValue (settings.mix);

    auto& active = slots.getActiveInstance();
    // Once the slot is left, tailBlock and resume work from this copy, so it has to be current
    // before a switch.
    active.saved = settings;
    applyFilters (active, settings);
}

void StereoDelayCore::applyFilters (SlotInstance& instance, const Settings& settings) noexcept
{
    for (auto& filter : instance.filters)
    {
        filter.hpFrequency.baseValue = settings.highPass;
        filter.lpFrequency.baseValue = settings.lowPass;
        filter.resonance.baseValue = juce::jmin (settings.q, highestFeedbackQ);
        filter.enableCrossfade.enabled = true;
    }
}

void StereoDelayCore::neutraliseFilters (SlotInstance& instance) noexcept
{
    for (auto& filter : instance.filters)
    {
        filter.resetToNeutral();
        filter.enableCrossfade.enabled = true;
    }
}

// Empties the lines but leaves their delay lengths alone; processActive sets those before it
// reads. The cost grows with the line length, up to five seconds of samples per side.
void StereoDelayCore::cut (SlotInstance& instance) noexcept
{
    instance.leftLine.clear();
    instance.rightLine.clear();
    neutraliseFilters (instance);
}

// The lines are not cleared, so echoes still in them carry on as part of the active path.
void StereoDelayCore::resume (SlotInstance& instance) noexcept
{
    instance.leftLine.setDelay (delaySamples (instance.saved.leftMs));
    instance.rightLine.setDelay (delaySamples (instance.saved.rightMs));
    applyFilters (instance, instance.saved);
}

void StereoDelayCore::setActiveSlot (int slot, bool spillover) noexcept
{
    slots.switchTo (
        slot, spillover, [this] (SlotInstance& i)
        { cut (i); },
        [this] (SlotInstance& i)
        { resume (i); });
}

float StereoDelayCore::filtered (HpLpFilter& filter, float x) noexcept
{
    const auto y = filter.processSample (x);
    if (! SignalGuards::isNonFinite (y))
        return y;
    // A filter state that has gone non-finite would silence the path until the next prepare.
    filter.reset();
    // The result goes to the output and back into the line, so a zero here keeps the bad value
    // from circulating in the feedback loop.
    return 0.0f;
}

void StereoDelayCore::guardRun (HpLpFilter& filter, float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (SignalGuards::isNonFinite (samples[i]))
        {
            // A filter state that has gone non-finite would silence the path until the next prepare.
            filter.reset();
            // The whole run is silenced, including finite samples before the bad one, so the line
            // receives zeros for this stretch.
            std::fill_n (samples, numSamples, 0.0f);
            return;
        }
    }
}

// A tail's times and filter values stay as saved, so its lines can run in stretches no longer
// than the shorter delay: such a stretch reads only samples written before it, and its filtering
// can run as a block (the same samples as the per-sample step).
float StereoDelayCore::tailBlock (SlotInstance& instance, float* left, float* right, int numSamples) noexcept
{
    const auto fb = instance.saved.feedback;
    // The same wet gain as in the active path. There is no dry part, as a tail has no input of its
    // own.
    const auto gain = std::sqrt (juce::jlimit (0.0f, 1.0f, instance.saved.mix));
    // With delays of 48 and 12000 samples and a 512-sample buffer the stretch is 48, so a block of
    // 512 takes ten stretches of 48 and one of 32. The lower bound of 1 keeps the loop advancing
    // when a whole delay is 0.
    const auto stretch = std::max (1, std::min ({ instance.leftLine.wholeDelay(), instance.rightLine.wholeDelay(), (int) runLeft.size() }));
    float peak = 0.0f;
    for (int done = 0; done < numSamples; done += stretch)
    {
        const auto n = std::min (stretch, numSamples - done);
        for (int j = 0; j < n; ++j)
        {
            // The offset j stands in for the pushes that have not happened yet, so the run must be
            // read completely before the second loop pushes.
            runLeft[(size_t) j] = instance.leftLine.read ((size_t) j);
            runRight[(size_t) j] = instance.rightLine.read ((size_t) j);
        }
        HpLpFilter::processMonoPair (instance.filters[0], runLeft.data(), instance.filters[1], runRight.data(), n);
        guardRun (instance.filters[0], runLeft.data(), n);
        guardRun (instance.filters[1], runRight.data(), n);

        for (int j = 0; j < n; ++j)
        {
            const auto a = runLeft[(size_t) j], b = runRight[(size_t) j];
            // Only feedback is written back: at 0.5 an echo of 0.8 returns as 0.4, then 0.2,
            // before filtering.
            instance.leftLine.push (a * fb);
            instance.rightLine.push (b * fb);
            const auto outA = a * gain, outB = b * gain;
            left[done + j] += outA;
            right[done + j] += outB;
            // Measured after the wet gain, so a tail saved with a mix of 0 counts as silent
            // whatever its lines hold.
            peak = std::max ({ peak, std::abs (outA), std::abs (outB) });
        }
    }
    return peak;
}

void StereoDelayCore::addTails (float* left, float* right, int numSamples) noexcept
{
    slots.forEachRinging (
        [&] (SlotInstance& instance)
        {
            const auto peak = tailBlock (instance, left, right, numSamples);
            // At 48 kHz the limit is 479952 quiet samples, reached in the 938th successive block
            // of 512. One block peaking at 0.001 or more starts the count again.
            if (instance.tail.endsAfter (peak, numSamples, sampleRate))
            {
                // The lines are cleared when the slot becomes active again; clearing seconds of
                // them here would cost this block far more than a tail step.
                neutraliseFilters (instance);
                instance.tail.stop();
            }
        });
}

// Settled values and filters that pass through: the per-sample step without its smoothing and
// filter calls, which give the same samples.
void StereoDelayCore::processSettled (SlotInstance& instance, float* left, float* right, int numSamples) noexcept
{
    // With no smoother moving, the target is also the current value, so one setDelay serves the
    // whole block.
    instance.leftLine.setDelay (delaySamples (leftTime.getTargetValue()));
    instance.rightLine.setDelay (delaySamples (rightTime.getTargetValue()));
    const auto f = feedback.getTargetValue();
    const auto m = juce::jlimit (0.0f, 1.0f, mix.getTargetValue());
    // The squares of the two gains add up to 1: a mix of 0.25 gives wet 0.5 and dry about 0.866.
    const auto wet = std::sqrt (m), dry = std::sqrt (1.0f - m);
    const auto passed = [] (float y)
    { return SignalGuards::isNonFinite (y) ? 0.0f : y; };

    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are taken before either output is written, since left and right may be the
        // same buffer.
        const float xL = left[i], xR = right[i];
        const auto o = passed (instance.leftLine.read());
        const auto u = passed (instance.rightLine.read());
        instance.leftLine.push (f * o + xL);
        instance.rightLine.push (f * u + xR);
        left[i] = dry * xL + wet * o;
        right[i] = wet * u + dry * xR;
    }
}

void StereoDelayCore::processActive (float* left, float* right, int numSamples) noexcept
{
    auto& instance = slots.getActiveInstance();
    BlockScan::scrub (left, numSamples);
    if (right != left)
        BlockScan::scrub (right, numSamples);

    // One moving smoother or one filter that is still working is enough to need the per-sample
    // loop below.
    if (! (leftTime.isSmoothing() || rightTime.isSmoothing() || feedback.isSmoothing() || mix.isSmoothing())
        && instance.filters[0].passesThroughSettled() && instance.filters[1].passesThroughSettled())
        return processSettled (instance, left, right, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i], xR = right[i];
        // The delay must be set before the read so that time changes glide. Going from 500 to 250
        // ms at 48 kHz moves the read point 12000 samples over 2400 steps, 5 per sample.
        instance.leftLine.setDelay (delaySamples (leftTime.getNextValue()));
        instance.rightLine.setDelay (delaySamples (rightTime.getNextValue()));
        const auto o = filtered (instance.filters[0], instance.leftLine.read());
        const auto u = filtered (instance.filters[1], instance.rightLine.read());

        // Taken once per sample and used for both sides; a second call would advance the ramp
        // twice as fast.
        const auto f = feedback.getNextValue();
        instance.leftLine.push (f * o + xL);
        instance.rightLine.push (f * u + xR);

        const auto m = juce::jlimit (0.0f, 1.0f, mix.getNextValue());
        const auto wet = std::sqrt (m), dry = std::sqrt (1.0f - m);
        left[i] = dry * xL + wet * o;
        // Written last, so with a shared buffer the right side's result is the one that remains.
        right[i] = wet * u + dry * xR;
    }
}
} // namespace zu::dsp
