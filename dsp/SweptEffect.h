#pragma once

#include "dsp/EffectContract.h"
#include "dsp/SmoothedModulatedParameter.h"
#include "dsp/SweepControls.h"
#include "dsp/SweepOscillator.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zu::dsp
{
// What the flanger and the phaser do alike around their wet paths: the sweep oscillator, the four
// smoothed settings read every sample, and the block loop that mixes the wet signal with the dry.
class SweptEffect : public EffectContract, public SweepControls
{
public:
    void updateWaveform() noexcept { sweep.setShape (waveform); }

protected:
    // One sample's smoothed settings; minimum and maximum bound the sweep (a delay or a corner).
    struct SweepValues
    {
        float feedback, mix, minimum, maximum;
    };

    // The settings belong to the effect, which names them after what they sweep.
    SweptEffect (TempoLimits limits,
                 SmoothedModulatedParameter& minimum,
                 SmoothedModulatedParameter& maximum,
                 SmoothedModulatedParameter& feedback,
                 SmoothedModulatedParameter& mix) noexcept;

    // Takes the rate, sizes the crossfade, restarts the sweep and the smoothing; the effect then
    // clears its own lines and sets `prepared`.
    void prepareSweep (double newSampleRate, int maximumBlockSize);

    // The sweep positions and settings of up to chunkLength samples, for effects that run each
    // side through a stretch of samples at a time: their loops then make no library calls, so
    // their state and settings stay in registers.
    static constexpr int chunkLength = 32;
    struct SweepChunk
    {
        int length = 0;
        std::array<SweepOscillator::Positions, chunkLength> positions;
        std::array<SweepValues, chunkLength> values;
    };

    // wet (chunk, left, right, wetLeft, wetRight, sweepMode) writes chunk.length wet samples of
    // each side from its input; right and wetRight are null for mono.
    template <typename Wet>
    void processSwept (float* left, float* right, int numSamples, Wet&& wet) noexcept
    {
        if (! prepared)
            return;

        runBlock (left, right, numSamples, {}, [&]
                  {
            const auto sweepMode = beginSweepBlock();
            const bool stereo = right != nullptr;
            const bool linked = rateLinked.load();
            if (stereo)
                sweep.setRates (leftRate.getModulatedValue(), rightRate.getModulatedValue());
            else
                sweep.setLeftRate (leftRate.getModulatedValue());

            SweepChunk chunk;
            std::array<float, chunkLength> wetLeft, wetRight;
            for (int start = 0; start < numSamples; start += chunkLength)
            {
                chunk.length = std::min (chunkLength, numSamples - start);
                fillChunk (chunk, [&] (SweepOscillator::Positions& positions)
                           {
                    if (stereo)
                        sweep.nextStereo (sweepMode, linked, positions);
                    else
                        sweep.nextLeft (sweepMode, positions); });

                auto* l = left + start;
                auto* r = stereo ? right + start : nullptr;
                wet (std::as_const (chunk), (const float*) l, (const float*) r, wetLeft.data(), stereo ? wetRight.data() : nullptr, sweepMode);
                mixChunk (chunk, l, wetLeft.data());
                if (stereo)
                    mixChunk (chunk, r, wetRight.data());
            } });
    }

    SweepOscillator sweep;
    double sampleRate = 44100.0;
    float sampleRateFloat = 44100.0f;
    bool prepared = false;

private:
    static void mixChunk (const SweepChunk& chunk, float* samples, const float* wet) noexcept
    {
        for (int i = 0; i < chunk.length; ++i)
        {
            const auto mix = chunk.values[(size_t) i].mix;
            samples[i] = (1.0f - mix) * samples[i] + mix * wet[i];
        }
    }

    // Picks up a waveform switch, sets the settings' targets and returns the block's sweep mode.
    int beginSweepBlock() noexcept;
    // Runs step (i, values) for each sample with that sample's smoothed settings. The targets were
    // set at the block's start (modulation ticks between blocks, so a reading per sample would give
    // the same values); while none of the settings glides, they hold for the whole block.
    template <typename Step>
    void forEachStep (int numSamples, Step&& step) noexcept
    {
        if (settingsGlide())
        {
            for (int i = 0; i < numSamples; ++i)
                step (i, nextSweepValues());
            return;
        }

        const auto values = settledSweepValues();
        for (int i = 0; i < numSamples; ++i)
            step (i, values);
    }

    template <typename Step>
    void fillChunk (SweepChunk& chunk, Step&& stepSweep) noexcept
    {
        forEachStep (chunk.length, [&] (int i, const SweepValues& values)
                     {
            chunk.values[(size_t) i] = values;
            stepSweep (chunk.positions[(size_t) i]); });
    }

    bool settingsGlide() const noexcept
    {
        return feedbackSetting.smoother.isSmoothing() || mixSetting.smoother.isSmoothing()
               || minimumSetting.smoother.isSmoothing() || maximumSetting.smoother.isSmoothing();
    }

    SweepValues settledSweepValues() const noexcept
    {
        return { feedbackSetting.smoother.getTargetValue(), mixSetting.smoother.getTargetValue(), minimumSetting.smoother.getTargetValue(), maximumSetting.smoother.getTargetValue() };
    }

    SweepValues nextSweepValues() noexcept
    {
        SweepValues values;
        values.feedback = feedbackSetting.smoother.getNextValue();
        values.mix = mixSetting.smoother.getNextValue();
        values.minimum = minimumSetting.smoother.getNextValue();
        values.maximum = maximumSetting.smoother.getNextValue();
        return values;
    }

    SmoothedModulatedParameter &minimumSetting, &maximumSetting, &feedbackSetting, &mixSetting;
};
} // namespace zu::dsp
