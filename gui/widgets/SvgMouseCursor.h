#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::gui
{
// The square cursor image of an SVG, or a null image when the SVG has no usable size.
juce::Image createSvgCursorImage (const char* svgData, size_t svgSize, int cursorSize, juce::Colour fill, juce::Colour outline);

juce::MouseCursor createSvgMouseCursor (const char* svgData, size_t svgSize, int cursorSize, int hotSpotX, int hotSpotY, juce::Colour fill, juce::Colour outline);

void addCursorOutline (juce::Image&, juce::Colour);

// Shared pinch-hand cursor of every slider, built once.
juce::MouseCursor getPinchCursor();

// Shared pen cursor of every curve that is drawn by hand (EQ graphs, waveshaper curve), built once.
juce::MouseCursor getPenCursor();
} // namespace zu::gui
