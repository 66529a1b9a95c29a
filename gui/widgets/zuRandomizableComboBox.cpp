/*
 * Sorts each press before the combo box sees it, so that only presses without the right button
 * that are not the host menu gesture reach the base class. A right press either picks a random
 * item or flips the parameter's lock in the shared map.
 */
#include "gui/widgets/zuRandomizableComboBox.h"

void zuRandomizableComboBox::updateRandomizableProperty()
{
    zu::gui::mirrorRandomizableProperty (*this, lockMap, parameterID);
}

void zuRandomizableComboBox::mouseDown (const juce::MouseEvent& e)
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
        zuComboBox::mouseDown (e);
        return;
    }

    // Returns without touching the lock. With three items the index is 0, 1 or 2, and an empty
    // list is left alone.
    if (gesture == PressGesture::randomValue)
    {
        // By index: item IDs need not be 1..n.
        if (const auto n = getNumItems(); n > 0)
            setSelectedItemIndex (juce::Random::getSystemRandom().nextInt (n), juce::sendNotificationAsync);
        return;
    }
    if (lockMap != nullptr && parameterID.isNotEmpty())
    {
        zu::toggleRandomizable (*lockMap, parameterID);
        updateRandomizableProperty();
        repaint();
    }
}

void zuRandomizableComboBox::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Uses an item ID, unlike the random pick; an ID of 0 means no selection in JUCE.
    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown())
        setSelectedId (defaultItemId, juce::sendNotification);
}
