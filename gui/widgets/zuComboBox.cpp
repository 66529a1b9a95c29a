/*
 * Steps the selection with the mouse wheel and puts the hand cursor on child components as they
 * come and go, since each child has a cursor of its own.
 */
#include "gui/widgets/zuComboBox.h"

zuComboBox::zuComboBox()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void zuComboBox::childrenChanged()
{
    juce::ComboBox::childrenChanged();
    for (auto* child : getChildren())
        child->setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void zuComboBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto items = getNumItems();
    if (items == 0 || juce::approximatelyEqual (wheel.deltaY, 0.0f))
        return;

    const auto now = currentMillis();
    if (now - lastWheelStep < 100)
        return;
    lastWheelStep = now;

    // Wheel up moves towards the first item, as the list is drawn top to bottom.
    const auto current = juce::jmax (0, getSelectedItemIndex());
    const auto next = juce::jlimit (0, items - 1, current + (wheel.deltaY > 0.0f ? -1 : 1));
    // Compared with the raw index, which is -1 when nothing is selected, so a first wheel up still
    // selects item 0.
    if (next != getSelectedItemIndex())
        setSelectedItemIndex (next, juce::sendNotificationAsync);
}
