#pragma once

#include <cstdint>

namespace zu::gui::platform
{
// Copies a rectangle of the screen, in physical pixels, into dest (width x height, rows top-down,
// 0xAARRGGBB with alpha 255). Parts of the rectangle off the screen are left as they are. The one
// place that knows the window system: X11 on Linux, GDI on Windows.
bool copyScreenPixels (int x, int y, int width, int height, std::uint32_t* dest);
} // namespace zu::gui::platform
