#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zu::gui
{
// Copies part of the desktop (desktop coordinates) into an ARGB image at the screen's own pixel
// resolution, so that under display scaling the image is larger than the area. Pixels that could
// not be read stay transparent black.
juce::Image captureScreenArea (juce::Rectangle<int> area);

// Takes a copy of every display and covers them with an overlay: a click reports the colour under
// the pointer (from the copy, never the live screen) and closes it, Escape closes it with no report.
void launchScreenColourPicker (std::function<void (juce::Colour)> onColourPicked);

// The overlay over a given copy; it owns itself and is returned only so that callers (tests) can
// drive it. The area is where the copy came from, in desktop coordinates.
juce::Component* showColourPickerOverlay (juce::Image capture, juce::Rectangle<int> area, std::function<void (juce::Colour)> onColourPicked);

namespace ColourPicker
{
    // The copy's colour at a desktop position; grey outside it.
    juce::Colour colourAt (const juce::Image& capture, juce::Rectangle<int> area, juce::Point<int> screenPosition);
    // Top-left of the 60 x 60 swatch for a pointer at mouse in an overlay of the given size.
    juce::Point<int> swatchOrigin (juce::Point<int> mouse, int width, int height);
} // namespace ColourPicker
} // namespace zu::gui
