#pragma once

#include "modulation/ModulatableControl.h"

namespace zu::modulation
{
// What the modulation manager needs of a two-value control (rotary or horizontal): the parameter
// ID of each end, a marker per end that shows its modulated position, and the same two requests
// as a one-value control, made for the end nearer the mouse.
class ModulatableRangeControl
{
public:
    virtual ~ModulatableRangeControl() = default;

    virtual juce::Component& getModulationComponent() = 0;
    virtual juce::String getLowParameterID() const = 0;
    virtual juce::String getHighParameterID() const = 0;

    virtual void setModulationEditorRequest (ModulatableControl::EditorRequest request) = 0;
    virtual void setModulationToggleRequest (ModulatableControl::ToggleRequest request) = 0;

    // Show or hide an end's marker at a normalised position; the control repaints only on a change.
    virtual void setLowModulationDisplay (bool active, float normalisedPosition) = 0;
    virtual void setHighModulationDisplay (bool active, float normalisedPosition) = 0;
};
} // namespace zu::modulation
