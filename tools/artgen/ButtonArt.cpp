/*
 * Renders the two-state button pictures, drawing each control twice into one image: the up or off
 * state in the upper half and the pressed or on state exactly half the image height lower (28 of
 * 56, 98 of 196, 52 of 104, 78 of 156). The local helpers each handle one piece. iconPath builds
 * filled icon shapes, drawKey draws a rounded key that sinks when pressed, drawLamp draws a
 * bezelled jewel lens and drawHalo draws a glow. The public functions combine these with Style's
 * colours, shadow and blank image. radioButton takes its lamp centre and radius from Layout, so
 * its picture moves with those values.
 */
#include "tools/artgen/ButtonArt.h"

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/Layout.h"

namespace artgen
{

namespace
{
    juce::Path iconPath (ButtonArt::PresetIcon icon, juce::Rectangle<float> r)
    {
        juce::Path p;
        // s is half the area's width, and every vertex is a fraction of s from the centre. In
        // presetButton the area is 11 wide, so s is 5.5 and the previous-arrow tip sits 3.575 left
        // of centre.
        const auto cx = r.getCentreX(), cy = r.getCentreY(), s = r.getWidth() * 0.5f;

        switch (icon)
        {
            case ButtonArt::PresetIcon::previous:
                p.addTriangle (cx + s * 0.55f, cy - s * 0.7f, cx + s * 0.55f, cy + s * 0.7f, cx - s * 0.65f, cy);
                break;

            case ButtonArt::PresetIcon::next:
                p.addTriangle (cx - s * 0.55f, cy - s * 0.7f, cx - s * 0.55f, cy + s * 0.7f, cx + s * 0.65f, cy);
                break;

            case ButtonArt::PresetIcon::save:
            {
                // An arrow into a tray.
                juce::Path arrow;
                // This arrow runs from 0.85 s above centre to 0.3 s below it, with shaft 0.32 s,
                // head width 0.9 s and head length 0.55 s.
                arrow.addArrow ({ cx, cy - s * 0.85f, cx, cy + s * 0.3f }, s * 0.32f, s * 0.9f, s * 0.55f);
                p.addPath (arrow);
                juce::Path tray;
                tray.startNewSubPath (cx - s * 0.8f, cy + s * 0.1f);
                tray.lineTo (cx - s * 0.8f, cy + s * 0.75f);
                tray.lineTo (cx + s * 0.8f, cy + s * 0.75f);
                tray.lineTo (cx + s * 0.8f, cy + s * 0.1f);
                // Stroking turns the open U-shaped tray into a filled outline, because the caller
                // fills the path instead of stroking it.
                juce::PathStrokeType (s * 0.26f).createStrokedPath (tray, tray);
                p.addPath (tray);
                break;
            }

            case ButtonArt::PresetIcon::remove:
            {
                juce::Path cross;
                cross.startNewSubPath (cx - s * 0.6f, cy - s * 0.6f);
                cross.lineTo (cx + s * 0.6f, cy + s * 0.6f);
                cross.startNewSubPath (cx + s * 0.6f, cy - s * 0.6f);
                cross.lineTo (cx - s * 0.6f, cy + s * 0.6f);
                // The cross is stroked straight into the empty result path, giving two filled bars
                // that fillPath can draw.
                juce::PathStrokeType (s * 0.3f).createStrokedPath (p, cross);
                break;
            }
        }

        return p;
    }

    void drawKey (juce::Graphics& g, juce::Rectangle<float> r, bool pressed, float corner)
    {
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The shadow drops 1.2 pixels when up but only 0.5 when pressed, so a pressed key looks
        // closer to the panel.
        g.fillRoundedRectangle (r.translated (0.0f, pressed ? 0.5f : 1.2f), corner);
        g.setColour (juce::Colour (0xff08090a));
        g.fillRoundedRectangle (r, corner);

        // The body is inset 1 pixel from the dark base and moves 0.6 down when pressed. The
        // presetButton and smallToggle callers shift their icon or lamp by the same 0.6 so it
        // moves with the key.
        const auto body = r.reduced (1.0f).translated (0.0f, pressed ? 0.6f : 0.0f);
        g.setGradientFill (juce::ColourGradient (pressed ? juce::Colour (0xff2a2c30) : juce::Colour (0xff4b4e53), 0.0f, body.getY(),
                                                 pressed ? juce::Colour (0xff1a1b1e) : juce::Colour (0xff222427), 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, corner * 0.8f);
        g.setColour (juce::Colours::white.withAlpha (pressed ? 0.06f : 0.18f));
        // This 1-pixel top edge highlight stops one corner radius short of each side and is dimmer
        // when pressed.
        g.drawLine (body.getX() + corner, body.getY() + 0.5f, body.getRight() - corner, body.getY() + 0.5f, 1.0f);
    }

    // A round jewel lamp, lit or dark.
    void drawLamp (juce::Graphics& g, juce::Point<float> c, float r, juce::Colour colour, bool lit)
    {
        const auto outer = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);

        // Chrome bezel.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe4e4e0), c.x, c.y - r,
                                                 juce::Colour (0xff3a3b3e), c.x, c.y + r, false));
        g.fillEllipse (outer);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawEllipse (outer.reduced (0.5f), 1.0f);

        // The lens is inset 22% of r from the bezel. The near-black disc 0.8 pixels larger behind
        // it draws a thin seat ring around the lens.
        const auto lens = outer.reduced (r * 0.22f);
        g.setColour (juce::Colour (0xff050505));
        g.fillEllipse (lens.expanded (0.8f));

        if (lit)
        {
            juce::ColourGradient fill (colour.brighter (0.9f), c.x - r * 0.2f, c.y - r * 0.25f,
                                       colour.darker (0.4f), c.x + lens.getWidth() * 0.5f, c.y + lens.getHeight() * 0.5f, true);
            g.setGradientFill (fill);
        }
        else
        {
            // Unlit, the colour is blended 60% and 88% toward near-black, so the hue just shows
            // through the dark glass.
            juce::ColourGradient fill (colour.interpolatedWith (juce::Colour (0xff120c08), 0.6f), c.x - r * 0.2f, c.y - r * 0.25f,
                                       colour.interpolatedWith (juce::Colour (0xff050403), 0.88f), c.x + lens.getWidth() * 0.5f, c.y + lens.getHeight() * 0.5f, true);
            g.setGradientFill (fill);
        }

        g.fillEllipse (lens);

        // Glass highlight.
        g.setColour (juce::Colours::white.withAlpha (lit ? 0.55f : 0.22f));
        // The highlight is an ellipse 0.42 by 0.26 of the lens, set up and left of centre.
        g.fillEllipse (juce::Rectangle<float> (lens.getWidth() * 0.42f, lens.getHeight() * 0.26f)
                           .withCentre ({ c.x - lens.getWidth() * 0.12f, c.y - lens.getHeight() * 0.26f }));
    }

    void drawHalo (juce::Graphics& g, juce::Point<float> c, float r, float spread, juce::Colour colour)
    {
        constexpr int steps = 10;
        // Ten discs of alpha 0.05, from r + spread down to r + spread / 10. The middle, under all
        // ten, ends near 1 - 0.95^10, about 0.40 coverage.
        for (int i = 0; i < steps; ++i)
        {
            const auto rr = r + spread * (float) (steps - i) / (float) steps;
            g.setColour (colour.withAlpha (0.05f));
            g.fillEllipse (juce::Rectangle<float> (2.0f * rr, 2.0f * rr).withCentre (c));
        }
    }
}

juce::Image ButtonArt::presetButton (PresetIcon icon)
{
    auto image = Style::newImage (28, 56);
    juce::Graphics g (image);

    for (int state = 0; state < 2; ++state)
    {
        const auto pressed = state == 1;
        // This is a 24 by 23 key at y 2 for the up state and y 30 for the pressed state, inside
        // the 28 by 56 image.
        const auto r = juce::Rectangle<float> (2.0f, 2.0f + 28.0f * (float) state, 24.0f, 23.0f);
        drawKey (g, r, pressed, 4.0f);

        // Insetting by 6.5 leaves an 11 by 10 icon area; the pressed icon turns amber.
        const auto iconArea = r.reduced (6.5f).translated (0.0f, pressed ? 0.6f : 0.0f);
        g.setColour (pressed ? Style::amber : Style::legend);
        g.fillPath (iconPath (icon, iconArea));
    }

    return image;
}

juce::Image ButtonArt::powerToggle()
{
    auto image = Style::newImage (96, 196);
    juce::Graphics g (image);

    for (int state = 0; state < 2; ++state)
    {
        const auto on = state == 1;
        // The centres are at y 47 (off) and y 145 (on). The on halo reaches radius 46, so it spans
        // x 2 to 94 inside the 96-wide image.
        const juce::Point<float> c { 48.0f, 98.0f * (float) state + 47.0f };

        if (on)
            drawHalo (g, c, 36.0f, 10.0f, Style::ledRed);

        Style::softShadow (g, c.translated (0.0f, 2.0f), 36.0f, 5.0f, 0.6f);

        // Chrome bezel, the lamp ring, then the button cap.
        const auto bezel = juce::Rectangle<float> (72.0f, 72.0f).withCentre (c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeeeeea), c.x, c.y - 36.0f,
                                                 juce::Colour (0xff2e2f32), c.x, c.y + 36.0f, false));
        g.fillEllipse (bezel);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawEllipse (bezel.reduced (0.5f), 1.0f);

        // The ring is 60 across. Its lamp stroke, 3.5 wide on a 53-wide ellipse, stays inside it;
        // the off state blends the red 80% toward near-black.
        const auto ring = bezel.reduced (6.0f);
        g.setColour (juce::Colour (0xff070707));
        g.fillEllipse (ring);
        g.setColour (on ? Style::ledRed : Style::ledRed.interpolatedWith (juce::Colour (0xff0a0605), 0.8f));
        g.drawEllipse (ring.reduced (3.5f), 3.5f);

        if (on)
        {
            g.setColour (Style::ledRed.brighter (0.6f).withAlpha (0.8f));
            g.drawEllipse (ring.reduced (3.5f), 1.2f);
        }

        // The cap is 43 across and sinks 0.8 pixels when on.
        const auto cap = ring.reduced (8.5f).translated (0.0f, on ? 0.8f : 0.0f);
        g.setGradientFill (juce::ColourGradient (on ? juce::Colour (0xff36383c) : juce::Colour (0xff4d5055), c.x, cap.getY(),
                                                 juce::Colour (0xff17181a), c.x, cap.getBottom(), false));
        g.fillEllipse (cap);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (cap.reduced (0.6f), 1.0f);

        // The power symbol.
        const auto cc = cap.getCentre();
        juce::Path symbol;
        // An arc of radius 9 from 35 to 325 degrees, clockwise from twelve o'clock, leaves a gap
        // at the top. The stem from 12.5 to 2 above the centre stands in that gap.
        symbol.addCentredArc (cc.x, cc.y, 9.0f, 9.0f, 0.0f, Style::radians (35.0f), Style::radians (325.0f), true);
        symbol.startNewSubPath (cc.x, cc.y - 12.5f);
        symbol.lineTo (cc.x, cc.y - 2.0f);
        g.setColour (on ? Style::ledRed.brighter (0.5f) : Style::legend);
        g.strokePath (symbol, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return image;
}

juce::Image ButtonArt::smallToggle()
{
    auto image = Style::newImage (49, 104);
    juce::Graphics g (image);

    for (int state = 0; state < 2; ++state)
    {
        const auto on = state == 1;
        // The on state starts 52 pixels down, half of the 104-pixel height.
        const auto top = 52.0f * (float) state;

        if (on)
            drawHalo (g, { 24.5f, top + 26.0f }, 14.0f, 8.0f, Style::amber);

        // This is a 33 by 34 key, and the 17 by 13 lamp window below is set inside it.
        const auto key = juce::Rectangle<float> (8.0f, top + 9.0f, 33.0f, 34.0f);
        drawKey (g, key, on, 5.0f);

        // Lamp window inside the key.
        const auto lamp = juce::Rectangle<float> (16.0f, top + 19.0f, 17.0f, 13.0f).translated (0.0f, on ? 0.6f : 0.0f);
        g.setColour (juce::Colour (0xff050505));
        g.fillRoundedRectangle (lamp.expanded (1.0f), 2.5f);

        if (on)
            g.setGradientFill (juce::ColourGradient (Style::amber.brighter (0.7f), lamp.getCentreX(), lamp.getCentreY(),
                                                     Style::amber.darker (0.3f), lamp.getRight(), lamp.getBottom(), true));
        else
            g.setColour (Style::amberDark.darker (0.5f));

        g.fillRoundedRectangle (lamp, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (on ? 0.45f : 0.12f));
        // The glint is a 3-pixel strip inset 2 pixels on each side and 1 pixel below the lamp's
        // top.
        g.fillRoundedRectangle (lamp.withHeight (3.0f).reduced (2.0f, 0.0f).translated (0.0f, 1.0f), 1.0f);
    }

    return image;
}

juce::Image ButtonArt::radioButton()
{
    auto image = Style::newImage (100, 156);
    juce::Graphics g (image);

    for (int state = 0; state < 2; ++state)
    {
        const auto on = state == 1;
        // The on copy is the same lamp moved 78 pixels down, half of the 156-pixel height.
        const auto c = Layout::typeLampCentre.translated (0.0f, 78.0f * (float) state);

        if (on)
            drawHalo (g, c, Layout::typeLampRadius, 9.0f, Style::amber);

        Style::softShadow (g, c.translated (0.0f, 1.5f), Layout::typeLampRadius, 3.0f, 0.6f);
        drawLamp (g, c, Layout::typeLampRadius, Style::amber, on);
    }

    return image;
}

} // namespace artgen
