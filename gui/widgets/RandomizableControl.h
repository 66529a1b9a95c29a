#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/widgets/LockToggle.h"

namespace zu::gui
{
// Opens the host's context menu for a parameter at a screen position (Alt + left click).
using HostParameterMenuCallback = std::function<void (const juce::String& parameterID, juce::Point<int> screenPosition)>;

// Mirrors the map's entry into the "randomizable" property; without a map or a key it leaves it.
void mirrorRandomizableProperty (juce::Component& control, const RandomizableStateMap* map, const juce::String& key);

// What a mouse press on a randomizable control asks for, in the order the modifiers are tested.
enum class PressGesture
{
    hostMenu, // Alt + left
    openModulationEditor, // Ctrl + left
    normal, // any other press without the right button
    toggleModulation, // Ctrl + right
    randomValue, // Shift + right
    toggleLock // any other right press
};

PressGesture classifyPress (const juce::ModifierKeys& mods);
} // namespace zu::gui
