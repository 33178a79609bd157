#include "DoubleClick.h"

// Xlib's names (None, Status, Bool) clash with JUCE's, so it is kept to this file.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
// A window gone meanwhile is a failed click, not the end of the test process
// (Xlib's own handler exits).
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

namespace EndToEnd
{
bool doubleClick (unsigned long window, int x, int y)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto previousHandler = XSetErrorHandler (ignoreError);
    int rootX = 0, rootY = 0;
    Window child = 0;
    const auto translated = XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), x, y,
                                                   &rootX, &rootY, &child);

    if (translated)
    {
        // Buffered until the flush: the server reads the five events together.
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);

        for (int i = 0; i < 2; ++i)
        {
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
        }

        XSync (display, False);
    }

    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
    return translated != 0;
}
} // namespace EndToEnd
