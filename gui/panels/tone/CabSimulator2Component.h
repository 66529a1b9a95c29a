#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::dsp
{
class CabSimulator2;
}

namespace zu::gui
{
// The Tone tab's panel of the cabinet simulator: high- and low-pass sections, volume and a gear
// that opens the voicing EQ's advanced panel. The 33 voicing parameters have no controls while
// that panel is closed, so a custom randomization target reaches them on the parameters directly.
// Its strip acts inside the cabinet's own transition fade.
class CabSimulator2Component : public EffectPanelFrame
{
public:
    explicit CabSimulator2Component (zuCustomLookAndFeel* lookAndFeel);
    ~CabSimulator2Component() override;

    void setup (dsp::CabSimulator2* cabinet, juce::AudioProcessorValueTreeState* store);

    // The size the Tone tab gives the panel at the current scale.
    juce::Rectangle<int> getPreferredBounds() const;

    juce::StringArray getRandomizationGroups() const override { return { "global", "cabsim2", "tone" }; }
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void resized() override;

    // The custom target's two actions, on the parameters themselves.
    void randomizeAdvancedParameters (float amount);
    void resetAdvancedParameters();

    int getCustomTargetId() const noexcept { return customTargetId; }

    zuRandomizableSlider& hpFreqKnob;
    zuRandomizableSlider& hpQKnob;
    zuRandomizableComboBox& hpSlopeCombo;
    zuRandomizableSlider& lpFreqKnob;
    zuRandomizableSlider& lpQKnob;
    zuRandomizableComboBox& lpSlopeCombo;
    zuRandomizableSlider& volumeKnob;

private:
    std::unique_ptr<juce::Component> createAdvancedPanel() override;
    void removeCustomTarget();
    float scale() const noexcept;

    dsp::CabSimulator2* cabinet = nullptr;
    int customTargetId = 0;
    RandomizationManager* targetRegistry = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSimulator2Component)
};
} // namespace zu::gui
