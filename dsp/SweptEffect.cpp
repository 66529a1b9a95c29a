/*
 * Prepares the shared sweep state and, at a block's start, takes over a waveform switch, the
 * settings' targets and the mode before the samples are computed.
 */
#include "dsp/SweptEffect.h"

namespace zu::dsp
{
namespace
{
    constexpr double smoothingSeconds = 0.005;
} // namespace

// The effect's own members may not be constructed yet here, so the references are only bound, not
// read.
SweptEffect::SweptEffect (TempoLimits limits,
                          SmoothedModulatedParameter& minimum,
                          SmoothedModulatedParameter& maximum,
                          SmoothedModulatedParameter& feedback,
                          SmoothedModulatedParameter& mix) noexcept
    : SweepControls (limits), minimumSetting (minimum), maximumSetting (maximum), feedbackSetting (feedback), mixSetting (mix)
{
}

void SweptEffect::prepareSweep (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    sampleRateFloat = (float) newSampleRate;
    enableCrossfade.prepare (maximumBlockSize);

    sweep.prepare (sampleRate, maximumBlockSize, leftRate.getModulatedValue(), rightRate.getModulatedValue());
    // A waveform met while binding raises no flag, so the shape is set here.
    updateWaveform();

    for (auto* value : { &minimumSetting, &maximumSetting, &feedbackSetting, &mixSetting })
        value->reset (sampleRate, smoothingSeconds);
}

int SweptEffect::beginSweepBlock() noexcept
{
    // The flag is cleared before the index is read, so a switch arriving during the update is
    // caught by the next block.
    if (waveformChanged.exchange (false))
        updateWaveform();
    for (auto* value : { &feedbackSetting, &mixSetting, &minimumSetting, &maximumSetting })
        value->smoother.setTargetValue (value->parameter.getModulatedValue());
    return mode.load();
}
} // namespace zu::dsp
