#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The test player's file button: a right click goes to its callback instead of clicking, and it
// can show the randomizable mark along its top and left edges.
class zuFileLabelButton : public juce::TextButton
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x1000300,
        textColourId = 0x1000301
    };

    std::function<void (const juce::MouseEvent&)> onRightClick;

    void setRandomizable (bool showMark);
    void setLabelFont (const juce::Font& newFont);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isDown) override;

private:
    bool showMark = false;
    bool rightClickPending = false;
    bool hasFont = false;
    juce::Font font;
};
