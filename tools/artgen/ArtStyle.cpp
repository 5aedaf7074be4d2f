/*
 * Provides the shared drawing helpers for the artwork generator: an embedded typeface,
 * degree-to-radian and polar conversion with angles measured clockwise from twelve o'clock,
 * centred text, a stacked-disc shadow, a complete knob renderer and blank canvases. drawKnob is
 * built from the other helpers. It uses polar and radians for every ridge, notch and pointer and
 * softShadow for its drop shadow, so changing the angle convention there rotates every knob.
 * newImage supplies the empty transparent ARGB image that the picture builders draw into.
 */
#include "tools/artgen/ArtStyle.h"

#include <BinaryData.h>

namespace artgen
{

juce::Font Style::font (float height, float extraKerning)
{
    // The function-local static builds the typeface from the embedded font bytes on the first call
    // only; every later call reuses the same face.
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf,
                                                                                     (size_t) BinaryData::presetFont_ttfSize);
    juce::Font f (face);
    f.setHeight (height);
    f.setExtraKerningFactor (extraKerning);
    return f;
}

float Style::radians (float degrees)
{
    // Example: 90 degrees gives pi / 2, about 1.5708.
    return degrees * juce::MathConstants<float>::pi / 180.0f;
}

juce::Point<float> Style::polar (juce::Point<float> centre, float r, float degrees)
{
    const auto a = radians (degrees);
    // Sin drives x and minus cos drives y because screen y grows downward, so 0 degrees points
    // straight up and angles turn clockwise; centre (50, 50), r 10, 90 degrees gives (60, 50), and
    // 0 degrees gives (50, 40).
    return { centre.x + r * std::sin (a), centre.y - r * std::cos (a) };
}

void Style::centredText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                         float height, juce::Colour colour, float extraKerning)
{
    const auto f = font (height, extraKerning);
    // The box is the measured width plus 4 pixels and 1.4 times the font height. With ellipsis
    // turned off, the text keeps its own box instead of being squeezed against the edges.
    const auto w = f.getStringWidthFloat (text) + 4.0f;
    g.setColour (colour);
    g.setFont (f);
    g.drawText (text, juce::Rectangle<float> (w, height * 1.4f).withCentre (centre),
                juce::Justification::centred, false);
}

void Style::softShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float spread,
                        float alpha)
{
    constexpr int steps = 12;

    // Discs go from largest to smallest, each with alpha / 12, so darkness builds toward the
    // centre. With radius 10 and spread 4, the radii run from 14 down to about 10.33. The bare
    // radius itself is never drawn, because steps - i never reaches 0. Pixels under all twelve
    // discs with alpha 0.55 end near 1 - (1 - 0.0458)^12, about 0.43.
    for (int i = 0; i < steps; ++i)
    {
        const auto r = radius + spread * (float) (steps - i) / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (alpha / (float) steps));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
    }
}

void Style::drawKnob (juce::Graphics& g, juce::Point<float> c, float r, float angleDegrees)
{
    // The shadow is shifted down by 8% of r and spreads 16% of r, so it shows mostly below the
    // knob.
    softShadow (g, c.translated (0.0f, r * 0.08f), r, r * 0.16f, 0.55f);

    // Skirt: dark anodised ring, lit from above.
    const auto skirt = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4c51), c.x, c.y - r,
                                             juce::Colour (0xff0e0f11), c.x, c.y + r, false));
    g.fillEllipse (skirt);

    // Knurled grip: fine ridges that turn with the knob.
    constexpr int ridges = 40;
    for (int i = 0; i < ridges; ++i)
    {
        // There are 40 ridges, one every 9 degrees, all offset by the pointer angle so the grip
        // turns with the knob.
        const auto a = angleDegrees + 360.0f * (float) i / (float) ridges;
        // This is 1 at twelve o'clock and 0 at six, so the highlight alpha on the next lines runs
        // from 0.05 to 0.15 around the grip.
        const auto light = 0.5f + 0.5f * std::cos (radians (a));
        g.setColour (juce::Colour (0xff000000).withAlpha (0.55f));
        g.drawLine ({ polar (c, r * 0.86f, a), polar (c, r * 0.985f, a) }, r * 0.045f);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.10f * light));
        // Each highlight sits 3 degrees clockwise of its dark groove, which reads as a ridge edge.
        g.drawLine ({ polar (c, r * 0.86f, a + 3.0f), polar (c, r * 0.985f, a + 3.0f) }, r * 0.03f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (skirt.reduced (0.5f), 1.0f);

    // Skirt index notch.
    g.setColour (Style::legend);
    // The 1.6-pixel floor keeps the notch visible on small knobs; r * 0.06 takes over above r of
    // about 26.7.
    g.drawLine ({ polar (c, r * 0.80f, angleDegrees), polar (c, r * 0.99f, angleDegrees) }, juce::jmax (1.6f, r * 0.06f));

    // Cap: turned aluminium, lit from the top left; a bevel ring, then the face.
    const auto capR = r * 0.76f;
    const auto cap = juce::Rectangle<float> (2.0f * capR, 2.0f * capR).withCentre (c);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff2f2ef), c.x - capR, c.y - capR,
                                             juce::Colour (0xff55575b), c.x + capR, c.y + capR, false));
    g.fillEllipse (cap);

    // The face is 0.9 of the cap, leaving a bevel ring 0.076 r wide; for example, r 40 gives a cap
    // of 30.4 and a face of 27.36.
    const auto faceR = capR * 0.9f;
    const auto face = juce::Rectangle<float> (2.0f * faceR, 2.0f * faceR).withCentre (c);
    juce::ColourGradient faceFill (juce::Colour (0xffc9cac9), c.x - faceR * 0.6f, c.y - faceR,
                                   juce::Colour (0xff7c7e82), c.x + faceR * 0.6f, c.y + faceR, false);
    faceFill.addColour (0.45, juce::Colour (0xffb1b3b4));
    g.setGradientFill (faceFill);
    g.fillEllipse (face);

    // Concentric turning marks.
    for (int i = 1; i < 9; ++i)
    {
        // Eight rings at i / 9 of the face radius, alternately faint black (odd i) and faint white
        // (even i).
        const auto rr = faceR * (float) i / 9.0f;
        g.setColour ((i % 2 == 0 ? juce::Colours::white : juce::Colours::black).withAlpha (0.05f));
        g.drawEllipse (juce::Rectangle<float> (2.0f * rr, 2.0f * rr).withCentre (c), 1.0f);
    }

    // Specular highlight.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), c.x - faceR * 0.35f, c.y - faceR * 0.55f,
                                             juce::Colours::white.withAlpha (0.0f), c.x - faceR * 0.35f, c.y + faceR * 0.1f, true));
    // The last gradient argument makes it radial, fading from white at the upper left to
    // transparent before the face's lower half.
    g.fillEllipse (face);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawEllipse (cap, 1.0f);

    // Pointer: an engraved line filled with cream.
    const auto p0 = polar (c, faceR * 0.22f, angleDegrees);
    const auto p1 = polar (c, faceR * 0.93f, angleDegrees);
    // The width floor of 2.2 holds up to r of about 25.9. The dark stroke is 2 pixels wider than
    // the cream one drawn over it, leaving a 1-pixel dark edge on each side that reads as an
    // engraving.
    const auto w = juce::jmax (2.2f, r * 0.085f);
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.drawLine ({ p0, p1 }, w + 2.0f);
    g.setColour (juce::Colour (0xfffff6dc));
    g.drawLine ({ p0, p1 }, w);
}

juce::Image Style::newImage (int width, int height)
{
    // The true argument clears the pixels to transparent; SoftwareImageType keeps the pixel data
    // in main memory.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

} // namespace artgen
