#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/RandomizableStates.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

namespace zu
{
class RandomizationManager;
}

namespace zu::gui
{
// The floating advanced panels of the gate and the compressor: a strip of their own group over a
// row of knobs (and toggles), each bound by prefix + suffix. Their strip has no crossfade wrapper,
// so its changes land at once.
class AdvancedParameterPanel : public zu::zuAdvancedPanel
{
public:
    AdvancedParameterPanel (zuCustomLookAndFeel* lookAndFeel, const juce::String& title, const juce::String& group);
    ~AdvancedParameterPanel() override;

    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry);
    // Every control to its parameter's default, written through the attachments.
    void resetControls();
    void setSliderTextBoxes (int width, int height);

    const std::vector<zuRandomizableSlider*>& getSliders() const noexcept { return sliders; }
    const std::vector<zuRandomizableButton*>& getToggles() const noexcept { return toggles; }

    zuRandomizationControlStrip strip;
    ParameterRandomizableStates* parameterRandomizableStates = nullptr;

protected:
    zuRandomizableSlider& addKnob (const juce::String& suffix, const juce::String& textSuffix, const juce::String& name, const juce::String& tooltip);
    zuRandomizableButton& addToggle (const juce::String& suffix, const juce::String& text, const juce::String& tooltip);

    // Stores the store and prefix and binds every control, in the order they were added.
    void bindControls (juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix);

    // Height of the strip row, and the y of the knob row under it; places the strip.
    int layoutStrip();
    int stripHeight() const;

    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    juce::String prefix;
    RandomizableStateMap* stateMap = nullptr;
    RandomizationManager* randomizationManager = nullptr;

private:
    juce::RangedAudioParameter* parameterFor (const juce::String& suffix) const;

    juce::String group;
    std::vector<std::unique_ptr<juce::Component>> ownedControls;
    std::vector<zuRandomizableSlider*> sliders;
    std::vector<juce::String> sliderSuffixes;
    std::vector<zuRandomizableButton*> toggles;
    std::vector<juce::String> toggleSuffixes;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedParameterPanel)
};
} // namespace zu::gui
