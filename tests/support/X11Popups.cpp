/*
 * Takes one snapshot of the root window's direct children, over a connection opened and closed
 * within the call.
 */
#include "X11Popups.h"

#include <X11/Xlib.h>

namespace zu::test
{
int countShownPopupWindows()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int shown = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.override_redirect && attributes.map_state == IsViewable)
                ++shown;
        }
    // Xlib allocates the child list and the caller must free it; it stays null when there are no
    // children.
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (display);
    return shown;
}
} // namespace zu::test
