#include "gui/widgets/NativeWindowState.h"

#if defined(__linux__)

#include <X11/Xlib.h>

#include <cstdint>

namespace zu::gui::platform
{
namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

bool isWindowViewable (void* nativeHandle)
{
    if (nativeHandle == nullptr)
        return true;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return true;

    // The host may have destroyed the window already: the BadWindow must not reach its error
    // handler (a toolkit's may end the program). A window that is gone is not viewable.
    XSync (display, False);
    const auto previous = XSetErrorHandler (ignoreXError);
    XWindowAttributes attributes {};
    const auto known = XGetWindowAttributes (display, (Window) reinterpret_cast<std::uintptr_t> (nativeHandle), &attributes) != 0;
    XSync (display, False);
    XSetErrorHandler (previous);
    XCloseDisplay (display);
    return known && attributes.map_state == IsViewable;
}
} // namespace zu::gui::platform

#elif defined(_WIN32)

#include <windows.h>

namespace zu::gui::platform
{
bool isWindowViewable (void* nativeHandle)
{
    // False when the window or any of its parents is hidden.
    return nativeHandle == nullptr || IsWindowVisible (static_cast<HWND> (nativeHandle)) != 0;
}
} // namespace zu::gui::platform

#else

namespace zu::gui::platform
{
bool isWindowViewable (void*) { return true; }
} // namespace zu::gui::platform

#endif
