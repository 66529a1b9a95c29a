#pragma once

#include "gui/panels/pre/SweepEffectPanel.h"

namespace zu::dsp
{
class Phaser;
}

namespace zu::gui
{
// One phaser instance's panel ("phaser" or "phaser2"): the flanger's design with a frequency
// range and a box for the number of all-pass stages.
class PhaserComponent : public SweepEffectPanel
{
public:
    explicit PhaserComponent (zuCustomLookAndFeel* lookAndFeel);

    void setup (dsp::Phaser* phaser, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);
};
} // namespace zu::gui
