#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu
{
class TestAudioGenerator;
}

namespace zu::gui
{
// The Pre tab's test signal generator panel: type and sweep direction menus, the gain knob and the
// one knob, menu or button the chosen type uses; Trigger and Step act on the generator directly.
class TestAudioGeneratorComponent : public EffectPanelFrame, public juce::ComboBox::Listener
{
public:
    explicit TestAudioGeneratorComponent (zuCustomLookAndFeel& lookAndFeel);
    explicit TestAudioGeneratorComponent (zuCustomLookAndFeel* lookAndFeel);
    ~TestAudioGeneratorComponent() override;

    void setup (TestAudioGenerator* generator, juce::AudioProcessorValueTreeState* store);
    // For an owner that offers Ctrl+click modulation before the registry does; the Pre tab sets none.
    void setModulationRequestCallback (std::function<void (const juce::String&, const juce::String&)> callback);

    void comboBoxChanged (juce::ComboBox*) override;

    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override { return { "global", "audioGenerator" }; }
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;

    void resized() override;
    void timerCallback() override;

    int getShownType() const noexcept { return shownType; }
    std::array<zuRandomizableSlider*, 4> knobs() noexcept { return { &gainKnob, &frequencyKnob, &sweepTimeKnob, &wearKnob }; }

    zuRandomizableComboBox& typeCombo;
    zuRandomizableComboBox& sweepDirectionCombo;
    zuRandomizableSlider& gainKnob;
    zuRandomizableSlider& frequencyKnob;
    zuRandomizableSlider& sweepTimeKnob;
    zuRandomizableSlider& wearKnob;
    juce::TextButton triggerButton, stepButton;

private:
    void applyTypeVisibility();
    void installModulationFallback (zuRandomizableSlider& knob, const char* parameterId, const char* displayName);

    TestAudioGenerator* generator = nullptr;
    int shownType = 0;
    std::function<void (const juce::String&, const juce::String&)> modulationRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestAudioGeneratorComponent)
};
} // namespace zu::gui
