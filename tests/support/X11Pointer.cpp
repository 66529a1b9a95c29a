/*
 * Both calls send a fake input event over one connection opened on first use, and a first attempt
 * that finds no display or no XTEST leaves it null for good.
 */
#include "X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace zu::test
{
namespace
{
    // One connection for the program: a bare X server resets when its last client leaves.
    Display* testDisplay()
    {
        static Display* const display = []
        {
            auto* d = XOpenDisplay (nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            if (d != nullptr && ! XTestQueryExtension (d, &event, &error, &major, &minor))
            {
                XCloseDisplay (d);
                d = nullptr;
            }
            return d;
        }();
        return display;
    }

    bool sent (Display* display, int status)
    {
        // Xlib only buffers the request, so without this round trip the event could sit unsent
        // while the caller waits for its effect.
        XSync (display, False);
        return status != 0;
    }
} // namespace

bool movePointerTo (int screenX, int screenY)
{
    auto* display = testDisplay();
    // Screen -1 means the one the pointer is already on.
    return display != nullptr && sent (display, XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime));
}

bool setLeftButton (bool down)
{
    auto* display = testDisplay();
    return display != nullptr && sent (display, XTestFakeButtonEvent (display, Button1, down ? True : False, CurrentTime));
}
} // namespace zu::test
