#if defined(__linux__)

#include "gui/theme/PlatformScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>

namespace zu::gui::platform
{
namespace
{
    // Scales one masked channel of an X pixel to eight bits, whatever the visual's depth.
    std::uint32_t channel (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        const auto shift = std::countr_zero (mask);
        const auto bits = std::popcount (mask);
        const auto value = (pixel & mask) >> shift;
        const auto maximum = (1ul << bits) - 1;
        return static_cast<std::uint32_t> ((value * 255 + maximum / 2) / maximum);
    }
} // namespace

bool copyScreenPixels (int x, int y, int width, int height, std::uint32_t* dest)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto root = DefaultRootWindow (display);
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display, root, &rootAttributes);

    // XGetImage fails on any part outside the root window, so only the overlap is read.
    const int left = std::max (x, 0), top = std::max (y, 0);
    const int right = std::min (x + width, rootAttributes.width);
    const int bottom = std::min (y + height, rootAttributes.height);

    bool copied = false;
    if (right > left && bottom > top)
    {
        if (XImage* image = XGetImage (display, root, left, top, static_cast<unsigned> (right - left), static_cast<unsigned> (bottom - top), AllPlanes, ZPixmap))
        {
            for (int row = 0; row < bottom - top; ++row)
            {
                auto* out = dest + static_cast<std::ptrdiff_t> (row + top - y) * width + (left - x);
                for (int column = 0; column < right - left; ++column)
                {
                    const auto pixel = XGetPixel (image, column, row);
                    // Screen copies carry no alpha: every picked colour is opaque.
                    out[column] = 0xFF000000u | (channel (pixel, image->red_mask) << 16)
                                  | (channel (pixel, image->green_mask) << 8) | channel (pixel, image->blue_mask);
                }
            }
            XDestroyImage (image);
            copied = true;
        }
    }

    XCloseDisplay (display);
    return copied;
}
} // namespace zu::gui::platform

#endif
