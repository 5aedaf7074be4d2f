#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

/** The two-state button pictures: the upper half is the up (or off) state, the lower half the
    pressed (or on) state.

    Used by the artwork generator on its only thread.
*/
namespace ButtonArt
{
    enum class PresetIcon { save, remove, previous, next };

    /** 28 x 56: a small square key with an icon. */
    juce::Image presetButton (PresetIcon icon);

    /** 96 x 196: the main power button with its ring lamp. */
    juce::Image powerToggle();

    /** 49 x 104: a small key with a lamp, for the compressor and EQ switches. */
    juce::Image smallToggle();

    /** 100 x 156: the tape-type lamp button (the picture is narrower than its bounds because
        neighbouring type buttons overlap). */
    juce::Image radioButton();
}

} // namespace artgen
