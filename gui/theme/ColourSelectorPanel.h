#pragma once

#include "gui/theme/CompactColourSelector.h"

#include <functional>

class zuCustomLookAndFeel;

namespace zu::gui
{
// The pop-up behind a colour row's swatch: screen picking, the compact selector and a hex field,
// the only way to a translucent colour.
class ColourSelectorPanel final : public juce::Component, private juce::ChangeListener, private juce::TextEditor::Listener
{
public:
    ColourSelectorPanel (const juce::String& name, juce::Colour colour, zuCustomLookAndFeel* lookAndFeel);
    ~ColourSelectorPanel() override;

    void applyHexText();
    void resized() override;

    std::function<void (juce::Colour)> onColourChanged;
    // Replaced by tests; launches the screen colour picker.
    std::function<void (std::function<void (juce::Colour)>)> launchPicker;

    juce::Colour getCurrentColour() const noexcept { return currentColour; }
    juce::TextEditor& getHexField() noexcept { return hexField; }
    CompactColourSelector& getSelector() noexcept { return selector; }
    juce::TextButton& getPickButton() noexcept { return pickButton; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void showColour (juce::Colour colour);

    juce::Colour currentColour;
    juce::Label title;
    juce::TextButton pickButton { "Pick Color from Screen" };
    juce::Label hexLabel { {}, "Hex:" };
    juce::TextEditor hexField;
    CompactColourSelector selector;
};
} // namespace zu::gui
