#include <X11/Xlib.h>

#include <initializer_list>

// On a bare virtual X server (xvfb-run) no window manager has named the atoms of its protocols.
// JUCE looks WM_PROTOCOLS up without creating it and, finding none, sets a window property under
// the null atom when it creates a window; the server refuses that (BadAtom) and Xlib ends the
// program. Naming the atoms before JUCE opens the display gives the server what any desktop with
// a window manager has. The connection stays open for the whole run: a server that loses its
// last client resets and forgets them. Linked only into the tests that open windows.
namespace
{
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    Display* display;
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace
