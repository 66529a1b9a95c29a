#include "tests/gui/theme/HostLikeXErrors.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#endif

namespace zu::test
{
#if defined(__linux__)
namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

// JUCE installs a forgiving X error handler only in its own standalone apps; a plug-in relies on its
// host's. A bare X server lacks the window-manager atoms JUCE sets on top-most windows, and Xlib's
// default handler would end the test process on the first such error.
void tolerateXErrorsLikeAHost()
{
#if defined(__linux__)
    XSetErrorHandler (ignoreXError);
#endif
}
} // namespace zu::test
