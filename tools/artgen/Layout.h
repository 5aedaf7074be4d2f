#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/EditorLayout.h"

#include <vector>

namespace artgen
{

/** What the panel prints around each knob, with the editor's base rectangles (EditorLayout) that
    place the controls on the 1100 x 790 panel. The panel's legends are laid out from these, and
    the contact sheet composes the controls at the same places.

    Used by the artwork generator on its only thread.
*/
namespace Layout
{
    constexpr int panelWidth = EditorLayout::designWidth;
    constexpr int panelHeight = EditorLayout::designHeight;

    /** Knob travel of the continuous film strips (frame 0 to frame 128), in degrees. */
    constexpr float knobStartAngle = -135.0f;
    constexpr float knobEndAngle = 135.0f;

    /** Detent angles of the five- and six-position selectors. */
    float selectorAngle (int numPositions, int position);

    /** The knob angle of film-strip frame f of a 129-frame strip. */
    float knobAngle (float frame);

    struct ScaleMark
    {
        float position;         // 0..1 along the travel (frame / 128), or the detent index
        juce::String text;      // empty for a minor tick
    };

    struct KnobSpec
    {
        juce::String name;
        juce::String unit;
        juce::Rectangle<int> bounds;  // base rectangle; the frame is drawn at its top-left
        int frameSize;                // 100 or 167
        int detents;                  // 0 for a continuous knob, else 5 or 6
        bool nameBelow;
        std::vector<ScaleMark> marks;
    };

    /** The eleven knobs in the editor's creation order. */
    const std::vector<KnobSpec>& knobs();

    /** Knob body radius for a frame size. */
    float knobRadius (int frameSize);

    // The other controls' base rectangles.
    using EditorLayout::presetBox;
    using EditorLayout::saveButton;
    using EditorLayout::deleteButton;
    using EditorLayout::previousButton;
    using EditorLayout::nextButton;
    using EditorLayout::eqButton;
    using EditorLayout::powerButton;
    using EditorLayout::compButton;
    using EditorLayout::typeButtons;
    using EditorLayout::gainReductionMeter;
    using EditorLayout::levelMeter;
    using EditorLayout::oversamplingBox;

    /** Centre of the tape-type lamp within one 100 x 78 state of the radio button picture. */
    const juce::Point<float> typeLampCentre { 50.0f, 30.0f };
    constexpr float typeLampRadius = 16.0f;
}

} // namespace artgen
