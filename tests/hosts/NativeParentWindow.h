#pragma once

#include <clap/ext/gui.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <X11/Xlib.h>
#endif

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <thread>

namespace zu::test
{
#ifdef _WIN32
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_WIN32;
constexpr const char* foreignWindowApi = CLAP_WINDOW_API_X11;
#else
constexpr const char* nativeWindowApi = CLAP_WINDOW_API_X11;
constexpr const char* foreignWindowApi = CLAP_WINDOW_API_WIN32;
#endif

// A top-level window of the platform's window system, as a host makes one to embed an editor in.
class NativeParentWindow
{
public:
    static bool canOpen()
    {
#ifdef _WIN32
        return true;
#else
        return std::getenv ("DISPLAY") != nullptr;
#endif
    }

    NativeParentWindow (int width, int height)
    {
#ifdef _WIN32
        window = CreateWindowExW (0, L"STATIC", L"velmoric2 test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, width, height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
        ShowWindow (window, SW_SHOWNA);
#else
        // A bare X server (Xvfb) resets when its last client leaves, as the previous test's did, and
        // refuses connections for a moment while it does.
        for (int attempt = 0; attempt < 40 && display == nullptr; ++attempt)
            if ((display = XOpenDisplay (nullptr)) == nullptr)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (display == nullptr)
            return;
        // A desktop's window manager defines these; JUCE takes them for granted inside a host.
        for (auto* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, atom, False);
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
#endif
    }

    ~NativeParentWindow()
    {
#ifdef _WIN32
        if (window != nullptr)
            DestroyWindow (window);
#else
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
#endif
    }

    bool isOpen() const
    {
#ifdef _WIN32
        return window != nullptr;
#else
        return display != nullptr;
#endif
    }

    clap_window_t asClapWindow() const
    {
        clap_window_t clapWindow {};
        clapWindow.api = nativeWindowApi;
#ifdef _WIN32
        clapWindow.win32 = window;
#else
        clapWindow.x11 = window;
#endif
        return clapWindow;
    }

    unsigned int childCount() const
    {
#ifdef _WIN32
        unsigned int count = 0;
        for (auto child = GetWindow (window, GW_CHILD); child != nullptr; child = GetWindow (child, GW_HWNDNEXT))
            ++count;
        return count;
#else
        Window root = 0, ancestor = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        XQueryTree (display, window, &root, &ancestor, &children, &count);
        if (children != nullptr)
            XFree (children);
        return count;
#endif
    }

#ifndef _WIN32
    // A host hiding the window it embeds the editor in, as Ardour does when its editor is closed.
    void setMapped (bool mapped) const
    {
        mapped ? XMapWindow (display, window) : XUnmapWindow (display, window);
        XSync (display, False);
    }

    // Moves the pointer to a point of this window, as the user would.
    void movePointerTo (int x, int y) const
    {
        XWarpPointer (display, 0, window, 0, 0, 0, 0, x, y);
        XSync (display, False);
    }
#endif

private:
#ifdef _WIN32
    HWND window = nullptr;
#else
    Display* display = nullptr;
    Window window = 0;
#endif

    NativeParentWindow (const NativeParentWindow&) = delete;
    NativeParentWindow& operator= (const NativeParentWindow&) = delete;
};
} // namespace zu::test
