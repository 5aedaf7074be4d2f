/*
 * Builds one review picture from the rendered pictures, looked up by resource file name.
 * composePanel draws the background and then every control at its base rectangle from Layout,
 * using fixed default frames, so it looks like the editor at 1100 x 790. render places that panel
 * at the top of a dark sheet. Below it come rows of sample frames from each film strip, every
 * button picture whole, and the panel again at half size. The sheet is then trimmed to the height
 * actually used.
 */
#include "tools/artgen/ContactSheet.h"

#include "tools/artgen/ArtStyle.h"
#include "tools/artgen/Layout.h"

namespace artgen
{

namespace
{
    using juce::Rectangle;

    // Film strips stack their frames vertically, so frame n starts at source y n x frameH; frame
    // 64 of the 100 px knob strip is read from y 6400.
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frameW, int frameH, int frame, int x, int y)
    {
        g.drawImage (strip, x, y, frameW, frameH, 0, frame * frameH, frameW, frameH);
    }

    // The panel with every control at its base rectangle, as the editor shows it at 1100 x 790.
    juce::Image composePanel (const std::map<juce::String, juce::Image>& p)
    {
        auto panel = Style::newImage (Layout::panelWidth, Layout::panelHeight);
        juce::Graphics g (panel);
        // The background goes down first so every control frame paints over it; p.at throws
        // std::out_of_range if a picture name is absent from the map.
        g.drawImageAt (p.at ("background.png"), 0, 0);

        // Default values: drive, threshold, low cut, ratio, attack and release at their minimum,
        // the EQ gains at 0 dB (frame 64), dry/wet at 100 % (frame 128), output at -10 dB (frame 64).
        const int frames[] { 0, 0, 0, 64, 64, 64, 128, 64, 0, 0, 0 };
        // frames holds one entry per knob in Layout::knobs() order, and i walks it in step with
        // the loop, so reordering either list means reordering the other.
        int i = 0;

        for (const auto& k : Layout::knobs())
        {
            // Detents decide first, then frame size: RATIO (5 detents) takes selector5Strip,
            // ATTACK (6) takes selector6Strip, THRESHOLD (continuous, 167) takes knobStrip167.
            const auto* name = k.detents == 5 ? "selector5Strip.png"
                             : k.detents == 6 ? "selector6Strip.png"
                             : k.frameSize == 100 ? "knobStrip100.png" : "knobStrip167.png";
            drawFrame (g, p.at (name), k.frameSize, k.frameSize, frames[i++], k.bounds.getX(), k.bounds.getY());
        }

        const auto& gr = Layout::gainReductionMeter;
        // Each frame of the gain-reduction strip is 250 x 126; the two level strips are 55 wide,
        // so B sits 55 px right of A and together they fill the level meter rectangle.
        drawFrame (g, p.at ("meterStrip250.png"), 250, 126, 118, gr.getX(), gr.getY());
        drawFrame (g, p.at ("meterStripA.png"), 55, 110, 96, Layout::levelMeter.getX(), Layout::levelMeter.getY());
        drawFrame (g, p.at ("meterStripB.png"), 55, 110, 90, Layout::levelMeter.getX() + 55, Layout::levelMeter.getY());

        // Button pictures hold two states stacked vertically, each half the image height; second
        // picks the lower one. For the 100 x 156 radio picture h2 is 78, so second reads source y
        // 78. scaledToHalf squeezes the state into the top half of bounds; otherwise it is drawn
        // at 1:1 from the top-left of bounds.
        auto button = [&g] (const juce::Image& image, Rectangle<int> bounds, bool second, bool scaledToHalf)
        {
            const auto h2 = image.getHeight() / 2;
            const auto dest = scaledToHalf ? bounds.withHeight (bounds.getHeight() / 2)
                                           : bounds.withSize (image.getWidth(), h2);
            g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(),
                         0, second ? h2 : 0, image.getWidth(), h2);
        };

        button (p.at ("savePresetButton.png"), Layout::saveButton, false, true);
        button (p.at ("deletePresetButton.png"), Layout::deleteButton, false, true);
        button (p.at ("previousPresetButton.png"), Layout::previousButton, false, true);
        button (p.at ("nextPresetButton.png"), Layout::nextButton, false, true);
        // The toggles are shown in their second state.
        button (p.at ("toggle49.png"), Layout::eqButton, true, false);
        button (p.at ("toggle96.png"), Layout::powerButton, true, false);
        button (p.at ("toggle49.png"), Layout::compButton, true, false);

        // Only the first type button shows its second state, the other three their first.
        for (int t = 0; t < 4; ++t)
            button (p.at ("radioButton100.png"), Layout::typeButtons[t], t == 0, false);

        // The texts the two combo boxes show, in the menu typeface.
        g.setColour (juce::Colours::antiquewhite);
        g.setFont (Style::font (14.0f));
        g.drawText ("Default", Layout::presetBox.reduced (6, 0), juce::Justification::centredLeft, false);
        g.drawText ("off", Layout::oversamplingBox.reduced (6, 0), juce::Justification::centredLeft, false);
        return panel;
    }

    void caption (juce::Graphics& g, const juce::String& text, int x, int y)
    {
        g.setColour (Style::legend);
        g.setFont (Style::font (13.0f, 0.05f));
        g.drawText (text, x, y, 600, 18, juce::Justification::centredLeft, false);
    }
}

juce::Image ContactSheet::render (const std::map<juce::String, juce::Image>& p)
{
    constexpr int width = 1140;
    constexpr int panelW = 1100;
    constexpr int panelH = 790;
    // 2100 is only a generous height; the sheet is clipped to what the rows use before it is
    // returned.
    auto sheet = Style::newImage (width, 2100);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101112));

    caption (g, "Panel at 1100 x 790, every control at its base rectangle (default settings, meters showing signal)", 20, 8);
    const auto panel = composePanel (p);
    g.drawImageAt (panel, 20, 30);

    // The strip rows start 20 px under the panel: 30 + 790 + 20 = 840.
    int y = 30 + panelH + 20;
    caption (g, "knobStrip100: frames 0, 32, 64, 96, 128        selector5Strip: frames 0-4", 20, y);
    y += 22;
    int x = 20;
    for (int f : { 0, 32, 64, 96, 128 })
    {
        drawFrame (g, p.at ("knobStrip100.png"), 100, 100, f, x, y);
        x += 100;
    }
    // A 20 px gap separates the two groups; the five knob frames end at x 520, so the selectors
    // run from 540 to 1040.
    x += 20;
    for (int f = 0; f < 5; ++f)
    {
        drawFrame (g, p.at ("selector5Strip.png"), 100, 100, f, x, y);
        x += 100;
    }

    y += 110;
    caption (g, "knobStrip167: frames 0, 64, 128        selector6Strip: frames 0-5 (half size)", 20, y);
    y += 22;
    x = 20;
    for (int f : { 0, 64, 128 })
    {
        drawFrame (g, p.at ("knobStrip167.png"), 167, 167, f, x, y);
        x += 167;
    }
    x += 20;
    for (int f = 0; f < 6; ++f)
    {
        // Each 167 px selector frame is scaled to 84 x 84 at an 88 px pitch, shifted down 40 px to
        // sit roughly mid-row beside the 167 px knobs.
        g.drawImage (p.at ("selector6Strip.png"), x, y + 40, 84, 84, 0, f * 167, 167, 167);
        x += 88;
    }

    y += 177;
    caption (g, "meterStrip250: frames 0, 64, 110, 128        meterStripA + meterStripB: frames 0, 40, 80, 110, 128", 20, y);
    y += 22;
    x = 20;
    for (int f : { 0, 64, 110, 128 })
    {
        drawFrame (g, p.at ("meterStrip250.png"), 250, 126, f, x, y);
        // The pitch is 256 for 250 px frames, leaving 6 px between meters.
        x += 256;
    }

    y += 136;
    x = 20;
    for (int f : { 0, 40, 80, 110, 128 })
    {
        drawFrame (g, p.at ("meterStripA.png"), 55, 110, f, x, y);
        drawFrame (g, p.at ("meterStripB.png"), 55, 110, f, x + 55, y);
        // Each A + B pair is 110 wide at a 120 pitch, so after five pairs x is 620 and the buttons
        // start at 640.
        x += 120;
    }

    // Every button picture whole: both states, at 1:1.
    x += 20;
    for (const auto* name : { "savePresetButton.png", "deletePresetButton.png", "previousPresetButton.png",
                              "nextPresetButton.png", "toggle49.png", "toggle96.png", "radioButton100.png" })
    {
        const auto& image = p.at (name);
        // Drawn 20 px above the row so the taller button pictures fit beside the level pairs.
        g.drawImageAt (image, x, y - 20);
        x += image.getWidth() + 8;
    }

    // The smallest window the editor allows: the panel at half size.
    y += 180;
    caption (g, "Panel at 0.5x (550 x 395), the smallest window size", 20, y);
    y += 22;
    // Higher-quality resampling, because the 1100 x 790 panel is scaled down by half.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (panel, 20, y, 550, 395, 0, 0, panelW, panelH);

    // By here y is 1531, so the sheet is trimmed to 1936 px: the 395 px panel plus a 10 px margin.
    return sheet.getClippedImage ({ 0, 0, width, y + 405 });
}

} // namespace artgen
