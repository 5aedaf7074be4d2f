/*
 * Tests the preset look and feel by drawing with it onto image canvases and reading back pixels
 * and fonts. It covers the look's colours, the combo box font, popup menu rows (text colour,
 * highlight, font size, text start, submenu arrow and tick) and the separator line. drawRow
 * renders one menu item through FontRecordingRenderer, so a test can inspect both the pixels and
 * every font set while drawing. mostOpaque and leftmostDrawnColumn reduce a canvas to the single
 * values the checks compare, and makeCanvas, countNotColour and countDrawnOutside come from the
 * strip image helpers.
 */
#include "editor/PresetLookAndFeel.h"

#include "StripImages.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <vector>

using namespace tarrock::test;

namespace
{
    /** A software renderer that remembers every font it is given. */
    struct FontRecordingRenderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        // Records the font before passing it on, so the test can read the last font set during a
        // draw while rendering stays unchanged.
        void setFont (const juce::Font& font) override
        {
            fonts.push_back (font);
            juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
        }

        std::vector<juce::Font> fonts;
    };

    struct Row
    {
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
        juce::String text { "Mb" };
        // Null passes no text colour to drawPopupMenuItem. RowColours passes red and still expects
        // antique white text.
        const juce::Colour* textColour = nullptr;
    };

    juce::Image drawRow (PresetLookAndFeel& look, juce::Rectangle<int> area, const Row& row,
                         std::vector<juce::Font>* fonts = nullptr)
    {
        // Sized to the area's right and bottom edges, so an area with an offset still fits on a
        // canvas that starts at the origin.
        auto canvas = makeCanvas (area.getRight(), area.getBottom());
        FontRecordingRenderer renderer (canvas);
        {
            // Scoped in an inner block, so drawing is finished before the recorded fonts and the
            // canvas are read.
            juce::Graphics g (renderer);
            look.drawPopupMenuItem (g, area, row.separator, row.active, row.highlighted, row.ticked,
                                    row.subMenu, row.text, {}, nullptr, row.textColour);
        }

        if (fonts != nullptr)
            *fonts = renderer.fonts;

        return canvas;
    }

    /** The most opaque pixel of the canvas in area (the core of a glyph). */
    juce::Colour mostOpaque (const juce::Image& canvas, juce::Rectangle<int> area)
    {
        // Starts fully transparent, so an area with nothing drawn yields alpha 0. The strict >
        // keeps the first pixel of the highest alpha in row order.
        juce::Colour best (0x00000000);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (canvas.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = canvas.getPixelAt (x, y);

        return best;
    }

    // Scans column by column and returns the smallest x holding any non-transparent pixel, or -1
    // on a blank canvas.
    int leftmostDrawnColumn (const juce::Image& canvas)
    {
        for (int x = 0; x < canvas.getWidth(); ++x)
            for (int y = 0; y < canvas.getHeight(); ++y)
                if (canvas.getPixelAt (x, y).getAlpha() != 0)
                    return x;

        return -1;
    }

    // Creates a typeface from the embedded font data on each call and returns its name, which the
    // font checks compare against.
    juce::String embeddedFaceName()
    {
        return juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf,
                                                        (size_t) BinaryData::presetFont_ttfSize)->getName();
    }
}

TEST (PresetLookAndFeel, TransparentBoxesBlackMenuAndTheEmbeddedFace)
{
    PresetLookAndFeel look;
    EXPECT_EQ (look.cornerRadius, 0.0f);
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff3e4042));

    // The combo box text: the embedded face at 14 whatever the box's height, from one typeface
    // created with the look.
    juce::ComboBox tall, low;
    tall.setSize (200, 80);
    low.setSize (50, 10);
    // The font is the same at heights 80 and 10, so getComboBoxFont ignores the box's size.
    const auto font = look.getComboBoxFont (tall);
    EXPECT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (font.getTypefaceName(), embeddedFaceName());
    EXPECT_EQ (look.getComboBoxFont (low).getHeight(), 14.0f);
    // The same typeface pointer from two calls shows that the look holds one typeface instead of
    // making one per call.
    EXPECT_EQ (look.getComboBoxFont (low).getTypefacePtr(), font.getTypefacePtr());

    auto menu = makeCanvas (120, 90);
    {
        juce::Graphics g (menu);
        look.drawPopupMenuBackground (g, 120, 90);
    }
    EXPECT_EQ (countNotColour (menu, menu.getBounds(), juce::Colours::black, 2), 0)
        << "black edge to edge; the path fill leaves the right column a shade short of opaque";
}

TEST (PresetLookAndFeel, RowColours)
{
    PresetLookAndFeel look;
    const juce::Rectangle<int> area (0, 0, 200, 24);
    // Inset by 3 pixels on each side: 194 x 18 pixels at (3, 3).
    const auto textArea = area.reduced (3);
    const auto red = juce::Colours::red;

    Row normal, inactive, coloured, highlighted, highlightedInactive;
    inactive.active = false;
    coloured.textColour = &red;
    highlighted.highlighted = true;
    highlightedInactive.highlighted = true;
    highlightedInactive.active = false;

    // Every case except the active highlighted row draws antique white glyph cores with no fill,
    // including the inactive rows and the row that passes red.
    for (const auto& row : { normal, inactive, coloured, highlightedInactive })
    {
        const auto canvas = drawRow (look, area, row);
        EXPECT_EQ (mostOpaque (canvas, textArea), juce::Colours::antiquewhite);
        // (1, 1) lies inside the highlighted row's fill, so transparency there shows that no fill
        // is drawn.
        EXPECT_EQ (canvas.getPixelAt (1, 1).getAlpha(), 0) << "no fill behind an ordinary row";
    }

    // The highlighted row of an active item: the framework's highlight fill inside a 1-pixel
    // margin, text in its highlighted text colour.
    const auto fill = look.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    const auto ink = look.findColour (juce::PopupMenu::highlightedTextColourId);
    const auto canvas = drawRow (look, area, highlighted);
    // (0, 0) and (199, 23) lie in the 1-pixel margin, while (1, 1) and (198, 22) are the first and
    // last filled pixels.
    EXPECT_EQ (canvas.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (canvas.getPixelAt (1, 1), fill);
    EXPECT_EQ (canvas.getPixelAt (198, 22), fill);
    EXPECT_EQ (canvas.getPixelAt (199, 23).getAlpha(), 0);

    ASSERT_TRUE (fill.isOpaque() && ink.isOpaque());
    // 194 * 18 = 3492 pixels.
    const auto textPixels = textArea.getWidth() * textArea.getHeight();
    // Fewer than all differing from ink means that some pixels are exactly the ink colour. All
    // differing from antique white means that the ordinary text colour is not used.
    EXPECT_LT (countNotColour (canvas, textArea, ink), textPixels) << "glyph cores in the ink colour";
    EXPECT_EQ (countNotColour (canvas, textArea, juce::Colours::antiquewhite), textPixels);
}

// Rows 40, 22 and 21 keep 14. Row 20 gives (20 - 2) / 1.3 ≈ 13.85 and row 12 gives 10 / 1.3 ≈
// 7.69, so the font shrinks once (height - 2) / 1.3 falls below 14, that is below 14 * 1.3 + 2 =
// 20.2 pixels.
TEST (PresetLookAndFeel, FontShrinksOnlyInRowsUnderTwentyPointTwoPixels)
{
    PresetLookAndFeel look;
    struct Case { int rowHeight; float fontHeight; };

    for (const auto c : { Case { 40, 14.0f }, Case { 22, 14.0f }, Case { 21, 14.0f },
                          Case { 20, 18.0f / 1.3f }, Case { 12, 10.0f / 1.3f } })
    {
        SCOPED_TRACE (c.rowHeight);
        std::vector<juce::Font> fonts;
        drawRow (look, { 0, 0, 200, c.rowHeight }, Row(), &fonts);
        ASSERT_FALSE (fonts.empty());
        // The last font set is the one the row's text was drawn with.
        EXPECT_FLOAT_EQ (fonts.back().getHeight(), c.fontHeight);
        EXPECT_EQ (fonts.back().getTypefaceName(), embeddedFaceName());
    }
}

TEST (PresetLookAndFeel, TextStartsAfterTheMarginsAndTheIconColumn)
{
    PresetLookAndFeel look;
    struct Case { int width, height; };

    for (const auto c : { Case { 300, 24 }, Case { 60, 24 }, Case { 200, 16 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Worked example for 300 x 24: 22 / 1.3 ≈ 16.92 rounds to 17, the margin is min(5, 15) =
        // 5, and start = 1 + 5 + 17 = 23. For 60 x 24 the margin is min(5, 3) = 3, giving 21. For
        // 200 x 16, 14 / 1.3 ≈ 10.77 rounds to 11, giving 17.
        const auto maxFontHeight = (float) (c.height - 2) / 1.3f;
        const auto start = 1 + juce::jmin (5, c.width / 20) + juce::roundToInt (maxFontHeight);
        const auto left = leftmostDrawnColumn (drawRow (look, { 0, 0, c.width, c.height }, Row()));
        EXPECT_GE (left, start);
        // Allows a slack of 3 pixels past the computed start for where the first glyph's ink
        // begins.
        EXPECT_LE (left, start + 3);
    }
}

TEST (PresetLookAndFeel, SubMenuArrowAndTick)
{
    PresetLookAndFeel look;
    const juce::Rectangle<int> area (0, 0, 200, 24);

    // The arrow's strip at the right of the text area: x is its left edge, the tip is 0.6 arrowH
    // further right, on the row's centre line.
    const auto arrowH = 0.6f * look.getPopupMenuFont().getAscent();
    const auto x = 194 - (int) arrowH;
    const auto halfH = 12;
    // The strip starts 2 pixels left of x, spans arrowH + 2 pixels and covers the full row height.
    const juce::Rectangle<int> arrowStrip (x - 2, 0, (int) arrowH + 2, 24);

    Row plain, withArrow;
    withArrow.subMenu = true;

    // The plain row draws nothing in the strip, so anything found there in the next row is the
    // arrow.
    EXPECT_EQ (mostOpaque (drawRow (look, area, plain), arrowStrip).getAlpha(), 0);

    const auto canvas = drawRow (look, area, withArrow);
    EXPECT_EQ (mostOpaque (canvas, arrowStrip), juce::Colours::antiquewhite);
    // The tip is one pixel left of x + round(0.6 arrowH), on the centre row 12.
    EXPECT_GT (canvas.getPixelAt (x + juce::roundToInt (arrowH * 0.6f) - 1, halfH).getAlpha(), 128) << "the tip";
    EXPECT_EQ (canvas.getPixelAt (x, halfH).getAlpha(), 0) << "the arrow is open on its left";
    // One row inside the upper end, which lies half of arrowH above the centre.
    EXPECT_GT (canvas.getPixelAt (x, halfH - juce::roundToInt (arrowH * 0.5f) + 1).getAlpha(), 0) << "upper end";

    // A tick sits in the icon column, left of the text.
    Row ticked;
    ticked.ticked = true;
    // Columns 6 to 22, left of where the row's text begins.
    const juce::Rectangle<int> iconColumn (6, 0, 17, 24);
    EXPECT_EQ (mostOpaque (drawRow (look, area, plain), iconColumn).getAlpha(), 0);
    EXPECT_EQ (mostOpaque (drawRow (look, area, ticked), iconColumn), juce::Colours::antiquewhite);
}

TEST (PresetLookAndFeel, SeparatorIsOneRowInTheCurrentColour)
{
    PresetLookAndFeel look;
    struct Case { int height, row; };

    // roundToInt (h / 2 - 0.5) rows are skipped; 4.5 rounds to the even 4.
    for (const auto c : { Case { 10, 4 }, Case { 11, 5 }, Case { 12, 6 } })
    {
        SCOPED_TRACE (c.height);
        Row separator;
        separator.separator = true;
        const auto canvas = drawRow (look, { 0, 0, 100, c.height }, separator);
        // The expected line starts at x 5 and is 90 pixels wide, at row 4, 5 or 6 for heights 10,
        // 11 and 12.
        const juce::Rectangle<int> line (5, c.row, 90, 1);
        EXPECT_EQ (countNotColour (canvas, line, juce::Colours::black), 0);
        // Besides being black along its whole length, the separator must draw nothing outside its
        // single row.
        EXPECT_EQ (countDrawnOutside (canvas, line), 0);
    }
}
