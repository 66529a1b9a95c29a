/*
 * Sorts presses by button and modifier: Alt+left and right presses go to the callbacks, the others
 * to juce::TextButton.
 */
#include "gui/widgets/zuTextButton.h"

zuTextButton::zuTextButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void zuTextButton::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    if (mods.isAltDown() && mods.isLeftButtonDown())
    {
        // The Alt+click belongs to the host's parameter menu, never to the button itself.
        if (onAltClick)
            onAltClick (e.getScreenPosition());
        return;
    }

    if (! mods.isRightButtonDown())
    {
        juce::TextButton::mouseDown (e);
        return;
    }

    // The base never saw this press, so mouseUp has to swallow its release, callback or not.
    // onRightClickAt wins over onRightClick.
    suppressMouseUp = true;
    if (onRightClickAt)
        onRightClickAt (e.getScreenPosition());
    else if (onRightClick)
        onRightClick();
}

void zuTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (suppressMouseUp)
    {
        suppressMouseUp = false;
        return;
    }
    juce::TextButton::mouseUp (e);
}
