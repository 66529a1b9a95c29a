/*
 * Sorts each press before the toggle sees it: the host menu gesture goes to the callback, other
 * right presses flip the parameter's lock, and the rest reach ToggleButton. The lock itself lives
 * in the shared map, and the component's property is refreshed from it.
 */
#include "gui/widgets/zuRandomizableButton.h"

zuRandomizableButton::zuRandomizableButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void zuRandomizableButton::refreshRandomizableProperty()
{
    zu::gui::mirrorRandomizableProperty (*this, lockMap, parameterID);
}

void zuRandomizableButton::mouseDown (const juce::MouseEvent& e)
{
    using zu::gui::PressGesture;
    const auto gesture = zu::gui::classifyPress (e.mods);
    if (gesture == PressGesture::hostMenu)
    {
        if (hostMenuCallback && parameterID.isNotEmpty())
            hostMenuCallback (parameterID, e.getScreenPosition());
        return;
    }
    if (! e.mods.isRightButtonDown())
    {
        juce::ToggleButton::mouseDown (e);
        return;
    }

    // Set even when there is no map or ID to lock, so the release of a right press is swallowed
    // either way and cannot toggle the button.
    rightClickPending = true;
    if (lockMap != nullptr && parameterID.isNotEmpty())
    {
        zu::toggleRandomizable (*lockMap, parameterID);
        refreshRandomizableProperty();
        repaint();
    }
}

void zuRandomizableButton::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (rightClickPending, false))
        return;
    juce::ToggleButton::mouseUp (e);
}

void zuRandomizableButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Sets the state outright, so the result does not depend on what the preceding clicks toggled.
    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        setToggleState (defaultState, juce::sendNotification);
}
