#pragma once

#include "core/ParameterIds.h"
#include "dsp/PassThroughEffect.h"
#include "dsp/TransitionFade.h"
#include "dsp/WaveshaperCurve.h"
#include <array>

namespace zu::dsp
{
// Stand-in for the amplifier with the interface the processor, the slots and the state use.
class MultibandSaturator : public PassThroughEffect
{
public:
    // The message thread switches the anti-aliasing while the audio thread reads it.
    struct BandStage
    {
        std::atomic<bool> adaaEnabled { true };
    };

    MultibandSaturator()
        : PassThroughEffect (ids::amp::enabled)
    {
        transitionFade.silentCallback = [this]
        { reset(); };
    }

    void reset() noexcept {}

    void setOversamplingFactor (int index) noexcept { oversamplingIndex.store (juce::jlimit (0, 4, index)); }
    int getOversamplingFactor() const noexcept { return oversamplingIndex.load(); }

    // The oversamplers' latency for the factor in force; none without oversampling.
    int getLatencySamples() const noexcept { return 0; }

    std::array<BandStage, 3> bandStages;
    WaveshaperCurve waveshaperCurve;
    TransitionFade transitionFade;

private:
    std::atomic<int> oversamplingIndex { 0 };
};
} // namespace zu::dsp
