// The standalone program started as a user starts it, under the test's X display: its window must
// show the real editor (header band, tab folder, bottom section), checked by pixel regions.
#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct Rgb
{
    int r, g, b;
    bool operator== (const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!= (const Rgb& o) const { return ! (*this == o); }
};

int ignoreXError (Display*, XErrorEvent*) { return 0; }

// The process a window says it belongs to (JUCE sets _NET_WM_PID on its windows), or 0.
unsigned long windowProcess (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*> (data);
    if (data != nullptr)
        XFree (data);
    return pid;
}

// The largest mapped window named "velmoric2" anywhere below the root that belongs to the given
// process: another test may run the standalone on the same display at the same time.
Window findProgramWindow (Display* display, Window parent, pid_t process)
{
    Window found = 0;
    int bestArea = 0;
    std::function<void (Window)> visit = [&] (Window w)
    {
        // JUCE writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty name {};
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, w, &attributes) && attributes.map_state == IsViewable && XGetWMName (display, w, &name) && name.value != nullptr)
        {
            const std::string title (reinterpret_cast<const char*> (name.value), name.nitems);
            if (title == "velmoric2" && attributes.width * attributes.height > bestArea && windowProcess (display, w) == (unsigned long) process)
            {
                found = w;
                bestArea = attributes.width * attributes.height;
            }
            XFree (name.value);
        }
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree (display, w, &root, &up, &children, &count))
        {
            for (unsigned i = 0; i < count; ++i)
                visit (children[i]);
            if (children != nullptr)
                XFree (children);
        }
    };
    visit (parent);
    return found;
}

struct Capture
{
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }

    // How many distinct colours a rectangle holds: an empty area holds one.
    size_t coloursIn (int x0, int y0, int x1, int y1) const
    {
        std::vector<Rgb> seen;
        for (int y = y0; y < y1; y += 2)
            for (int x = x0; x < x1; x += 2)
                if (std::find (seen.begin(), seen.end(), at (x, y)) == seen.end())
                    seen.push_back (at (x, y));
        return seen.size();
    }
};

Capture capture (Display* display, Window window)
{
    Capture result;
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = attributes.width;
    result.height = attributes.height;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            result.pixels.push_back ({ (int) ((p >> 16) & 0xff), (int) ((p >> 8) & 0xff), (int) (p & 0xff) });
        }
    XDestroyImage (image);
    if (const char* dump = std::getenv ("VELMORIC2_DUMP_CAPTURE"))
        if (auto* f = std::fopen (dump, "wb"))
        {
            std::fprintf (f, "P6\n%d %d\n255\n", result.width, result.height);
            for (const auto& c : result.pixels)
            {
                const unsigned char bytes[] = { (unsigned char) c.r, (unsigned char) c.g, (unsigned char) c.b };
                std::fwrite (bytes, 1, 3, f);
            }
            std::fclose (f);
        }
    return result;
}
// The bottom edge (y, first x) of the tab folder's frame: of the long dark lines inside the window
// (the title bar spans all of it) the one that lies 574 pixels below another, the top edge, which is
// open under the selected label.
std::optional<std::pair<int, int>> findTabFrame (const Capture& shot)
{
    std::vector<std::pair<int, int>> lines;
    for (int y = 0; y < shot.height; ++y)
    {
        int runStart = 0;
        for (int x = 1; x <= shot.width; ++x)
        {
            const auto& first = shot.at (runStart, y);
            if (x < shot.width && shot.at (x, y) == first)
                continue;
            const auto length = x - runStart;
            if (first.r + first.g + first.b < 300 && runStart > 8 && length >= 1000 && length < shot.width - 8)
                lines.emplace_back (y, runStart);
            runStart = x;
        }
    }
    for (const auto& line : lines)
        for (const auto& other : lines)
            if (line.first - other.first == 580 - 5 - 1)
                return line;
    return std::nullopt;
}
} // namespace

TEST (Standalone, OpensTheRealEditorInItsWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    char folder[] = "/tmp/velmoric2-standalone-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);
    ASSERT_NE (display, nullptr);
    XSetErrorHandler (ignoreXError);

    Capture shot;
    std::optional<std::pair<int, int>> frame;
    {
        zu::test::ChildProcess program ({ VELMORIC2_STANDALONE }, { { "HOME", folder } });
        ASSERT_TRUE (program.started());

        Window window = 0;
        for (int i = 0; i < 300 && window == 0 && ! program.exited(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            window = findProgramWindow (display.get(), DefaultRootWindow (display.get()), program.processId());
        }
        ASSERT_NE (window, 0u) << "the standalone opened no window";
        // The tabs are built and painted a few message-loop turns after the window appears (on a
        // machine busy with other builds that took more than 14 s once); other programs' windows
        // may lie over it for a while, so it is raised and looked at again.
        for (int i = 0; i < 120 && ! frame.has_value(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            XRaiseWindow (display.get(), window);
            XSync (display.get(), False);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            shot = capture (display.get(), window);
            frame = findTabFrame (shot);
        }
        EXPECT_FALSE (program.exited()) << "the standalone ended by itself";
    }
    std::filesystem::remove_all (folder);

    ASSERT_GE (shot.width, 1400) << "the editor opens at full size on a 1920 x 1080 screen";
    ASSERT_GE (shot.height, 930);
    ASSERT_TRUE (frame.has_value()) << "no tab folder frame in the window";
    const auto bottomEdge = *frame;
    const auto top = bottomEdge.first - (580 - 5 - 1) - 100;
    const auto left = bottomEdge.second - 10;
    ASSERT_GE (top, 0);
    ASSERT_GE (left, 0);

    EXPECT_GT (shot.coloursIn (left, top, left + 1400, top + 70), 2u) << "the header band is drawn";
    EXPECT_GT (shot.coloursIn (left, top + 680, left + 1400, top + 930), 2u) << "the bottom section is drawn";
    const auto outline = shot.at (bottomEdge.second, bottomEdge.first);
    for (int label = 0; label < 3; ++label)
    {
        const auto x = left + 10 + label * 99;
        EXPECT_EQ (shot.at (x, top + 88), outline) << "tab label " << label << " has its frame";
        EXPECT_GT (shot.coloursIn (x + 20, top + 80, x + 80, top + 96), 2u) << "tab label " << label << " has its text";
    }
}
