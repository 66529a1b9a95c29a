#pragma once

#include "gui/widgets/ModulationDisplay.h"
#include "gui/widgets/RandomizableControl.h"
#include "modulation/ModulatableControl.h"

// A parameter slider with the randomization and modulation gestures: right click locks it, Shift +
// right click sets a random value, Ctrl + right click toggles the parameter's modulation, Ctrl +
// left click opens the modulation editor, Alt + left click the host's menu, a double-click restores
// the default. Its modulation display runs on the shared zu::gui::ModulationDisplay timer.
class zuRandomizableSlider : public juce::Slider,
                             public zu::modulation::ModulatableControl
{
public:
    zuRandomizableSlider();
    ~zuRandomizableSlider() override;

    juce::String parameterID;
    juce::StringArray groupTags;
    double defaultValue = 0.0;
    // Left as it is by a reset of the "global" group alone (the editor's reset of every panel); a
    // reset of another group it carries still reaches it.
    bool keptByGlobalReset = false;
    zu::RandomizableStateMap* lockMap = nullptr;

    EditorRequest onOpenModulationEditor;
    ToggleRequest onToggleModulation;
    std::function<float()> getModulationValue;
    std::function<bool()> isModulated;

    void setHostParameterMenuCallback (zu::gui::HostParameterMenuCallback callback) { hostMenuCallback = std::move (callback); }
    const zu::gui::HostParameterMenuCallback& getHostParameterMenuCallback() const noexcept { return hostMenuCallback; }
    void refreshRandomizableProperty();
    // A value the user asked for without dragging (randomise, reset, a shortcut), set as one
    // gesture of the attached parameter so that the undo history takes it as the user's edit.
    void setValueAsUserEdit (double newValue);

    // One tick of the modulation display. The modulation manager's records decide whether the
    // parameter is modulated (it writes "hasModulation" from them); this only keeps
    // "modulationValue", the engine's normalised modulation the manager writes too, fresh while
    // that is set, so neither ever undoes the other and inactive records cost no engine look-up.
    void refreshModulationDisplay();

    // ModulatableControl
    juce::Component& getModulationComponent() override { return *this; }
    juce::String getModulationParameterID() const override { return parameterID; }
    void setModulationEditorRequest (EditorRequest request) override { onOpenModulationEditor = std::move (request); }
    void setModulationToggleRequest (ToggleRequest request) override { onToggleModulation = std::move (request); }
    void setModulationCallbacks (std::function<float()> modulationValue, std::function<bool()> modulated) override;
    std::optional<ModulationArc> getModulationArc() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    // Call after assigning getModulationValue directly, so that the display picks the slider up.
    void updateModulationDisplayRegistration();

private:
    // What the look-and-feel draws of the modulation: the flag and the modulated position.
    struct ShownModulation
    {
        bool active = false;
        double norm = 0.0;
        bool operator== (const ShownModulation&) const = default;
    };
    ShownModulation currentModulation() const;

    void setRandomValue();
    void repaintTextBox();

    zu::gui::HostParameterMenuCallback hostMenuCallback;
    juce::SharedResourcePointer<zu::gui::ModulationDisplay> display;
    // A press the slider handled itself: its drag and release never reach juce::Slider.
    bool pressConsumed = false;
    ShownModulation paintedModulation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuRandomizableSlider)
};
