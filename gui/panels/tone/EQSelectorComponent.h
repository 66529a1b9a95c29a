#pragma once

#include "gui/panels/EffectPanelFrame.h"

class ZuEffectAudioProcessor;

namespace zu::dsp
{
class GraphicEQ;
class ParametricEQ;
} // namespace zu::dsp

namespace zu::gui
{
class GraphicEQComponent;
class ParametricEQComponent;

// The panel of one EQ slot: the slot's switch "EQ", the Graphic/Parametric mode switch and the
// slot's meters, over the slot's two EQ panels, of which it shows the one the Mode parameter
// selects. Both panels live as long as the selector, so each keeps its state across mode changes.
class EQSelectorComponent : public EffectPanelFrame
{
public:
    explicit EQSelectorComponent (zuCustomLookAndFeel* lookAndFeel);
    ~EQSelectorComponent() override;

    // Runs once; a second call keeps the first binding.
    void setup (ZuEffectAudioProcessor& processor, const juce::String& eqPrefix, const juce::String& geqPrefix, const juce::String& peqPrefix, dsp::GraphicEQ* graphicEq, dsp::ParametricEQ* parametricEq);
    // The same with the chain's second graphic and parametric EQ.
    void setupSecondSlot (ZuEffectAudioProcessor& processor, const juce::String& eqPrefix, const juce::String& geqPrefix, const juce::String& peqPrefix);

    // Each acts only on the EQ the selector shows.
    void randomizeGraphicBands();
    void resetGraphicBands();
    void randomizeParametricBands (float amount);
    void resetParametricBands();

    void randomizeParameters (float amount = 1.0f) override;
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;

    void resized() override;
    // The slot's meters: from construction on, from whichever EQ is shown.
    void timerCallback() override;

    int getMode() const noexcept { return mode; }

    zuRandomizableComboBox modeCombo;
    std::unique_ptr<GraphicEQComponent> graphicPanel;
    std::unique_ptr<ParametricEQComponent> parametricPanel;

private:
    void enableClicked();
    void modeChanged();
    void updateVisibility();

    juce::String eqPrefix;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    int mode = 0;
    bool isSetUp = false;
    dsp::GraphicEQ* graphicEq = nullptr;
    dsp::ParametricEQ* parametricEq = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQSelectorComponent)
};
} // namespace zu::gui
