#pragma once

#include "gui/panels/EffectPanelFrame.h"
#include "gui/widgets/TempoSyncControl.h"

namespace zu::dsp
{
class SweepControls;
}

namespace zu::gui
{
// What the flanger and the phaser panels share: a swept range, feedback and mix knobs, waveform
// and mode boxes (the waveform box hides in the barberpole modes, which have no LFO shape), an
// optional all-pass stage box and the left/right rate control that can follow the host tempo.
class SweepEffectPanel : public EffectPanelFrame
{
public:
    struct Design
    {
        juce::String word;
        juce::String rangeLow, rangeHigh, rangeName, rangeSuffix, rangeTooltip;
        int rangeDecimals;
        juce::String feedbackTooltip, mixTooltip, waveformTooltip;
        float minimumRate, maximumRate;
        bool withStages;
    };

    SweepEffectPanel (zuCustomLookAndFeel* lookAndFeel, const Design& design);
    ~SweepEffectPanel() override;

    // The reset leaves the note values, sync and link alone.
    void resetParametersToDefaults() override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    // The host tempo the effect last stored, or 120 before set-up.
    double getTempo() const;

    TwoValueRotarySlider& rangeControl;
    zuRandomizableSlider &feedbackKnob, &mixKnob;
    zuRandomizableComboBox* stagesBox;
    zuRandomizableComboBox &waveformBox, &modeBox;
    zu::TempoSyncControl rateControl;

protected:
    void setupSweep (dsp::EffectContract* effectObject, dsp::SweepControls* sweep, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

private:
    std::array<zuRandomizableSlider*, 4> rateKnobs() noexcept;
    std::array<juce::String, 4> rateKnobIds() const;
    std::vector<zuRandomizableComboBox*> comboBoxes() const;
    void showWaveformFor (int modeItemId);

    dsp::SweepControls* sweepEffect = nullptr;
};
} // namespace zu::gui
