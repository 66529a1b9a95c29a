#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::dsp
{
class PitchShifter;
}

namespace zu::gui
{
class PitchShifterAdvancedPanel;

// The pitch shifter's panel: algorithm, pitch, the five octave voices and the dry level, which
// serve both algorithms, and an advanced panel with the selected algorithm's own settings.
class PitchShifterComponent : public EffectPanelFrame
{
public:
    explicit PitchShifterComponent (zuCustomLookAndFeel* lookAndFeel);
    explicit PitchShifterComponent (zuCustomLookAndFeel& lf)
        : PitchShifterComponent (&lf) {}
    ~PitchShifterComponent() override;

    void setup (dsp::PitchShifter* pitchShifterToEdit, juce::AudioProcessorValueTreeState* store);

    // The gear's click: opens the advanced panel for the selected algorithm, or closes it.
    void toggleAdvancedPanel() { advancedSettingsClicked(); }
    PitchShifterAdvancedPanel* getAdvancedPanel() const;

    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    // Index i of pitch, -2 Oct, -1 Oct, Base, +1 Oct, +2 Oct, dry, in their row.
    zuRandomizableSlider& getKnob (int index) { return *knobs[(size_t) index]; }
    static constexpr int numKnobs = 7;

    zuRandomizableSlider& pitchKnob;
    zuRandomizableComboBox& algorithmBox;
    zuRandomizableButton& delayDryToggle;

protected:
    std::unique_ptr<juce::Component> createAdvancedPanel() override;

private:
    void algorithmChanged();

    dsp::PitchShifter* pitchShifter = nullptr;
    std::array<zuRandomizableSlider*, numKnobs> knobs {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchShifterComponent)
};
} // namespace zu::gui
