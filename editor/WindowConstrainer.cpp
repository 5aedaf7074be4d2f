#include "editor/WindowConstrainer.h"

#include "editor/EditorLayout.h"

#include <cmath>

WindowConstrainer::WindowConstrainer (juce::Component& w)
    : window (w)
{
}

void WindowConstrainer::setTakesHostSize (bool shouldTake) noexcept
{
    takeHostSize = shouldTake;
}

float WindowConstrainer::scaleOfWidth (int width) noexcept
{
    return (float) width / (float) EditorLayout::designWidth;
}

juce::Point<int> WindowConstrainer::openingSize (double scale) noexcept
{
    scale = std::isfinite (scale) ? juce::jlimit (0.5, 1.5, scale) : 0.75;

    // The stored scale is the width in single precision, a small fraction of a pixel away from
    // it either side: rounded back, it gives the width the window was left at. The height follows
    // from the width alone, so that a scale typed by hand opens at the size it reopens at (790 x
    // 0.7 comes to 553, but 770's own scale, 0.7 in single precision, to a hair less).
    const auto width = juce::roundToInt (EditorLayout::designWidth * scale);
    return { width, (int) (EditorLayout::designHeight * (double) scaleOfWidth (width)) };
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
