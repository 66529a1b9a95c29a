#pragma once

#include "gui/widgets/zuTextButton.h"

namespace zu::gui
{
// A transport button whose glyph ("⏴", "⏵", "●", "↩") is drawn as a path: the embedded typeface
// lacks those code points and JUCE 7 has no per-glyph font fallback. Other texts draw as text.
class TransportButton : public zuTextButton
{
public:
    TransportButton() = default;

    // The glyph's outline fitted into an area, or an empty path for a text that is no glyph.
    static juce::Path glyphPath (const juce::String& text, juce::Rectangle<float> area);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
};
} // namespace zu::gui
