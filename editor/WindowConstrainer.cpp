#include "editor/WindowConstrainer.h"

WindowConstrainer::WindowConstrainer (juce::Component& w)
    : window (w)
{
}

void WindowConstrainer::setTakesHostSize (bool shouldTake) noexcept
{
    takeHostSize = shouldTake;
}

void WindowConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                     bool isStretchingBottom, bool isStretchingRight)
{
    if (takeHostSize)
    {
        if (auto* parent = window.getParentComponent())
        {
            // The parent's area as the window sees it (through the host's scale factor, if any),
            // at the origin: what JUCE's LV2 wrapper asks for.
            const auto area = window.getLocalArea (parent, parent->getLocalBounds());

            if (bounds == juce::Rectangle<int> (area.getWidth(), area.getHeight()))
                return;
        }
    }

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
}
