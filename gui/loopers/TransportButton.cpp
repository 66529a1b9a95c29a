/*
 * Turns four transport symbols into filled outlines and paints them over the look-and-feel's
 * button background. glyphPath depends only on its arguments, and paintButton calls it again on
 * each paint, so a changed button text changes the drawing without any cached shape to refresh. An
 * empty path is the signal to hand the whole paint to the base class.
 */
#include "gui/loopers/TransportButton.h"

namespace zu::gui
{
juce::Path TransportButton::glyphPath (const juce::String& text, juce::Rectangle<float> area)
{
    // The glyph sits in a centred square of half the shorter side: a 40 by 24 button gives a 12
    // pixel square at (14, 6).
    const float size = std::min (area.getWidth(), area.getHeight()) * 0.5f;
    const auto box = juce::Rectangle<float> (size, size).withCentre (area.getCentre());
    juce::Path path;
    if (text == juce::String::fromUTF8 ("\xe2\x8f\xb4")) // left-pointing triangle
        path.addTriangle (box.getRight(), box.getY(), box.getRight(), box.getBottom(), box.getX(), box.getCentreY());
    else if (text == juce::String::fromUTF8 ("\xe2\x8f\xb5")) // right-pointing triangle
        path.addTriangle (box.getX(), box.getY(), box.getX(), box.getBottom(), box.getRight(), box.getCentreY());
    else if (text == juce::String::fromUTF8 ("\xe2\x97\x8f")) // black circle
        path.addEllipse (box.reduced (size * 0.1f));
    else if (text == juce::String::fromUTF8 ("\xe2\x86\xa9")) // leftwards arrow with hook
    {
        // The floor keeps the hook at least one pixel thick on small buttons; a 12 pixel box gives
        // 1.68.
        const float stroke = std::max (1.0f, size * 0.14f);
        juce::Path hook;
        const float arrowY = box.getY() + size * 0.75f;
        hook.startNewSubPath (box.getX() + size * 0.3f, arrowY);
        hook.lineTo (box.getX() + size * 0.7f, arrowY);
        hook.addCentredArc (box.getX() + size * 0.7f, box.getY() + size * 0.5f, size * 0.3f, size * 0.25f, 0.0f, juce::MathConstants<float>::pi, 0.0f);
        // Stroking replaces whatever the path held, so the arrowhead has to be added afterwards.
        juce::PathStrokeType (stroke).createStrokedPath (path, hook);
        path.addTriangle (box.getX(), arrowY, box.getX() + size * 0.35f, arrowY - size * 0.25f, box.getX() + size * 0.35f, arrowY + size * 0.25f);
    }
    return path;
}

void TransportButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto glyph = glyphPath (getButtonText(), getLocalBounds().toFloat());
    if (glyph.isEmpty())
    {
        zuTextButton::paintButton (g, isMouseOver, isButtonDown);
        return;
    }

    auto& lf = getLookAndFeel();
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    lf.drawButtonBackground (g, *this, background, isMouseOver, isButtonDown);
    // Hover and press reach only the background; the glyph's colour follows the toggle and enabled
    // states.
    const auto glyphColour = findColour (getToggleState() ? textColourOnId : textColourOffId);
    g.setColour (isEnabled() ? glyphColour : glyphColour.withMultipliedAlpha (0.5f));
    g.fillPath (glyph);
}
} // namespace zu::gui
