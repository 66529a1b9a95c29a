#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zu::gui
{
// What juce::Component::isShowing answers, for timers that ask many times a second. isShowing asks
// the window system whether the top-level window is minimised, on Linux a round trip to the X
// server each time; here that one answer is kept for a short while (per window) and shared.
// Message thread only.
bool isShowingOnScreen (const juce::Component&);

// How long a window's minimised state is kept before it is asked again.
inline constexpr juce::uint32 minimisedStateLifetimeMs = 200;
} // namespace zu::gui
