#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::gui
{
// A button drawn from an SVG icon whose two source colours follow the theme and the button state.
class SvgIconButton : public juce::Button
{
public:
    explicit SvgIconButton (const juce::String& name = {});

    void setSvg (const juce::String& svgText);
    bool hasIcon() const noexcept { return icon != nullptr; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void lookAndFeelChanged() override;

    juce::Colour normalColour { juce::Colours::white };
    juce::Colour highlightColour { 0xFFFFA500 };
    juce::Colour onColour { 0xFF00FFFF };
    bool rotateWhenOn = false;

private:
    const juce::Drawable& recoloured (juce::Colour);

    std::unique_ptr<juce::Drawable> icon;
    // The icon in the colour last drawn: repaints in the same state (under a live parent such as
    // the visualiser) draw it without copying the icon again.
    std::unique_ptr<juce::Drawable> recolouredIcon;
    juce::Colour recolouredColour;
};
} // namespace zu::gui
