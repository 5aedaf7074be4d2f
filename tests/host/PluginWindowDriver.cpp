/*
 * Finds a window inside a host window on the X display, reads its size, bounds and on-screen
 * pixels, and drives the pointer through the XTest extension. Every method uses the one display
 * connection that the constructor opens and the destructor closes. The query methods and drag
 * return empty values or do nothing when that connection failed to open. Each injected event is
 * flushed right away, so the caller's pump can handle it before the next one is sent.
 */
#include "PluginWindowDriver.h"

#include "tests/support/MessageLoop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
    Display* asDisplay (void* d) { return static_cast<Display*> (d); }

    /** The deepest descendant of window (depth first, last child first: the top of the stack). */
    Window deepest (Display* d, Window window, int depth, int& bestDepth, Window& best)
    {
        // The depth must be strictly greater, so among windows of equal depth the first one
        // visited wins. Children are visited last first, so that winner is the one highest in the
        // stacking order.
        if (depth > bestDepth)
        {
            bestDepth = depth;
            best = window;
        }

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &numChildren) != 0 && children != nullptr)
        {
            // Counting i down with i-- > 0 visits numChildren-1 to 0 and does no unsigned wrap on
            // an empty list.
            for (unsigned int i = numChildren; i-- > 0;)
                deepest (d, children[i], depth + 1, bestDepth, best);

            XFree (children);
        }

        // The result builds up in best through the references, so the recursive calls ignore this
        // return value.
        return best;
    }
}

PluginWindowDriver::PluginWindowDriver()
    : display (XOpenDisplay (nullptr))
{
}

PluginWindowDriver::~PluginWindowDriver()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

unsigned long PluginWindowDriver::embeddedWindow (unsigned long hostWindow) const
{
    if (display == nullptr)
        return 0;

    // Starting at -1 lets the host itself, at depth 0, be recorded, so a host with no children
    // returns itself.
    int bestDepth = -1;
    Window best = 0;
    return deepest (asDisplay (display), (Window) hostWindow, 0, bestDepth, best);
}

juce::Point<int> PluginWindowDriver::windowSize (unsigned long window) const
{
    XWindowAttributes attributes {};

    // Any failure, including a zero window, gives a size of (0, 0).
    if (display == nullptr || window == 0 || XGetWindowAttributes (asDisplay (display), (Window) window, &attributes) == 0)
        return {};

    return { attributes.width, attributes.height };
}

juce::Array<juce::Rectangle<int>> PluginWindowDriver::treeBounds (unsigned long window) const
{
    juce::Array<juce::Rectangle<int>> result;

    if (display == nullptr || window == 0)
        return result;

    auto* d = asDisplay (display);
    // Declared as std::function so that the lambda can call itself through the reference it
    // captures.
    const std::function<void (Window)> add = [&] (Window w)
    {
        XWindowAttributes attributes {};

        // A window whose attributes cannot be read is left out, but its children are still
        // visited. x and y are relative to the parent window.
        if (XGetWindowAttributes (d, w, &attributes) != 0)
            result.add ({ attributes.x, attributes.y, attributes.width, attributes.height });

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (d, w, &root, &parent, &children, &numChildren) != 0 && children != nullptr)
        {
            // Children are visited in the order XQueryTree returns them, bottom of the stack
            // first, each after its parent.
            for (unsigned int i = 0; i < numChildren; ++i)
                add (children[i]);

            XFree (children);
        }
    };

    add ((Window) window);
    return result;
}

juce::Image PluginWindowDriver::snapshot (unsigned long window) const
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};

    // An unmapped or unviewable window gives a null image.
    if (display == nullptr || window == 0 || XGetWindowAttributes (d, (Window) window, &attributes) == 0
        || attributes.map_state != IsViewable)
        return {};

    // Only the part of the window on the screen can be read.
    int x = 0, y = 0;
    Window child = 0;
    // Turns the window's origin into root coordinates, so x and y are its top-left corner on the
    // screen.
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    // Clips to the right and bottom edges of the screen. For example, a window 400 wide at x =
    // 1800 on a 1920-wide screen gives a width of 120.
    const auto width = juce::jmin (attributes.width, WidthOfScreen (attributes.screen) - x);
    const auto height = juce::jmin (attributes.height, HeightOfScreen (attributes.screen) - y);

    if (x < 0 || y < 0 || width <= 0 || height <= 0)
        return {};

    auto* image = XGetImage (d, (Window) window, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    // Shifts the pixel and the mask down to the mask's lowest set bit, then scales the channel to
    // 0..255. With mask 0xF800 the shift is 11 and the mask becomes 31, so a value of 16 gives 16
    // * 255 / 31 = 131.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // Without this check a zero mask would never end the shifting loop.
        if (mask == 0)
            return (juce::uint8) 0;

        while ((mask & 1) == 0)
        {
            mask >>= 1;
            pixel >>= 1;
        }

        return (juce::uint8) ((pixel & mask) * 255 / mask);
    };

    juce::Image result (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto p = XGetPixel (image, column, row);
            pixels.setPixelColour (column, row, juce::Colour (channel (p, image->red_mask), channel (p, image->green_mask),
                                                              channel (p, image->blue_mask)));
        }

    XDestroyImage (image);
    return result;
}

void PluginWindowDriver::moveTo (unsigned long window, juce::Point<int> at) const
{
    auto* d = asDisplay (display);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), at.x, at.y, &x, &y, &child);
    // The target is in absolute root coordinates, and screen -1 lets XTest use the current screen.
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XFlush (d);
}

void PluginWindowDriver::button (bool down) const
{
    // Button 1 is the left button.
    XTestFakeButtonEvent (asDisplay (display), 1, down ? True : False, CurrentTime);
    XFlush (asDisplay (display));
}

void PluginWindowDriver::drag (unsigned long window, juce::Point<int> from, juce::Point<int> to,
                               const std::function<void()>& pump, const std::function<bool()>& heldUntil) const
{
    if (display == nullptr)
        return;

    // The pointer must reach from, and the window must handle that motion, before the press, so
    // the press lands at from.
    moveTo (window, from);
    pump();
    button (true);
    pump();

    constexpr int steps = 10;

    for (int i = 1; i <= steps; ++i)
    {
        // Uses integer Point arithmetic. From (0, 0) to (25, 0), step 1 is 25 * 1 / 10 = 2, and
        // step 10 lands exactly on to.
        moveTo (window, from + (to - from) * i / steps);
        pump();
    }

    // The button stays down at to while waitUntil runs pump, until heldUntil holds.
    if (heldUntil)
        waitUntil (heldUntil, pump);

    button (false);
    pump();
}

void PluginWindowDriver::click (unsigned long window, juce::Point<int> at, const std::function<void()>& pump) const
{
    // A click is a drag to the same point: a press, ten motions that do not move and a release.
    drag (window, at, at, pump);
}
