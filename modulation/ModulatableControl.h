#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::modulation
{
// What the modulation manager needs of a one-value parameter control (the randomizable slider,
// or a slider that only shows modulation): its parameter ID, the component whose properties
// carry the display, and the callbacks by which it asks for the modulation editor and toggles
// modulation.
class ModulatableControl
{
public:
    // The component properties the modulation manager sets and the look-and-feel draws: whether
    // the parameter is modulated (bool), the modulation as a fraction of the range (double) and
    // the modulated value, normalised (double).
    static constexpr const char* hasModulationProperty = "hasModulation";
    static constexpr const char* modulationValueProperty = "modulationValue";
    static constexpr const char* modulatedNormProperty = "modulationModulatedNorm";

    using EditorRequest = std::function<void (const juce::String& parameterID, const juce::String& displayName, juce::Rectangle<int> screenBounds)>;
    using ToggleRequest = std::function<void (const juce::String& parameterID)>;

    virtual ~ModulatableControl() = default;

    virtual juce::Component& getModulationComponent() = 0;
    // Empty when the control is bound to no parameter.
    virtual juce::String getModulationParameterID() const = 0;

    virtual void setModulationEditorRequest (EditorRequest request) = 0;
    virtual void setModulationToggleRequest (ToggleRequest request) = 0;
    // The control's own display queries: the modulation as a fraction of the range, and whether
    // the parameter is modulated.
    virtual void setModulationCallbacks (std::function<float()> modulationValue, std::function<bool()> isModulated) = 0;
};
} // namespace zu::modulation
