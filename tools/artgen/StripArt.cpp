#include "tools/artgen/StripArt.h"

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/Layout.h"
#include "processor/NeedleCurve.h"

#include <cmath>

namespace artgen
{

namespace
{
    constexpr int numFrames = 129;

    juce::Image knobFrames (int frameSize, int frames, const std::function<float (int)>& angle)
    {
        auto image = Style::newImage (frameSize, frameSize * frames);
        juce::Graphics g (image);
        const auto half = (float) frameSize * 0.5f;

        // Each frame is drawn clipped to itself, as the meter strips are: the renderer sizes its
        // work for a shape by the clip, which would otherwise be the whole strip.
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (0, f * frameSize, frameSize, frameSize);
            Style::drawKnob (g, { half, (float) (f * frameSize) + half }, Layout::knobRadius (frameSize), angle (f));
        }

        return image;
    }

    // Gain-reduction meter geometry (frame coordinates).
    constexpr float meterW = 250.0f, meterH = 126.0f;
    const juce::Point<float> pivot { 125.0f, 178.0f };
    constexpr float needleSweep = 44.0f;      // degrees either side of vertical
    constexpr float scaleRadius = 128.0f;

    float needleAngleForFrame (float frame)
    {
        return -needleSweep + 2.0f * needleSweep * juce::jlimit (0.0f, 128.0f, frame) / 128.0f;
    }

    // The frame the meter shows for a gain reduction of dB decibels. The processor turns a
    // reduction into the needle's gain with 0.2 dB more reduction than it reports, so with no
    // reduction the needle rests at about 0.979 (frame 126), which is where the "0" mark belongs.
    float frameForReduction (double dB)
    {
        return (float) (129.0 * StripArt::needleFromGain (std::pow (10.0, (-dB + NeedleCurve::offsetDb) / 20.0)));
    }

    void drawMeterFace (juce::Graphics& g, float top)
    {
        const auto area = juce::Rectangle<float> (0.0f, top, meterW, meterH);
        const auto p = pivot.translated (0.0f, top);

        // Bezel.
        g.setColour (juce::Colour (0xff0b0c0d));
        g.fillRoundedRectangle (area, 7.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5d62), 0.0f, top,
                                                 juce::Colour (0xff1c1d20), 0.0f, top + meterH, false));
        g.fillRoundedRectangle (area.reduced (1.0f), 6.0f);

        // Backlit face: warm cream, brightest low in the middle where the lamps sit.
        const auto face = area.reduced (7.0f, 6.0f);
        juce::ColourGradient glow (juce::Colour (0xffddbd7a), p.x, top,
                                   juce::Colour (0xfffff0c6), p.x, top + meterH * 0.8f, false);
        g.setGradientFill (glow);
        g.fillRoundedRectangle (face, 4.0f);

        // Scale arc with the red zone at the heavy-reduction end.
        const auto a0 = needleAngleForFrame (0.0f), a1 = needleAngleForFrame (128.0f);
        juce::Path arc;
        arc.addCentredArc (p.x, p.y, scaleRadius, scaleRadius, 0.0f, Style::radians (a0), Style::radians (a1), true);
        g.setColour (Style::ink);
        g.strokePath (arc, juce::PathStrokeType (1.4f));

        const auto redEnd = needleAngleForFrame (frameForReduction (10.0));
        juce::Path red;
        red.addCentredArc (p.x, p.y, scaleRadius + 3.5f, scaleRadius + 3.5f, 0.0f, Style::radians (a0), Style::radians (redEnd), true);
        g.setColour (juce::Colour (0xffc2261b));
        g.strokePath (red, juce::PathStrokeType (5.0f));

        struct Mark { double dB; const char* text; };
        const Mark marks[] { { 20.0, "20" }, { 15.0, nullptr }, { 10.0, "10" }, { 8.0, nullptr }, { 6.0, "6" },
                             { 5.0, nullptr }, { 4.0, "4" }, { 3.0, "3" }, { 2.0, "2" }, { 1.0, "1" }, { 0.0, "0" } };

        for (const auto& m : marks)
        {
            const auto a = needleAngleForFrame (frameForReduction (m.dB));
            const auto major = m.text != nullptr;
            g.setColour (Style::ink);
            g.drawLine ({ juce::Point<float> (Style::polar (p, scaleRadius, a)),
                          Style::polar (p, scaleRadius + (major ? 10.0f : 6.0f), a) }, major ? 1.8f : 1.2f);

            if (major)
                Style::centredText (g, m.text, Style::polar (p, scaleRadius + 19.0f, a), 13.0f, Style::ink);
        }

        Style::centredText (g, "GAIN REDUCTION", { p.x, top + 68.0f }, 11.0f, Style::ink.withAlpha (0.85f), 0.12f);
        Style::centredText (g, "dB", { p.x, top + 83.0f }, 10.0f, Style::ink.withAlpha (0.7f));
    }

    void drawMeterGlass (juce::Graphics& g, float top)
    {
        const auto face = juce::Rectangle<float> (0.0f, top, meterW, meterH).reduced (7.0f, 6.0f);

        // Shroud hiding the pivot, then the inner shadow and a soft reflection on the glass.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2b2e), 0.0f, top + meterH - 24.0f,
                                                 juce::Colour (0xff111214), 0.0f, top + meterH, false));
        g.fillRect (juce::Rectangle<float> (face.getX(), top + meterH - 22.0f, face.getWidth(), 16.0f));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine (face.getX(), top + meterH - 22.0f, face.getRight(), top + meterH - 22.0f, 1.0f);

        for (int i = 0; i < 4; ++i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.16f - 0.035f * (float) i));
            g.drawRoundedRectangle (face.reduced ((float) i + 0.5f), 4.0f, 1.0f);
        }

        juce::Path sheen;
        sheen.startNewSubPath (face.getX(), face.getY());
        sheen.lineTo (face.getRight(), face.getY());
        sheen.lineTo (face.getRight(), face.getY() + 18.0f);
        sheen.quadraticTo (face.getCentreX(), face.getY() + 40.0f, face.getX(), face.getY() + 30.0f);
        sheen.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), 0.0f, face.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, face.getY() + 36.0f, false));
        g.fillPath (sheen);
    }
}

double StripArt::needleFromGain (double g)
{
    return NeedleCurve::polynomial (g);
}

juce::Image StripArt::knobStrip (int frameSize)
{
    return knobFrames (frameSize, numFrames, [] (int f) { return Layout::knobAngle ((float) f); });
}

juce::Image StripArt::selectorStrip (int frameSize, int positions)
{
    return knobFrames (frameSize, positions, [positions] (int f) { return Layout::selectorAngle (positions, f); });
}

juce::Image StripArt::gainReductionStrip()
{
    auto image = Style::newImage ((int) meterW, (int) meterH * numFrames);
    juce::Graphics g (image);

    for (int f = 0; f < numFrames; ++f)
    {
        const auto top = (float) f * meterH;
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, (int) top, (int) meterW, (int) meterH);
        drawMeterFace (g, top);

        const auto p = pivot.translated (0.0f, top);
        const auto a = needleAngleForFrame ((float) f);
        const auto tip = Style::polar (p, scaleRadius + 8.0f, a);
        const auto base = Style::polar (p, 60.0f, a);

        // Needle shadow on the face, then the needle: black with a red tip.
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawLine ({ base.translated (3.0f, 3.0f), tip.translated (3.0f, 3.0f) }, 2.0f);
        g.setColour (Style::ink);
        g.drawLine ({ base, tip }, 2.0f);

        drawMeterGlass (g, top);
    }

    return image;
}

juce::Image StripArt::levelStrip (bool left)
{
    constexpr int w = 55, h = 110;
    // Segment thresholds in dB, top to bottom.
    const float segmentDb[] { 0.0f, -1.0f, -2.0f, -3.0f, -4.0f, -6.0f, -8.0f, -10.0f, -12.0f, -15.0f,
                              -18.0f, -21.0f, -24.0f, -30.0f, -36.0f, -42.0f, -48.0f, -54.0f };
    constexpr int numSegments = (int) std::size (segmentDb);
    constexpr float segTop = 9.0f, segH = 3.6f, segGap = 1.4f;
    const float barX = left ? 27.0f : 7.0f, barW = 21.0f;

    auto image = Style::newImage (w, h * numFrames);
    juce::Graphics g (image);

    for (int f = 0; f < numFrames; ++f)
    {
        const auto top = (float) (f * h);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, f * h, w, h);

        // The two bars share one recessed window: the left strip draws its left half, the right
        // strip its right half.
        const auto window = juce::Rectangle<float> (left ? 0.0f : -55.0f, top, 110.0f, (float) h);
        g.setColour (juce::Colour (0xff0b0c0d));
        g.fillRoundedRectangle (window, 7.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101113), 0.0f, top,
                                                 juce::Colour (0xff1d1f22), 0.0f, top + (float) h, false));
        g.fillRoundedRectangle (window.reduced (2.0f), 5.5f);

        // A film strip shows frame roundToInt (129 x level): frame f stands for the level f / 129,
        // and the last frame for every level from 127.5 / 129 up, full scale included.
        const auto level = f == numFrames - 1 ? 1.0f : (float) f / 129.0f;

        for (int s = 0; s < numSegments; ++s)
        {
            const auto y = top + segTop + (float) s * (segH + segGap);
            const auto seg = juce::Rectangle<float> (barX, y, barW, segH);
            const auto lit = level >= std::pow (10.0f, segmentDb[s] / 20.0f);
            const auto colour = segmentDb[s] > -2.5f ? Style::ledRed
                              : (segmentDb[s] > -9.0f ? Style::amber : Style::ledGreen);

            if (lit)
            {
                g.setColour (colour.withAlpha (0.22f));
                g.fillRoundedRectangle (seg.expanded (2.0f, 1.5f), 2.0f);
                g.setColour (colour);
                g.fillRoundedRectangle (seg, 1.0f);
                g.setColour (juce::Colours::white.withAlpha (0.35f));
                g.fillRect (seg.withHeight (1.0f).reduced (2.0f, 0.0f));
            }
            else
            {
                g.setColour (colour.interpolatedWith (juce::Colour (0xff0d0e0f), 0.82f));
                g.fillRoundedRectangle (seg, 1.0f);
            }
        }

        // Scale beside the bar: on the outer side of each strip.
        const float labelX = left ? 13.0f : 42.0f;
        struct Mark { int segment; const char* text; };
        for (const auto& m : { Mark { 0, "0" }, Mark { 3, "3" }, Mark { 5, "6" }, Mark { 8, "12" },
                               Mark { 12, "24" }, Mark { 16, "48" } })
        {
            const auto y = top + segTop + (float) m.segment * (segH + segGap) + segH * 0.5f;
            Style::centredText (g, m.text, { labelX, y }, 9.5f, Style::legendDim);
        }

        Style::centredText (g, left ? "L" : "R", { barX + barW * 0.5f, top + (float) h - 7.0f }, 10.0f, Style::legend);
    }

    return image;
}

} // namespace artgen
