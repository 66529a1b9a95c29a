/*
 * Pairs a label with a slider and copies the slider's position into value before reporting it, so
 * a listener sees the field and the argument agree.
 */
#include "gui/theme/SliderRow.h"

namespace zu::gui
{
SliderRow::SliderRow (const juce::String& rowName, float initial, float minimumValue, float maximumValue, juce::Colour labelTextColour)
    : value (initial), name (rowName), minimum (minimumValue), maximum (maximumValue)
{
    label.setText (name, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, labelTextColour);
    addAndMakeVisible (label);

    slider.setRange (minimum, maximum, 0.01);
    // Silent, so building a row reports no change.
    slider.setValue (value, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    slider.onValueChange = [this]
    {
        value = static_cast<float> (slider.getValue());
        if (onValueChanged)
            onValueChanged (value);
    };
    addAndMakeVisible (slider);
}

void SliderRow::resized()
{
    auto area = getLocalBounds();
    // The label has first claim on the width: a row 300 wide leaves 160 for the slider before its
    // margin, one of 140 or less leaves nothing.
    label.setBounds (area.removeFromLeft (juce::jmin (140, area.getWidth())));
    slider.setBounds (area.reduced (2));
}
} // namespace zu::gui
