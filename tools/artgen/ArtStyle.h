#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artgen
{

/** The colours, typeface and small drawing helpers that every picture of the editor shares,
    so that the panel, the knobs, the meters and the buttons read as one piece of hardware.

    Used by the artwork generator on its only thread.
*/
namespace Style
{
    const juce::Colour panelTop     { 0xff2b2e33 };
    const juce::Colour panelBottom  { 0xff1a1c1f };
    const juce::Colour plate        { 0xff24272b };
    const juce::Colour legend       { 0xffeee3c6 };
    const juce::Colour legendDim    { 0xffa79d85 };
    const juce::Colour amber        { 0xffffae3d };
    const juce::Colour amberDark    { 0xff4a2f10 };
    const juce::Colour ledRed       { 0xffff3b2a };
    const juce::Colour ledGreen     { 0xff7be04f };
    const juce::Colour meterFace    { 0xfff4e3b4 };
    const juce::Colour ink          { 0xff1b1814 };

    /** The embedded display face (the preset menu's typeface) at the given height. */
    juce::Font font (float height, float extraKerning = 0.0f);

    /** An angle in degrees, clockwise from twelve o'clock, as JUCE's radians. */
    float radians (float degrees);

    /** The point at distance r from centre in the direction of an angle in degrees. */
    juce::Point<float> polar (juce::Point<float> centre, float r, float degrees);

    /** Text centred on a point. */
    void centredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                      float height, juce::Colour colour, float extraKerning = 0.0f);

    /** A soft round shadow made of concentric discs (no blur, so the result is exact). */
    void softShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float spread,
                     float alpha);

    /** A machined knob of radius r centred at c, its pointer at the given angle in degrees. */
    void drawKnob (juce::Graphics& g, juce::Point<float> c, float r, float angleDegrees);

    /** An opaque, premultiplied ARGB software image, cleared to transparent. */
    juce::Image newImage (int width, int height);
}

} // namespace artgen
