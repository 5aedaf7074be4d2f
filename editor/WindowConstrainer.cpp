#include "editor/WindowConstrainer.h"

void WindowConstrainer::setTakesHostSize (bool shouldTake) noexcept
{
    takeHostSize = shouldTake;
}

bool WindowConstrainer::takesHostSize() const noexcept
{
    return takeHostSize;
}

void WindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                     bool isStretchingBottom, bool isStretchingRight)
{
    // For a component with a parent, JUCE passes the parent's area as the limits.
    if (takeHostSize && bounds == limits)
        return;

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}
