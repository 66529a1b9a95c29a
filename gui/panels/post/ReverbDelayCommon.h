#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/widgets/zuRandomizableButton.h"
#include "gui/widgets/zuRandomizableSlider.h"

// What the reverb and delay panels build alike beyond the panel frame.
namespace zu::gui::reverbDelay
{
// Layout at scale 1, in units the look-and-feel scales term by term.
constexpr float margin = 5.0f, controlTop = 40.0f, spilloverIndent = 10.0f, spilloverWidth = 90.0f;

inline zuRandomizableSlider& styleKnob (zuRandomizableSlider& knob, const char* name, const char* tooltip)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setName (name);
    knob.setTooltip (tooltip);
    return knob;
}

inline void styleSpillover (zuRandomizableButton& button, const char* tooltip)
{
    button.setButtonText ("Spillover");
    button.setTooltip (tooltip);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Bound by ID but given no lock map, tags or default: no randomize, reset or lock reaches it.
inline void bindSpillover (zuRandomizableButton& button,
                           std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment,
                           juce::AudioProcessorValueTreeState* store,
                           const char* id)
{
    attachment.reset();
    if (store != nullptr && store->getParameter (id) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*store, id, button);
    button.parameterID = id;
    button.refreshRandomizableProperty();
}
} // namespace zu::gui::reverbDelay
