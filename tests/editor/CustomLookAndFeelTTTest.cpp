/*
 * Checks the tooltip look-and-feel: the static getBoundsForMeasuredTip, which turns a measured
 * text width and the mouse position into a box, getTooltipBounds, which must agree with it for a
 * 16-point font whatever the screen area, and the pixels drawTooltip paints. The expected boxes
 * sit 50 pixels left of and 50 below the mouse, 20 pixels wider and taller than one text line.
 */
#include "editor/CustomLookAndFeelTT.h"

#include "StripImages.h"

#include <gtest/gtest.h>

using namespace tarrock::test;

namespace
{
    const juce::Point<int> mouse { 300, 200 };

    // Repeats the phrase until the text, still ending in a space, measures at least minimumWidth
    // at 16 points, then trims that space.
    juce::String wordsOfWidth (float minimumWidth)
    {
        const juce::Font font (16.0f);
        juce::String text;

        while (font.getStringWidthFloat (text) < minimumWidth)
            text << "tape colour ";

        return text.trimEnd();
    }
}

TEST (CustomLookAndFeelTT, BoundsFollowTheMeasuredWidth)
{
    struct Case { const char* text; float width; int expectedWidth, expectedHeight; };

    // The width is rounded up and 20 added: 100.3 gives 101 + 20 = 121, 0 gives 20, and 253.01 and
    // 254 give 274; 254.2 rounds up to 255 and the box width stops at 275.
    const Case cases[] = {
        { "Drive", 100.3f, 121, 36 },
        { "Drive", 0.0f, 20, 36 },
        { "Drive", 253.01f, 274, 36 },
        { "Drive", 254.0f, 274, 36 },
        { "Drive", 254.2f, 275, 36 },   // rounded up to 255: wrapped, one line of layout
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EXPECT_EQ (CustomLookAndFeelTT::getBoundsForMeasuredTip (c.text, c.width, mouse),
                   juce::Rectangle<int> (250, 250, c.expectedWidth, c.expectedHeight));
    }
}

TEST (CustomLookAndFeelTT, WrappedTipsAreAsTallAsTheirLinesUpToTwoHundred)
{
    const juce::Font font (16.0f);
    const auto twoLines = wordsOfWidth (300.0f);
    const auto manyLines = wordsOfWidth (5000.0f);

    // Two 16-point lines plus the same 20 pixels give a height of 52, at the capped width of 275.
    const auto wrapped = CustomLookAndFeelTT::getBoundsForMeasuredTip (twoLines, font.getStringWidthFloat (twoLines), mouse);
    EXPECT_EQ (wrapped.getWidth(), 275);
    EXPECT_EQ (wrapped.getHeight(), 2 * 16 + 20);

    const auto capped = CustomLookAndFeelTT::getBoundsForMeasuredTip (manyLines, font.getStringWidthFloat (manyLines), mouse);
    EXPECT_EQ (capped, juce::Rectangle<int> (250, 250, 275, 200));
}

TEST (CustomLookAndFeelTT, TooltipBoundsMeasureTheTextAndIgnoreTheArea)
{
    CustomLookAndFeelTT look;
    const juce::Font font (16.0f);
    const juce::Rectangle<int> screen (0, 0, 800, 600);

    for (const auto& text : { juce::String(), juce::String ("Output gain"), wordsOfWidth (600.0f) })
    {
        SCOPED_TRACE (text);

        for (const auto position : { mouse, juce::Point<int> (10, 590), juce::Point<int> (795, 5) })
            EXPECT_EQ (look.getTooltipBounds (text, position, screen),
                       CustomLookAndFeelTT::getBoundsForMeasuredTip (text, font.getStringWidthFloat (text), position));
    }

    // With the mouse at (10, 590), the empty tip's box starts at (-40, 640), outside the 800 by
    // 600 screen, and stays there.
    EXPECT_EQ (look.getTooltipBounds ({}, { 10, 590 }, screen), juce::Rectangle<int> (-40, 640, 20, 36));
}

TEST (CustomLookAndFeelTT, DrawsADarkTranslucentBoxWithWhiteText)
{
    CustomLookAndFeelTT look;
    // 121 by 36 is the box that getBoundsForMeasuredTip gives for "Drive" at a width of 100.3.
    auto canvas = makeCanvas (121, 36);
    {
        juce::Graphics g (canvas);
        look.drawTooltip (g, "Drive", 121, 36);
    }

    // Away from the outline and the text: the translucent black fill.
    EXPECT_EQ (canvas.getPixelAt (110, 18), juce::Colour (0xe6000000));

    // The outline brightens the edge a little; the text is white on the left.
    const auto edge = canvas.getPixelAt (60, 0);
    EXPECT_GT (edge.getRed(), 0);
    EXPECT_LT (edge.getRed(), 0x4c);

    int brightest = 0, leftmost = 121;

    // Only pixels at least two in from every edge are searched, so the outline is not counted; a
    // red above 200 means near-white glyphs, and a leftmost lit column from 5 to 8 is the text's
    // left inset.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 121; ++x)
            if (y > 1 && y < 34 && x > 1 && x < 119 && canvas.getPixelAt (x, y).getRed() > 0)
            {
                brightest = juce::jmax (brightest, (int) canvas.getPixelAt (x, y).getRed());
                leftmost = juce::jmin (leftmost, x);
            }

    EXPECT_GT (brightest, 200);
    EXPECT_GE (leftmost, 5);
    EXPECT_LE (leftmost, 8);
}
