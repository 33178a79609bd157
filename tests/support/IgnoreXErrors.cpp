#include "support/IgnoreXErrors.h"

#include <X11/Xlib.h>

// JUCE installs its forgiving X error handler only in a real application; in a
// test binary Xlib's default one would exit on the first harmless error (a bare
// Xvfb has no window manager, so some of the atoms JUCE sets do not exist).
// Apart from the tests, since Xlib's macros clash with JUCE's names.
void TestSupport::ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
