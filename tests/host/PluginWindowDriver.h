#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Finds a plug-in's window inside a host window on the X display and works it with the mouse
    through the X server (XTest), as a user would. Own connection to the display; message thread
    of the test host.
*/
class PluginWindowDriver
{
public:
    PluginWindowDriver();
    ~PluginWindowDriver();

    /** The plug-in's window embedded in the host window: the deepest window below it. */
    unsigned long embeddedWindow (unsigned long hostWindow) const;

    juce::Point<int> windowSize (unsigned long window) const;

    /** The bounds of window and of all the windows below it, depth first. */
    juce::Array<juce::Rectangle<int>> treeBounds (unsigned long window) const;

    /** What the X server shows of window (the part on the screen), or a null image when it is
        not shown. */
    juce::Image snapshot (unsigned long window) const;

    /** Presses the left button at from (window coordinates), moves to to in small steps and
        releases; between the steps pump runs the host's message loop.

        Where heldUntil is given, the button is held at to, the loop running, until it holds
        (bounded), as a user holds it until the control shows the value: a window that handles
        its events late (a loaded machine) may ask the server for the button's state while it
        handles a motion, and would take a release already sent for one before the last motion. */
    void drag (unsigned long window, juce::Point<int> from, juce::Point<int> to, const std::function<void()>& pump,
               const std::function<bool()>& heldUntil = {}) const;

    void click (unsigned long window, juce::Point<int> at, const std::function<void()>& pump) const;

private:
    void moveTo (unsigned long window, juce::Point<int> at) const;
    void button (bool down) const;

    void* display = nullptr;
};
