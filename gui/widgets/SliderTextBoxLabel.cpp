/*
 * Each hook runs the Label's own handling first, then adds its part: a repaint of the slider, or
 * centred text in the new editor.
 */
#include "gui/widgets/SliderTextBoxLabel.h"

void SliderTextBoxLabel::mouseEnter (const juce::MouseEvent& e)
{
    juce::Label::mouseEnter (e);
    slider.repaint();
}

void SliderTextBoxLabel::mouseExit (const juce::MouseEvent& e)
{
    juce::Label::mouseExit (e);
    slider.repaint();
}

juce::TextEditor* SliderTextBoxLabel::createEditorComponent()
{
    // Label::showEditor selects the whole text once the editor is up.
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification (juce::Justification::centred);
    return textEditor;
}
