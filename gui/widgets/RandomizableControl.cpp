/*
 * Copies a key's lock state into a component property and sorts mouse presses into gestures by
 * button and modifiers.
 */
#include "gui/widgets/RandomizableControl.h"

namespace zu::gui
{
void mirrorRandomizableProperty (juce::Component& control, const RandomizableStateMap* map, const juce::String& key)
{
    if (map != nullptr && key.isNotEmpty())
        control.getProperties().set ("randomizable", zu::isRandomizable (*map, key));
}

PressGesture classifyPress (const juce::ModifierKeys& mods)
{
    // With both buttons down the press counts as a right one.
    if (! mods.isRightButtonDown())
    {
        if (mods.isAltDown())
            return PressGesture::hostMenu;
        if (mods.isCtrlDown())
            return PressGesture::openModulationEditor;
        return PressGesture::normal;
    }
    // Ctrl wins over Shift: Ctrl + Shift + right toggles modulation.
    if (mods.isCtrlDown())
        return PressGesture::toggleModulation;
    if (mods.isShiftDown())
        return PressGesture::randomValue;
    return PressGesture::toggleLock;
}
} // namespace zu::gui
