#pragma once

namespace zu::gui::platform
{
// Whether a native window and every window above it are mapped, so that it can be seen at all: a
// host may hide the window it embeds ours in without telling JUCE. True where the window system
// cannot say. The one place of the widgets that knows the window system (X11, Win32).
bool isWindowViewable (void* nativeHandle);
} // namespace zu::gui::platform
