#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace artgen
{

/** Where the editor places its controls on the 1100 x 790 panel (their base rectangles), and
    what the panel prints around each knob. The panel's legends are laid out from these, and the
    contact sheet composes the controls at the same places.

    Used by the artwork generator on its only thread.
*/
namespace Layout
{
    constexpr int panelWidth = 1100;
    constexpr int panelHeight = 790;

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
    const juce::Rectangle<int> presetBox           { 243, 739, 245, 30 };
    const juce::Rectangle<int> saveButton          { 553, 745, 21, 42 };
    const juce::Rectangle<int> deleteButton        { 631, 745, 21, 42 };
    const juce::Rectangle<int> previousButton      { 481, 744, 21, 42 };
    const juce::Rectangle<int> nextButton          { 503, 744, 21, 42 };
    const juce::Rectangle<int> eqButton            { 729, 266, 49, 52 };
    const juce::Rectangle<int> powerButton         { 68, 552, 96, 98 };
    const juce::Rectangle<int> compButton          { 323, 266, 49, 52 };
    const juce::Rectangle<int> typeButtons[4]      { { 387, 510, 100, 78 }, { 462, 520, 100, 78 },
                                                     { 539, 520, 100, 78 }, { 613, 510, 100, 78 } };
    const juce::Rectangle<int> gainReductionMeter  { 425, 235, 250, 126 };
    const juce::Rectangle<int> levelMeter          { 495, 355, 110, 110 };
    const juce::Rectangle<int> oversamplingBox     { 833, 744, 75, 21 };

    /** Centre of the tape-type lamp within one 100 x 78 state of the radio button picture. */
    const juce::Point<float> typeLampCentre { 50.0f, 30.0f };
    constexpr float typeLampRadius = 16.0f;
}

} // namespace artgen
