/*
 * Paints the fixed background of the editor panel in layers, each painting over what came before.
 * The layers run faceplate gradient, brushed lines, header band, section headings, recessed wells,
 * knob scales, switch and type legends, bottom band with its wells, and corner screws. Every
 * position comes from Layout's base rectangles, so the legends line up with the control frames
 * that the editor, and the contact sheet, draw on top. Nothing random is used, so the image comes
 * out the same on each run.
 */
#include "tools/artgen/PanelArt.h"

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/Layout.h"

namespace artgen
{

namespace
{
    using juce::Point;
    using juce::Rectangle;

    Point<float> centreOf (Rectangle<int> r)   { return r.toFloat().getCentre(); }

    void drawScrew (juce::Graphics& g, Point<float> c, float angle)
    {
        // Shadow first, then a 12 px gradient head, then two crossed slots 9 px long, turned by
        // angle.
        Style::softShadow (g, c.translated (0.0f, 1.0f), 6.0f, 2.0f, 0.5f);
        const auto head = Rectangle<float> (12.0f, 12.0f).withCentre (c);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb9b9b4), c.x - 4.0f, c.y - 5.0f,
                                                 juce::Colour (0xff3c3d40), c.x + 4.0f, c.y + 6.0f, false));
        g.fillEllipse (head);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.drawLine ({ Style::polar (c, 4.5f, angle), Style::polar (c, 4.5f, angle + 180.0f) }, 1.6f);
        g.drawLine ({ Style::polar (c, 4.5f, angle + 90.0f), Style::polar (c, 4.5f, angle + 270.0f) }, 1.6f);
    }

    // A recessed window for a display or selector.
    void drawWell (juce::Graphics& g, Rectangle<float> r, float corner)
    {
        // A faint light rim one pixel lower and larger than the well reads as a lit lower lip;
        // over it go a dark fill and a gradient inset by 1.5 px.
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, 1.0f), corner + 1.0f);
        g.setColour (juce::Colour (0xff060607));
        g.fillRoundedRectangle (r, corner);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b0c0d), 0.0f, r.getY(),
                                                 juce::Colour (0xff17181b), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r.reduced (1.5f), corner);
    }

    void drawKnobScale (juce::Graphics& g, const Layout::KnobSpec& k)
    {
        // The frame is drawn at the top-left of the base rectangle, so the knob centre is that
        // corner plus half the frame size, whatever the rectangle's own size.
        const auto c = k.bounds.toFloat().getPosition() + Point<float> ((float) k.frameSize * 0.5f, (float) k.frameSize * 0.5f);
        const auto big = k.frameSize == 167;
        const auto knobR = Layout::knobRadius (k.frameSize);
        // Radii for a 167 px knob: body 47, ticks 53 to 61, labels at 74; for a 100 px knob: 30,
        // 35 to 41, and 52.
        const auto tickIn = knobR + (big ? 6.0f : 5.0f);
        const auto tickOut = tickIn + (big ? 8.0f : 6.0f);
        const auto labelR = tickOut + (big ? 13.0f : 11.0f);
        const auto labelH = big ? 13.5f : 12.0f;

        auto angleOf = [&k] (float position)
        {
            // Detent marks carry an index, cast to int; continuous marks carry 0..1, scaled to
            // frame 0..128.
            return k.detents > 0 ? Layout::selectorAngle (k.detents, (int) position) : Layout::knobAngle (position * 128.0f);
        };

        // The travel arc, faint, under the ticks of a continuous knob.
        if (k.detents == 0)
        {
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, tickIn, tickIn, 0.0f, Style::radians (Layout::knobStartAngle),
                               Style::radians (Layout::knobEndAngle), true);
            g.setColour (Style::legendDim.withAlpha (0.6f));
            g.strokePath (arc, juce::PathStrokeType (1.0f));
        }

        for (const auto& m : k.marks)
        {
            const auto a = angleOf (m.position);
            // Marks with empty text are minor ticks and get no label.
            const auto major = m.text.isNotEmpty();

            if (k.detents > 0)
            {
                g.setColour (Style::legend);
                g.fillEllipse (Rectangle<float> (4.0f, 4.0f).withCentre (Style::polar (c, tickIn + 3.0f, a)));
            }
            else
            {
                g.setColour (major ? Style::legend : Style::legendDim);
                // Minor ticks reach 55 % of the way out, so on a small knob they run from 35 to
                // 38.3.
                g.drawLine ({ Style::polar (c, tickIn, a), Style::polar (c, major ? tickOut : tickIn + (tickOut - tickIn) * 0.55f, a) },
                            major ? 1.8f : 1.2f);
            }

            if (major)
            {
                // Pull labels at the two ends of the travel a little outward so they clear the ticks.
                auto r = labelR;
                // Beyond ±100 degrees the radius grows by 0.15 x label height per character: "-81"
                // on a small knob sits at 52 + 12 x 0.15 x 3 = 57.4.
                if (std::abs (a) > 100.0f)
                    r += labelH * 0.15f * m.text.length();
                Style::centredText (g, m.text, Style::polar (c, r, a), labelH, Style::legend);
            }
        }

        // The name, above the scale for the large knobs and below the small ones.
        const auto nameH = big ? 16.0f : 14.0f;
        // Below: just outside the label ring. Above: 15 or 17 px beyond it on the other side.
        const auto nameY = k.nameBelow ? c.y + labelR + 2.0f : c.y - labelR - (big ? 17.0f : 15.0f);
        Style::centredText (g, k.name, { c.x, nameY }, nameH, Style::legend, 0.12f);

        if (k.unit.isNotEmpty())
            Style::centredText (g, k.unit, { c.x, k.nameBelow ? nameY + 14.0f : c.y + knobR + 12.0f },
                                11.0f, Style::legendDim, 0.08f);
    }

    // A heading with thin rules on either side.
    void drawHeading (juce::Graphics& g, const juce::String& text, float cx, float y, float halfWidth)
    {
        const auto f = Style::font (13.0f, 0.3f);
        // w is half the text width plus a 10 px margin; the rules run from cx ± halfWidth in to cx
        // ± w, leaving the text clear.
        const auto w = f.getStringWidthFloat (text) * 0.5f + 10.0f;
        Style::centredText (g, text, { cx, y }, 13.0f, Style::amber, 0.3f);
        g.setColour (Style::amber.withAlpha (0.45f));
        g.fillRect (Rectangle<float> (cx - halfWidth, y - 0.5f, halfWidth - w, 1.0f));
        g.fillRect (Rectangle<float> (cx + w, y - 0.5f, halfWidth - w, 1.0f));
    }
}

juce::Image PanelArt::background()
{
    const auto W = (float) Layout::panelWidth, H = (float) Layout::panelHeight;
    auto image = Style::newImage (Layout::panelWidth, Layout::panelHeight);
    juce::Graphics g (image);

    // The faceplate: dark anodised aluminium, lit from above.
    g.setGradientFill (juce::ColourGradient (Style::panelTop, 0.0f, 0.0f, Style::panelBottom, 0.0f, H, false));
    g.fillAll();

    // Fine horizontal brushing, a fixed pattern of faint lines.
    for (int y = 0; y < Layout::panelHeight; y += 2)
    {
        // (y x 7919) mod 13 gives a fixed, irregular shade for every second row, so the alpha
        // stays between 0.008 and about 0.019 with no randomness.
        const auto shade = (float) ((y * 7919) % 13) / 13.0f;
        g.setColour (juce::Colours::white.withAlpha (0.008f + 0.012f * shade));
        g.fillRect (0, y, Layout::panelWidth, 1);
    }

    // Header band with the name.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff141517), 0.0f, 0.0f, juce::Colour (0xff1d1f22), 0.0f, 120.0f, false));
    // The header covers y 0 to 120, with an amber rule at 120 to 122 and a dark line at 122 to 124
    // below it.
    g.fillRect (Rectangle<float> (0.0f, 0.0f, W, 120.0f));
    g.setColour (Style::amber.withAlpha (0.8f));
    g.fillRect (Rectangle<float> (0.0f, 120.0f, W, 2.0f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (Rectangle<float> (0.0f, 122.0f, W, 2.0f));

    // Title, model mark, subtitle and side legends at fixed panel coordinates, not taken from
    // Layout.
    Style::centredText (g, "TARROCK", { 530.0f, 58.0f }, 46.0f, Style::legend, 0.22f);
    Style::centredText (g, "V2", { 735.0f, 52.0f }, 24.0f, Style::amber, 0.1f);
    Style::centredText (g, juce::String::fromUTF8 ("TAPE  \xc2\xb7  COMPRESSOR  \xc2\xb7  EQUALISER"), { 550.0f, 96.0f }, 12.0f, Style::legendDim, 0.35f);
    Style::centredText (g, "SORVANE", { 90.0f, 60.0f }, 14.0f, Style::legendDim, 0.4f);
    Style::centredText (g, "CHANNEL STRIP", { 1010.0f, 60.0f }, 11.0f, Style::legendDim, 0.3f);

    // Section headings.
    drawHeading (g, "COMPRESSOR", 210.0f, 150.0f, 185.0f);
    drawHeading (g, "EQUALISER", 890.0f, 150.0f, 185.0f);
    drawHeading (g, "TAPE", 550.0f, 486.0f, 90.0f);

    // Meter well behind the needle meter and the level bars.
    drawWell (g, Layout::gainReductionMeter.toFloat().expanded (4.0f), 9.0f);
    drawWell (g, Layout::levelMeter.toFloat().expanded (4.0f), 9.0f);

    for (const auto& k : Layout::knobs())
        drawKnobScale (g, k);

    // Switch legends.
    Style::centredText (g, "COMP", centreOf (Layout::compButton).translated (0.0f, -36.0f), 13.0f, Style::legend, 0.15f);
    Style::centredText (g, "EQ", centreOf (Layout::eqButton).translated (0.0f, -36.0f), 13.0f, Style::legend, 0.15f);
    Style::centredText (g, "POWER", { centreOf (Layout::powerButton).x, 106.0f + (float) Layout::powerButton.getY() },
                        13.0f, Style::legend, 0.15f);

    // Tape type letters over their lamps.
    const char* types[] { "A", "B", "C", "D" };
    for (int i = 0; i < 4; ++i)
    {
        // The lamp centre is the button's top-left plus (50, 30); the letter goes radius + 10 = 26
        // px above it.
        const auto lamp = Layout::typeButtons[i].toFloat().getPosition() + Layout::typeLampCentre;
        Style::centredText (g, types[i], lamp.translated (0.0f, -Layout::typeLampRadius - 10.0f), 13.0f, Style::legend);
    }

    // Bottom band: presets and oversampling.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121315), 0.0f, 726.0f, juce::Colour (0xff0d0e10), 0.0f, H, false));
    // The bottom band starts at 726, with a 2 px amber rule just above it at 724.
    g.fillRect (Rectangle<float> (0.0f, 726.0f, W, H - 726.0f));
    g.setColour (Style::amber.withAlpha (0.8f));
    g.fillRect (Rectangle<float> (0.0f, 724.0f, W, 2.0f));

    drawWell (g, Layout::presetBox.toFloat().expanded (3.0f, 1.0f), 4.0f);
    Style::centredText (g, "PRESET", { 196.0f, (float) Layout::presetBox.getCentreY() }, 13.0f, Style::legend, 0.2f);

    const auto buttonLegend = [&g] (juce::Rectangle<int> button, const char* text)
    {
        const auto f = Style::font (11.0f, 0.15f);
        const auto w = f.getStringWidthFloat (text);
        // centredText centres on a point, so adding half the text width puts the text's left edge
        // 5 px right of the button.
        Style::centredText (g, text, { (float) button.getRight() + 5.0f + w * 0.5f, (float) button.getY() + 10.5f },
                            11.0f, Style::legend, 0.15f);
    };
    buttonLegend (Layout::saveButton, "SAVE");
    buttonLegend (Layout::deleteButton, "DELETE");

    drawWell (g, Layout::oversamplingBox.toFloat().expanded (3.0f, 2.0f), 4.0f);
    Style::centredText (g, "OVERSAMPLING", { 762.0f, (float) Layout::oversamplingBox.getCentreY() }, 11.0f, Style::legend, 0.15f);

    for (auto c : { Point<float> (16.0f, 16.0f), Point<float> (W - 16.0f, 16.0f),
                    Point<float> (16.0f, H - 16.0f), Point<float> (W - 16.0f, H - 16.0f) })
        drawScrew (g, c, 20.0f + c.x * 0.05f);

    return image;
}

} // namespace artgen
