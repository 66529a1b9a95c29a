/*
 * Reads screen pixels through GDI: the rectangle is blitted into an off-screen bitmap, which is
 * then converted to 32-bit rows in dest.
 */
#if defined(_WIN32)

#include "gui/theme/PlatformScreenCapture.h"

#include <windows.h>

namespace zu::gui::platform
{
bool copyScreenPixels (int x, int y, int width, int height, std::uint32_t* dest)
{
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap (screen, width, height);
    HGDIOBJ previous = SelectObject (memory, bitmap);

    const bool copied = BitBlt (memory, 0, 0, width, height, screen, x, y, SRCCOPY) != 0;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const bool read = GetDIBits (memory, bitmap, 0, static_cast<UINT> (height), dest, &info, DIB_RGB_COLORS) != 0;

    // The old bitmap goes back first: GDI does not delete a bitmap that is still selected into a
    // context.
    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    // GDI leaves the fourth byte 0: screen colours are opaque.
    if (read)
        for (int i = 0; i < width * height; ++i)
            dest[i] |= 0xFF000000u;

    return copied && read;
}
} // namespace zu::gui::platform

#endif
