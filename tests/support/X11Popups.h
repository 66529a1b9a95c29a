#pragma once

// Apart from the tests, since Xlib's macros break JUCE's names.
namespace zu::test
{
// Windows shown on top of every other, outside any window manager's care (X11 override-redirect
// windows: tooltips, menus), of every client on the display; -1 without a display.
int countShownPopupWindows();
} // namespace zu::test
