#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/TempoSyncControl.h"

namespace zu::dsp
{
class Tremolo;
}

namespace zu::gui
{
// The post-stage tremolo's panel: left and right LFO rates with their note values, depth and
// waveform. Its strip never touches the enable switch, which carries only the global tag.
class TremoloComponent : public EffectPanelFrame
{
public:
    explicit TremoloComponent (zuCustomLookAndFeel& lookAndFeel);
    explicit TremoloComponent (zuCustomLookAndFeel* lookAndFeel);
    ~TremoloComponent() override;

    void setup (dsp::Tremolo* tremolo, juce::AudioProcessorValueTreeState* store);

    void resetParametersToDefaults() override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    // Note values follow a fixed tempo here, whatever the host plays.
    static constexpr double noteTempo = 120.0;

    zu::TempoSyncControl tempoControl;
    zuRandomizableSlider& depthKnob;
    zuRandomizableComboBox& waveformBox;

private:
    std::array<std::pair<zuRandomizableSlider*, const char*>, 4> tempoKnobs();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TremoloComponent)
};
} // namespace zu::gui
