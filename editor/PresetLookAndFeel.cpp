/*
 * Draws the editor's combo boxes and their menus in a typeface built once from embedded font data.
 * The constructor sets the boxes' outline and background colours and the menu colour;
 * getComboBoxFont and drawPopupMenuItem both take getPresetFont, so box text and menu rows match.
 * Each row is cut from its area left to right: an icon column, then the text, with the sub-menu
 * arrow and a gap taken from the right.
 */
#include "editor/PresetLookAndFeel.h"

#include <BinaryData.h>

PresetLookAndFeel::PresetLookAndFeel()
    : cornerRadius (0.0f),
      presetTypeface (juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf,
                                                               (size_t) BinaryData::presetFont_ttfSize))
{
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff3e4042));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::getPresetFont() const
{
    // Should the embedded face ever fail to load, the default face of the same height stands in.
    return presetTypeface != nullptr ? juce::Font (presetTypeface) : juce::Font();
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPresetFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    // With cornerRadius left at the constructor's 0, the fill has square corners.
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), cornerRadius);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        // Drawn in the context's current colour, which on the black menu does not show.
        auto r = area.reduced (5, 0);
        // Drops the line to the middle row: a height of 9 removes 4.0 rows, leaving rows 0 to 3
        // above the 1-pixel line.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));
        g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerRadius);
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerRadius);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (juce::Colours::antiquewhite);
    }

    // Horizontal inset of at most 5 pixels: a 60-pixel row gets 3, a 200-pixel row 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPresetFont();
    // Caps the font so the text keeps some vertical margin: a 20-pixel row allows 15.4, so the
    // default 14 stays.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The column is reserved even with no icon or tick, so every row's text starts at the same x.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // Fitted into the icon column narrowed by a fifth of its width on each side.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // Sized from the popup menu font, not the preset font.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);

        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // Smaller and narrower than the item text: 75% of its height.
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}
