#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the editor's tooltip window.

    A tip is placed 50 pixels left of and 50 pixels below the mouse, never pulled back inside the
    screen. It is sized for the text in a 16-high default font: one line up to 254 pixels of text,
    otherwise a 275-wide box as tall as the text wrapped at 255 pixels (at most 200). It is drawn as
    a dark, slightly translucent box with a faint rounded outline and one line of white text.

    Message thread only.
*/
class CustomLookAndFeelTT : public juce::LookAndFeel_V2
{
public:
    CustomLookAndFeelTT();
    ~CustomLookAndFeelTT() override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The bounds of a tip whose text measures textWidth pixels in the 16-high default font:
        what getTooltipBounds returns once it has measured the text.
    */
    static juce::Rectangle<int> getBoundsForMeasuredTip (const juce::String& tipText, float textWidth,
                                                         juce::Point<int> screenPos);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeelTT)
};
