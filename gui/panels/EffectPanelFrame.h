#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/widgets/RandomizableEffectComponent.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/TwoValueRotarySlider.h"
#include "gui/widgets/TwoValueRotarySliderAttachment.h"
#include "gui/widgets/zuExpandablePanelHost.h"
#include "gui/widgets/zuLevelMeter.h"
#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableComboBox.h"
#include "gui/widgets/zuRandomizableSlider.h"
#include "gui/widgets/zuRandomizationControlStrip.h"

class zuCustomLookAndFeel;

namespace zu::dsp
{
struct EffectContract;
}

namespace zu::gui
{
// Where the elements every effect panel shares sit, from the base units at scale 1; each term is
// truncated on its own, so tests compare child bounds against these numbers.
struct EffectPanelLayout
{
    static constexpr float margin = 5.0f, gap = 4.0f, meterTop = 40.0f, meterWidth = 3.0f;
    static constexpr float gearInset = 30.0f, gearSize = 20.0f;

    juce::Rectangle<int> frame, enableButton, strip, inputMeter, outputMeter, gear;

    // stripX < 0 puts the strip one gap right of the enable toggle.
    static EffectPanelLayout compute (const zuCustomLookAndFeel* lf, int width, int height, int stripWidth, int stripHeight, int stripX = -1);
};

// The titled frame every effect panel is built on: the enable toggle with the disabled overlay, an
// optional randomization strip whose actions restart the effect's enable crossfade, the panel's
// parameter controls bound by ID, and two meters fed by a 30 Hz timer from the effect.
class EffectPanelFrame : public RandomizableEffectComponent, public juce::Timer
{
public:
    struct Description
    {
        juce::String title, groupWord;
        bool withStrip = true;
        // With a prefix the enable toggle binds prefix + this suffix; fixed-ID panels give the full ID.
        juce::String enableId = "Enabled";
        // Panels with an "Advanced settings" gear: the side their advanced panel opens on.
        bool withAdvancedPanel = false;
        int advancedPanelSide = zu::zuExpandablePanelHost::below;
        // Panels without an effect switch (the output stage) keep the toggle out of sight, unbound
        // and unregistered, and draw no disabled overlay.
        bool withEnableButton = true;
    };

    EffectPanelFrame (zuCustomLookAndFeel* lookAndFeel, Description description);
    ~EffectPanelFrame() override;

    void randomizeParameters (float amount = 1.0f) override;
    void resetParametersToDefaults() override;
    juce::StringArray getRandomizationGroups() const override;
    void setRandomizationContext (RandomizableStateMap* map, RandomizationManager* registry) override;
    void configureControls() override;
    void setModulationManager (modulation::zuModulationManager* manager) override;

    void timerCallback() override;
    void paint (juce::Graphics&) override {}
    void paintOverChildren (juce::Graphics&) override;
    void resized() override { layoutFrame(); }
    void moved() override;
    void lookAndFeelChanged() override { updateOpacity(); }
    void parentHierarchyChanged() override { updateOpacity(); }

    // The gear's click: toggles the advanced panel; nothing before set-up.
    void advancedSettingsClicked();

    // The group a prefixed panel acts on is its prefix, else its own word.
    juce::String getGroup() const { return prefix.isNotEmpty() ? prefix : description.groupWord; }
    juce::String getParameterId (const juce::String& suffix) const { return prefix + suffix; }
    zuRandomizationControlStrip* getStrip() noexcept { return strip.get(); }
    dsp::EffectContract* getEffect() const noexcept { return effect; }

    // The tab containers retitle the frame through this.
    juce::GroupComponent groupFrame;
    zuRandomizableButton enableButton;
    zu::zuLevelMeter inputMeter, outputMeter;
    std::unique_ptr<SvgIconButton> gearButton;
    std::unique_ptr<zu::zuExpandablePanelHost> advancedPanelHost;

protected:
    // Gives the strip the registry and its modulation manager (which may still be null before the
    // first prepareToPlay; the strip asks the registry again when it acts).
    void connectStrip (RandomizationManager& registry);
    // Registers a slider under `id` with `tags`, its lock map and its parameter's default; for
    // panels whose controls carry other tags than the frame's own.
    void wireSlider (zuRandomizableSlider& slider, const juce::String& id, const juce::StringArray& tags);

    // Stores the effect and the store, installs the strip's wrapper and binds every control added
    // below, in the order they were added. Without a prefix the suffixes are the full IDs.
    void setupFrame (dsp::EffectContract* effectObject, juce::AudioProcessorValueTreeState* store, const juce::String& idPrefix = {});

    // Panels add their parameter controls in their own order (the enable toggle comes first). The
    // frame owns them, so they outlive the attachments bound to them whatever the panel declares.
    zuRandomizableSlider& addSlider (const juce::String& suffix);
    // A rotary knob with its label (the name the look-and-feel draws), tooltip and value suffix.
    zuRandomizableSlider& addKnob (const juce::String& suffix, const juce::String& label, const juce::String& tooltip, const juce::String& valueSuffix = {});
    zuRandomizableComboBox& addComboBox (const juce::String& suffix);
    zuRandomizableButton& addButton (const juce::String& suffix);
    TwoValueRotarySlider& addRangeSlider (const juce::String& lowSuffix, const juce::String& highSuffix);

    // The panel's advanced panel, set up with the effect, the store, parameterRandomizableStates
    // and the randomization context; the frame adds the host-menu callback and shows it.
    virtual std::unique_ptr<juce::Component> createAdvancedPanel() { return nullptr; }

    // Call at the end of the panel's constructor, so the meters lie above its controls.
    void finishConstruction();

    // The common elements; panels lay out their own controls after calling it.
    EffectPanelLayout layoutFrame (int stripX = -1);

    juce::AudioProcessorValueTreeState* parameterStore = nullptr;
    zuCustomLookAndFeel* lookAndFeel = nullptr;

private:
    void updateOpacity();
    enum class Kind
    {
        slider,
        combo,
        button,
        range
    };

    struct Control
    {
        Kind kind;
        juce::Component* component;
        juce::String suffix, highSuffix;
    };

    void bind (const Control&);
    void wire (const Control&);
    void resetToDefault (const Control&);
    void enableButtonClicked();
    template <typename ControlType>
    ControlType& add (Kind kind, const juce::String& suffix, const juce::String& highSuffix = {});

    Description description;
    dsp::EffectContract* effect = nullptr;
    juce::String prefix;
    std::vector<std::unique_ptr<juce::Component>> ownedControls;
    std::vector<Control> controls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::unique_ptr<TwoValueRotarySliderAttachment>> rangeAttachments;
    std::unique_ptr<zuRandomizationControlStrip> strip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanelFrame)
};
} // namespace zu::gui
