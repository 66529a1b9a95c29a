/*
 * Turns the horizontal position of a left press into an amount from 0 to 1 and reports it once, at
 * the press. While the button is held a bar shows that amount, and under the mouse a vertical line
 * marks the position a click would pick.
 */
#include "gui/widgets/zuGradientButton.h"

#include "gui/widgets/zuCustomLookAndFeel.h"

void zuGradientButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void zuGradientButton::setGradientColour (juce::Colour colour)
{
    gradientColour = colour;
    repaint();
}

void zuGradientButton::mouseDown (const juce::MouseEvent& e)
{
    const int w = getWidth();
    // A zero width would make the division below meaningless.
    if (! e.mods.isLeftButtonDown() || w <= 0)
        return;

    // On a button 80 wide, a press at x 20 gives 0.25.
    lastAmount = juce::jlimit (0.0f, 1.0f, e.position.x / static_cast<float> (w));
    if (onAmount)
        onAmount (lastAmount);
    repaint();
}

void zuGradientButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    // A colour set on the button wins over the theme's, and the built-in one serves when there is
    // no look-and-feel.
    const auto fill = gradientColour.value_or (lookAndFeel != nullptr ? lookAndFeel->fillColour : ownFill);
    g.fillAll (lookAndFeel != nullptr ? lookAndFeel->buttonTrackColour : ownBackground);

    if (isMouseButtonDown() && lastAmount > 0.0f)
    {
        g.setColour (fill);
        g.fillRect (bounds.toFloat().withWidth (static_cast<float> (bounds.getWidth()) * lastAmount));
    }

    g.setColour (lookAndFeel != nullptr ? lookAndFeel->buttonTextColour : ownText);
    if (lookAndFeel != nullptr)
        g.setFont (lookAndFeel->getDefaultFont());
    g.drawText (text, bounds, juce::Justification::centred, true);

    if (isMouseOver())
    {
        // The inner maximum keeps the upper limit from dropping below zero on an empty button.
        const auto x = juce::jlimit (0, juce::jmax (0, bounds.getWidth() - 1), getMouseXYRelative().x);
        g.setColour (fill);
        g.drawVerticalLine (x, 1.0f, static_cast<float> (bounds.getHeight() - 1));
    }
}
