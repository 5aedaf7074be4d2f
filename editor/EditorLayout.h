#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor's children sit on its 1100 x 790 panel: their base rectangles. The window
    places every child at its base rectangle and scales it by the panel's scale (width / 1100 in a
    window of the panel's shape); the artwork generator draws the panel's legends and the contact
    sheet from the same rectangles, so the panel picture and the controls over it cannot drift
    apart.

    Constants only, safe on any thread.
*/
namespace EditorLayout
{
    /** The design size: the size of the background picture and of the window at scale 1. */
    constexpr int designWidth = 1100;
    constexpr int designHeight = 790;

    /** The eleven knobs, index i - 1 for knob i. Each knob's look draws one 100 x 100 or
        167 x 167 frame at the rectangle's top-left corner. */
    inline const juce::Rectangle<int> knobs[11] {
        { 373, 572, 100, 100 },     // 1  Drive
        { 33, 378, 167, 167 },      // 2  Threshold
        { 712, 365, 167, 167 },     // 3  Low Gain
        { 790, 558, 100, 100 },     // 4  Low Cut
        { 828, 207, 167, 167 },     // 5  Mid Gain
        { 901, 378, 167, 167 },     // 6  High Gain
        { 500, 585, 100, 100 },     // 7  Dry/Wet
        { 626, 572, 100, 100 },     // 8  Output Gain
        { 211, 558, 100, 100 },     // 9  Ratio
        { 108, 207, 167, 167 },     // 10 Attack
        { 223, 365, 167, 167 }      // 11 Release
    };

    inline const juce::Rectangle<int> presetBox           { 243, 739, 245, 30 };
    inline const juce::Rectangle<int> saveButton          { 553, 745, 21, 42 };
    inline const juce::Rectangle<int> deleteButton        { 631, 745, 21, 42 };
    inline const juce::Rectangle<int> previousButton      { 481, 744, 21, 42 };
    inline const juce::Rectangle<int> nextButton          { 503, 744, 21, 42 };
    inline const juce::Rectangle<int> eqButton            { 729, 266, 49, 52 };
    inline const juce::Rectangle<int> powerButton         { 68, 552, 96, 98 };
    inline const juce::Rectangle<int> compButton          { 323, 266, 49, 52 };

    /** The tape-type buttons A to D. */
    inline const juce::Rectangle<int> typeButtons[4]      { { 387, 510, 100, 78 }, { 462, 520, 100, 78 },
                                                            { 539, 520, 100, 78 }, { 613, 510, 100, 78 } };

    inline const juce::Rectangle<int> gainReductionMeter  { 425, 235, 250, 126 };
    inline const juce::Rectangle<int> levelMeter          { 495, 355, 110, 110 };
    inline const juce::Rectangle<int> oversamplingBox     { 833, 744, 75, 21 };
}
