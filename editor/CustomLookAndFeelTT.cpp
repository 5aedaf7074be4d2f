/*
 * Sizes and paints the editor's tooltips. getTooltipBounds measures the tip in the 16-high font
 * and passes the width to getBoundsForMeasuredTip, which chooses between a one-line box and a box
 * sized for wrapped text, then places it relative to the mouse. drawTooltip paints whatever box
 * results.
 */
#include "editor/CustomLookAndFeelTT.h"

#include <cmath>

namespace
{
    juce::Font measuringFont()
    {
        return juce::Font (16.0f);
    }
}

CustomLookAndFeelTT::CustomLookAndFeelTT() = default;

CustomLookAndFeelTT::~CustomLookAndFeelTT() = default;

juce::Rectangle<int> CustomLookAndFeelTT::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int>)
{
    return getBoundsForMeasuredTip (tipText, measuringFont().getStringWidthFloat (tipText), screenPos);
}

juce::Rectangle<int> CustomLookAndFeelTT::getBoundsForMeasuredTip (const juce::String& tipText, float textWidth,
                                                                   juce::Point<int> screenPos)
{
    const auto font = measuringFont();
    const auto tw = (int) std::ceil (textWidth);
    int width = 0, height = 0;

    // Text of 254 pixels or fewer gets one line: 100 pixels of text gives a 120 x 36 box, with 10
    // pixels of padding on each side. 254.3 pixels rounds up to 255 and wraps instead.
    if (tw < 255)
    {
        width = tw + 20;
        height = (int) (font.getHeight() + 20.0f);
    }
    else
    {
        juce::AttributedString wrapped;
        wrapped.setText (tipText);
        wrapped.setFont (font);
        wrapped.setColour (juce::Colours::white);
        wrapped.setJustification (juce::Justification::centredLeft);
        wrapped.setWordWrap (juce::AttributedString::byWord);
        wrapped.setLineSpacing (0.0f);

        juce::TextLayout layout;
        layout.createLayout (wrapped, 255.0f);

        width = 275;
        // The wrapped height is capped at 180, so the box is never taller than 200.
        height = juce::jmin ((int) layout.getHeight(), 180) + 20;
    }

    return { screenPos.x - 50, screenPos.y + 50, width, height };
}

void CustomLookAndFeelTT::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Font font (18.0f);

    g.fillAll (juce::Colour (0xe6000000));

    g.setColour (juce::Colour (0x4cffffff));
    g.drawRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 5.0f, 1.0f);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (font);
    // The text is inset by 5 pixels at the sides and 2 at the top and bottom, and is fitted onto a
    // single line.
    g.drawFittedText (text, juce::Rectangle<int> (5, 2, width - 10, height - 4), juce::Justification::centredLeft, 1);
}
