#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor window's size rules: JUCE's constrainer, which the window gives its aspect ratio
    and size limits, with one exception for a host that sets the window's size itself.

    JUCE's LV2 wrapper keeps its own window at whatever size the host makes it and, on every
    resize, asks the editor to fill that window through this constrainer
    (AudioProcessorEditor::setBoundsConstrained with the wrapper's area in the editor's own
    coordinates). Constrained to the aspect ratio and the limits, the editor would be larger than
    the host's window (cut off) or smaller (the wrapper's black beside it), and a change of width
    or height alone would even move it by half the change. With setTakesHostSize (true) a request
    for exactly the parent's area is taken as it is and the editor fits its panel inside (see its
    resized()); any other request, such as a drag of the editor's corner, keeps the ratio and the
    limits, and the wrapper passes the result on to the host.

    Message thread only (the two size functions on any thread).
*/
class WindowConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** The constrainer of window, which it must outlive. */
    explicit WindowConstrainer (juce::Component& window);

    /** On: a request for exactly the parent's area passes unchanged. Off (the default): exactly
        JUCE's constrainer. */
    void setTakesHostSize (bool shouldTake) noexcept;

    /** The panel's scale in a window of this width, as the window stores it: width / 1100, in
        single precision. */
    static float scaleOfWidth (int width) noexcept;

    /** The size the window opens at for a stored scale: 1100 x scale rounded, within 550 to 1650
        (825 for a scale that is no number), and the height the panel has at that width's own
        scale, truncated. The window then stores the width's scale, which gives this same size
        again: every opening after the first is the same, height included. */
    static juce::Point<int> openingSize (double scale) noexcept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

private:
    juce::Component& window;
    bool takeHostSize = false;
};
