#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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
    // the modulated value, normalised (double). Identifiers made once: each made from text looks
    // the name up in JUCE's string pool, and these are read at every display tick.
    inline static const juce::Identifier hasModulationProperty { "hasModulation" };
    inline static const juce::Identifier modulationValueProperty { "modulationValue" };
    inline static const juce::Identifier modulatedNormProperty { "modulationModulatedNorm" };

    using EditorRequest = std::function<void (const juce::String& parameterID, const juce::String& displayName, juce::Rectangle<int> screenBounds)>;
    using ToggleRequest = std::function<void (const juce::String& parameterID)>;

    // The ring on which a knob strokes its value and modulation arcs, in the component's
    // coordinates: the manager repaints only the part a moving arc covers, and only once it has
    // moved by a visible amount.
    struct ModulationArc
    {
        juce::Point<float> centre;
        float radius = 0.0f, thickness = 0.0f;
        // Radians clockwise from 12 o'clock, at normalised 0 and 1.
        float startAngle = 0.0f, endAngle = 0.0f;

        float angleAt (float normalised) const noexcept { return startAngle + (endAngle - startAngle) * normalised; }
        // The area, with room for the stroke's caps and antialiasing, that the ring covers between
        // two normalised positions.
        juce::Rectangle<int> areaBetween (float fromNormalised, float toNormalised) const;
        // The smallest change of normalised position that moves the ring's outer edge by half a
        // physical pixel at the given number of physical pixels per component unit.
        float visibleStep (float pixelsPerUnit) const noexcept;
    };

    virtual ~ModulatableControl() = default;

    virtual juce::Component& getModulationComponent() = 0;
    // Empty when the control is bound to no parameter.
    virtual juce::String getModulationParameterID() const = 0;

    virtual void setModulationEditorRequest (EditorRequest request) = 0;
    virtual void setModulationToggleRequest (ToggleRequest request) = 0;
    // The control's own display queries: the modulation as a fraction of the range, and whether
    // the parameter is modulated.
    virtual void setModulationCallbacks (std::function<float()> modulationValue, std::function<bool()> isModulated) = 0;
    // None when the control draws no arc (then it is repainted whole on every visible change).
    virtual std::optional<ModulationArc> getModulationArc() { return std::nullopt; }
};
} // namespace zu::modulation
