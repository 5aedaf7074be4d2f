#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace artgen
{

/** One picture that shows the panel composed at its default state, a few frames of every film
    strip and both states of every button, for reviewing the artwork at a glance.

    Used by the artwork generator on its only thread.
*/
namespace ContactSheet
{
    /** pictures: the fifteen pictures by resource file name (e.g. "knobStrip100.png"). */
    juce::Image render (const std::map<juce::String, juce::Image>& pictures);
}

} // namespace artgen
