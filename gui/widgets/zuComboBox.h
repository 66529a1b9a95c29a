#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box that steps one item per wheel gesture, at most every 100 ms, and shows a pointing hand.
class zuComboBox : public juce::ComboBox
{
public:
    zuComboBox();

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void childrenChanged() override;

protected:
    // Seam for tests, which cannot wait on the real clock.
    virtual juce::uint32 currentMillis() const { return juce::Time::getMillisecondCounter(); }

private:
    juce::uint32 lastWheelStep = 0;
};
