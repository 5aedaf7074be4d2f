#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

/** The film strips: the knob and selector strips, the gain-reduction needle meter and the two
    level bars. Each strip is a column of equal frames, frame 0 at the top.

    Used by the artwork generator on its only thread.
*/
namespace StripArt
{
    /** 129 frames of a knob of the given frame size turning from -135 to +135 degrees. */
    juce::Image knobStrip (int frameSize);

    /** A selector of the given frame size with 5 or 6 detent positions, one frame each. */
    juce::Image selectorStrip (int frameSize, int positions);

    /** 129 frames of 250 x 126: the backlit gain-reduction meter; frame 0 is full deflection,
        frame 128 the right end of the scale, and the needle rests on the "0" mark at about
        frame 126 (the processor's needle value with no reduction). */
    juce::Image gainReductionStrip();

    /** 129 frames of 55 x 110: the left (or right) LED level bar, frame 0 silent,
        frame 128 full scale. */
    juce::Image levelStrip (bool left);

    /** The needle value that the processor publishes for a linear gain g. */
    double needleFromGain (double g);
}

} // namespace artgen
