#pragma once

#include "gui/panels/EffectPanelFrame.h"

namespace zu::gui
{
// The processor's own output stage: gain, pan, right-channel delay and polarity. It has no effect
// object and no switch; its meters show the level before the stage and the final output level.
class OutputComponent : public EffectPanelFrame
{
public:
    using LevelSource = std::function<float()>;
    using ModulationRequest = std::function<void (const juce::String& parameterID, const juce::String& displayName)>;

    explicit OutputComponent (zuCustomLookAndFeel& lookAndFeel);
    explicit OutputComponent (zuCustomLookAndFeel* lookAndFeel);
    ~OutputComponent() override;

    void setup (juce::AudioProcessorValueTreeState* store);
    void setLevelSources (LevelSource inputLevel, LevelSource outputLevel);

    void configureControls() override;
    void timerCallback() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Returns every control tagged "output" to its stored default, locked or not.
    void resetButtonClicked();

    juce::TextButton resetButton;
    zuRandomizableSlider& gainKnob;
    zuRandomizableSlider& panKnob;
    zuRandomizableSlider& delayKnob;
    zuRandomizableButton& invertToggle;
    // Ctrl+click on a knob the modulation manager has not taken yet; empty unless an owner sets it.
    ModulationRequest onModulationRequest;

private:
    LevelSource inputSource, outputSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputComponent)
};
} // namespace zu::gui
