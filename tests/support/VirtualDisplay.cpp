#include <X11/Xlib.h>

// A desktop's window manager creates the window-manager atoms (WM_PROTOCOLS, WM_STATE, ...)
// when it starts. A bare virtual display (Xvfb) has none, and JUCE, which only looks them up,
// would then set a window property with the null atom, a fatal X error. Test programs that open
// windows link this file: before main runs, it creates those atoms on the display, as the
// window manager would.
namespace
{
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const char* names[] { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE", "_NET_FRAME_EXTENTS",
                              "_NET_WORKAREA", "_MOTIF_WM_HINTS" };

        for (auto* name : names)
            XInternAtom (display, name, False);

        // The connection stays open: Xvfb starts afresh, atoms gone, when its last client leaves.
        XSync (display, False);
    }
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace
