#include <windows.h>

#include <cstdio>

namespace
{
struct Search
{
    const wchar_t* title;
    int closed = 0;
};

BOOL CALLBACK closeIfMatching (HWND window, LPARAM searchAddress)
{
    auto& search = *reinterpret_cast<Search*> (searchAddress);
    wchar_t title[256] = {};
    GetWindowTextW (window, title, 255);

    if (IsWindowVisible (window) && lstrcmpW (title, search.title) == 0
        && PostMessageW (window, WM_CLOSE, 0, 0))
        ++search.closed;

    return TRUE;
}
} // namespace

// Posts WM_CLOSE to the visible top-level windows with the given title, as
// their close button does, and to no other window (quitProgram in
// wine-harness.sh says why). Exit code 0 when a window was asked to close.
int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: close_window TITLE\n");
        return 2;
    }

    Search search { argv[1] };
    EnumWindows (closeIfMatching, reinterpret_cast<LPARAM> (&search));
    return search.closed > 0 ? 0 : 1;
}
