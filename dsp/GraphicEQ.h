#pragma once

#include "core/ParameterIds.h"
#include "dsp/GraphicEQBands.h"
#include "dsp/PassThroughEffect.h"

namespace zu::dsp
{
// Stand-in with the effect contract; passes audio through until its DSP is built.
class GraphicEQ : public zu::dsp::PassThroughEffect
{
public:
    GraphicEQ()
        : PassThroughEffect (ids::eqSlot::enabled, true) {}
    void reset() noexcept {}

    // Snaps to 10, 15, 31, 61 or 121 bands; safe from the thread that sets the band-count parameter.
    void setNumBands (int count) noexcept { numBands.store (nearestGraphicBandCount (count)); }

    int getNumBands() const noexcept { return numBands.load(); }

    juce::String getSeedsString() const { return seeds; }
    void setSeedsFromString (const juce::String& text) { seeds = text; }
    void resetBands() { seeds = {}; }

private:
    std::atomic<int> numBands { 31 };
    juce::String seeds;
};
} // namespace zu::dsp
