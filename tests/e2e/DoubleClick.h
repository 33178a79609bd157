#pragma once

namespace EndToEnd
{
/** Double-clicks a point of a window's content (its X window id) as one burst: the
    pointer's move and both clicks go to the X server in a single write, so they
    are stamped within a millisecond of each other however late the test runs.
    Clicked one by one, as xdotool does, a test descheduled between them on a
    loaded machine leaves a gap longer than the double-click time, and the window
    rightly takes two single clicks. False when the display or the window cannot
    be reached. */
bool doubleClick (unsigned long window, int x, int y);
} // namespace EndToEnd
