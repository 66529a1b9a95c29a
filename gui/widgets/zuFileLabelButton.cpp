/*
 * Draws a flat text button and keeps right presses away from the normal click handling. A right
 * press goes to the callback and its release is swallowed, while other presses follow the
 * TextButton path. Painting reads the "randomizable" property for the layout and the flag for the
 * mark.
 */
#include "gui/widgets/zuFileLabelButton.h"
#include "gui/widgets/zuCustomLookAndFeel.h"

void zuFileLabelButton::setRandomizable (bool shouldShowMark)
{
    showMark = shouldShowMark;
    // The property stays present even when set to false, so the body keeps its inset and does not
    // jump as the mark comes and goes.
    getProperties().set ("randomizable", shouldShowMark);
    repaint();
}

void zuFileLabelButton::setLabelFont (const juce::Font& newFont)
{
    font = newFont;
    hasFont = true;
    repaint();
}

void zuFileLabelButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        juce::TextButton::mouseDown (e);
        return;
    }
    // Set before the callback, so the release is recognised even if it arrives while the callback
    // is still running.
    rightClickPending = true;
    if (onRightClick)
        onRightClick (e);
}

void zuFileLabelButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class never saw this press, so it must not see the release; the exchange also
    // rearms the button for the next click.
    if (std::exchange (rightClickPending, false))
        return;
    juce::TextButton::mouseUp (e);
}

void zuFileLabelButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    constexpr int markInset = 4, markThickness = 2, textInset = 4;
    auto* lf = dynamic_cast<zuCustomLookAndFeel*> (&getLookAndFeel());
    const auto markColour = lf != nullptr ? lf->randomizableColour : juce::Colour (0, 127, 255);
    const bool hasProperty = getProperties().contains ("randomizable");

    auto body = getLocalBounds();
    // A 100 x 24 button gets a 96 x 20 body at (4, 4), which leaves room for the 2 pixel mark and
    // a 2 pixel gap.
    if (hasProperty)
        body = body.withTrimmedLeft (markInset).withTrimmedTop (markInset);

    auto fill = findColour (backgroundColourId);
    if (isDown)
        fill = fill.darker (0.2f);
    else if (isMouseOver)
        fill = fill.brighter (0.1f);
    g.setColour (fill);
    g.fillRect (body);

    if (showMark && hasProperty)
    {
        g.setColour (markColour);
        g.fillRect (0, 0, getWidth(), markThickness);
        g.fillRect (0, 0, markThickness, getHeight());
    }

    auto textColour = findColour (textColourId);
    if (! isEnabled())
        textColour = textColour.withMultipliedAlpha (0.5f);
    g.setColour (textColour);
    if (hasFont)
        g.setFont (font);
    g.drawFittedText (getButtonText(), body.reduced (textInset, 0), juce::Justification::centred, 1, 0.9f);
}
