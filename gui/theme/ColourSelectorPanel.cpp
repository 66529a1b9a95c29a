/*
 * Edits one colour through three routes: the screen picker, the selector and the hex field.
 * currentColour holds the result; whichever route changes it, the other controls are updated
 * without notification and onColourChanged then passes the colour on. The selector is built
 * without an alpha channel, so a translucent colour survives only in currentColour and the hex
 * text.
 */
#include "gui/theme/ColourSelectorPanel.h"

#include "gui/theme/ScreenColourPicker.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

namespace zu::gui
{
ColourSelectorPanel::ColourSelectorPanel (const juce::String& name, juce::Colour colour, zuCustomLookAndFeel* lf)
    : launchPicker (launchScreenColourPicker), currentColour (colour)
{
    const auto textColour = lf != nullptr ? lf->textColour : juce::Colours::black;
    const auto font = [lf] (float height)
    { return lf != nullptr ? lf->getScaledFont (height) : juce::Font (height); };

    title.setText (name, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (font (16.0f));
    title.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (title);

    pickButton.onClick = [this]
    {
        // The pick may arrive after this pop-up has closed, so the callback holds a SafePointer,
        // which turns null when the panel is deleted, instead of a bare this.
        launchPicker ([safeThis = juce::Component::SafePointer<ColourSelectorPanel> (this)] (juce::Colour picked)
                      {
            if (safeThis == nullptr)
                return;
            safeThis->currentColour = picked;
            safeThis->showColour (picked);
            if (safeThis->onColourChanged)
                safeThis->onColourChanged (picked); });
    };
    addAndMakeVisible (pickButton);

    hexLabel.setFont (font (12.0f));
    hexLabel.setJustificationType (juce::Justification::centredRight);
    hexLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (hexLabel);

    hexField.setFont (font (12.0f));
    hexField.setJustification (juce::Justification::centred);
    if (lf != nullptr)
    {
        hexField.setColour (juce::TextEditor::backgroundColourId, lf->buttonTrackColour);
        hexField.setColour (juce::TextEditor::textColourId, lf->buttonTextColour);
        hexField.setColour (juce::TextEditor::outlineColourId, lf->outlineColour);
        hexField.setColour (juce::TextEditor::focusedOutlineColourId, lf->fillColour);
        hexField.setColour (juce::CaretComponent::caretColourId, lf->textColour);
    }
    hexField.addListener (this);
    hexField.setText (currentColour.toDisplayString (true), false);
    addAndMakeVisible (hexField);

    selector.setCurrentColour (currentColour, juce::dontSendNotification);
    selector.addChangeListener (this);
    if (lf != nullptr)
    {
        selector.setColour (juce::ColourSelector::backgroundColourId, lf->backgroundColour);
        selector.setColour (juce::ColourSelector::labelTextColourId, lf->textColour);
    }
    addAndMakeVisible (selector);

    setSize (300, 440);
}

ColourSelectorPanel::~ColourSelectorPanel()
{
    selector.removeChangeListener (this);
    hexField.removeListener (this);
}

void ColourSelectorPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    title.setBounds (5, 0, w - 10, 24);
    pickButton.setBounds (5, 33, w - 10, 26);
    const int hexRowY = h - 31;
    hexLabel.setBounds (5, hexRowY, 40, 26);
    hexField.setBounds (50, hexRowY, w - 55, 26);
    // Fills the space between the pick button and the hex row: at 440 high that row starts at 409,
    // so the selector runs from 63 to 405.
    selector.setBounds (5, 63, w - 10, hexRowY - 4 - 63);
}

// Reads the field as RRGGBB or AARRGGBB, with or without a leading #. Return and loss of focus
// both end here, so it must bear running twice on the same text.
void ColourSelectorPanel::applyHexText()
{
    auto text = hexField.getText().trim();
    if (text.startsWithChar ('#'))
        text = text.substring (1);
    // Six digits mean an opaque colour: "#336699" becomes "ff336699", while "80336699" keeps its
    // own alpha.
    if (text.length() == 6)
        text = "ff" + text;

    if (text.length() == 8)
    {
        const auto entered = juce::Colour::fromString (text);
        // Return followed by loss of focus brings the same colour again; the comparison prevents a
        // second report.
        if (entered != currentColour)
        {
            currentColour = entered;
            selector.setCurrentColour (entered, juce::dontSendNotification);
            if (onColourChanged)
                onColourChanged (entered);
        }
    }
    // Runs after a rejected length too: "123" gives way to the current colour, and an accepted
    // entry is shown with all eight digits.
    hexField.setText (currentColour.toDisplayString (true), false);
}

void ColourSelectorPanel::showColour (juce::Colour colour)
{
    selector.setCurrentColour (colour, juce::dontSendNotification);
    hexField.setText (colour.toDisplayString (true), false);
}

void ColourSelectorPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &selector)
        return;
    // The selector's colour is opaque, so moving it turns a translucent colour opaque.
    currentColour = selector.getCurrentColour();
    hexField.setText (currentColour.toDisplayString (true), false);
    if (onColourChanged)
        onColourChanged (currentColour);
}

void ColourSelectorPanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    applyHexText();
}

void ColourSelectorPanel::textEditorFocusLost (juce::TextEditor&)
{
    applyHexText();
}
} // namespace zu::gui
