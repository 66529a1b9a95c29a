#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A text button that also reports a right-click and an Alt+click, with the mouse's screen position.
class zuTextButton : public juce::TextButton
{
public:
    zuTextButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onRightClick;
    std::function<void (juce::Point<int>)> onRightClickAt;
    std::function<void (juce::Point<int>)> onAltClick;

private:
    bool suppressMouseUp = false;
};
