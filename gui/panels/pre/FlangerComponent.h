#pragma once

#include "gui/panels/pre/SweepEffectPanel.h"

namespace zu::dsp
{
class Flanger;
}

namespace zu::gui
{
// One flanger instance's panel ("flanger" or "flanger2"): the delay range, feedback, mix, LFO
// shape, sweep mode and the tempo-syncable rates.
class FlangerComponent : public SweepEffectPanel
{
public:
    explicit FlangerComponent (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::Flanger* flanger, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);
};
} // namespace zu::gui
