#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider's text box; entering or leaving it repaints the slider, whose own text follows the pointer.
class SliderTextBoxLabel : public juce::Label
{
public:
    explicit SliderTextBoxLabel (juce::Slider& owner)
        : slider (owner) {}

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    juce::TextEditor* createEditorComponent() override;

private:
    juce::Slider& slider;
};
