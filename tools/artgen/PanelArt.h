#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

/** The 1100 x 790 background panel with every legend the controls need, placed from the
    editor's base rectangles.

    Used by the artwork generator on its only thread.
*/
namespace PanelArt
{
    juce::Image background();
}

} // namespace artgen
