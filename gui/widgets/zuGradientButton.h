#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class zuCustomLookAndFeel;

// A button whose click position picks an amount: left is 0, right is 1. Used as the strips'
// "rnd" button and as the waveshaper editor's smoothing control.
class zuGradientButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    zuGradientButton() = default;

    std::function<void (float amount)> onAmount;

    void setLookAndFeelPointer (zuCustomLookAndFeel* lf) { lookAndFeel = lf; }
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    float getLastAmount() const noexcept { return lastAmount; }
    // A colour of its own for the amount bar and the hover line, in place of the theme's fill.
    void setGradientColour (juce::Colour colour);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override { repaint(); }
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    zuCustomLookAndFeel* lookAndFeel = nullptr;
    juce::String text;
    juce::Colour ownBackground { 66, 66, 66 }, ownText { juce::Colours::white }, ownFill { 255, 127, 0 };
    std::optional<juce::Colour> gradientColour;
    float lastAmount = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zuGradientButton)
};
