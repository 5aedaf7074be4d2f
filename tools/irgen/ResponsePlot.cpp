/*
 * Measures and plots the magnitude responses of the quantised impulse responses. getMagnitudeDb
 * scales a channel's integer samples by its bit depth, zero-pads them into a power-of-two grid,
 * transforms them with the shared fft and reads the power at the requested frequencies by
 * interpolating between bins; getGainAt1kHzDb is that reading at 1 kHz. drawResponsePlot draws one
 * log-frequency panel per tape speed, traces each channel relative to its own 1 kHz gain and adds
 * a legend per tape type.
 */
#include "ResponsePlot.h"

#include <algorithm>
#include <cmath>

namespace irgen
{

namespace
{
    // The plotted ranges; xFor and yFor map into them.
    constexpr double minHz = 10.0, maxHz = 24000.0;
    constexpr double minDb = -30.0, maxDb = 6.0;

    // One colour for each tape type 0 to 4, picked by type % 5.
    const juce::Colour typeColours[] { juce::Colour (0xff1f77b4), juce::Colour (0xffd62728),
                                       juce::Colour (0xff2ca02c), juce::Colour (0xffff7f0e),
                                       juce::Colour (0xff9467bd) };

    float xFor (juce::Rectangle<float> area, double hz)
    {
        // Log-frequency position from 0 at 10 Hz to 1 at 24 kHz; 1 kHz gives ln 100 / ln 2400,
        // about 0.59 of the width.
        const auto t = std::log (hz / minHz) / std::log (maxHz / minHz);
        return area.getX() + (float) t * area.getWidth();
    }

    float yFor (juce::Rectangle<float> area, double db)
    {
        // Clamped to 5 dB beyond either end, so a very low level still gives a finite point just
        // outside the panel, where the clip region hides it; -100 dB plots as -35 dB.
        const auto t = (std::clamp (db, minDb - 5.0, maxDb + 5.0) - minDb) / (maxDb - minDb);
        return area.getBottom() - (float) t * area.getHeight();
    }

    juce::String hzLabel (double hz)
    {
        // Frequencies from 1000 Hz up are printed in kHz with a "k" suffix; lower ones as whole
        // numbers.
        return hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String ((int) hz);
    }

    void drawGrid (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
    {
        g.setColour (juce::Colours::white);
        g.fillRect (area);

        g.setFont (15.0f);

        for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            const auto x = xFor (area, hz);
            g.setColour (juce::Colour (0xffdddddd));
            g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
            g.setColour (juce::Colours::black);
            g.drawText (hzLabel (hz), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 4.0f, 60.0f, 18.0f),
                        juce::Justification::centred);
        }

        // A line every 6 dB from -30 to +6 dB, the 0 dB line darker than the rest.
        for (double db = minDb; db <= maxDb; db += 6.0)
        {
            const auto y = yFor (area, db);
            g.setColour (db == 0.0 ? juce::Colour (0xff999999) : juce::Colour (0xffdddddd));
            g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
            g.setColour (juce::Colours::black);
            g.drawText (juce::String ((int) db), juce::Rectangle<float> (area.getX() - 44.0f, y - 9.0f, 38.0f, 18.0f),
                        juce::Justification::centredRight);
        }

        g.setColour (juce::Colours::black);
        g.drawRect (area, 1.0f);
        g.setFont (17.0f);
        g.drawText (title, area.withHeight (24.0f).translated (0.0f, -28.0f), juce::Justification::centred);
        g.setFont (14.0f);
        g.drawText ("Hz", juce::Rectangle<float> (area.getRight() - 30.0f, area.getBottom() + 22.0f, 30.0f, 18.0f),
                    juce::Justification::centredRight);
        g.drawText ("dB", juce::Rectangle<float> (area.getX() - 44.0f, area.getY() - 26.0f, 38.0f, 18.0f),
                    juce::Justification::centredRight);
    }
}

std::vector<double> getMagnitudeDb (const std::vector<int32_t>& samples, int bitsPerSample,
                                    double sampleRate, const std::vector<double>& frequencies)
{
    // At least 131072 points and at least twice the response, so the response never wraps; at 96
    // kHz a bin is about 0.73 Hz wide.
    size_t size = 1 << 17;

    while (size < 2 * samples.size())
        size <<= 1;

    // 8388608 for 24-bit samples, so the samples map into [-1, 1) and 0 dB means unity gain.
    const auto fullScale = (double) (int64_t { 1 } << (bitsPerSample - 1));
    std::vector<double> re (size, 0.0), im (size, 0.0);

    for (size_t n = 0; n < samples.size(); ++n)
        re[n] = samples[n] / fullScale;

    fft (re, im, false);

    std::vector<double> result;

    for (auto hz : frequencies)
    {
        // Linear interpolation of the power between the two nearest bins.
        const auto position = std::min (hz / sampleRate * (double) size, (double) (size / 2 - 1));
        const auto bin = (size_t) position;
        const auto frac = position - (double) bin;
        const auto power = (1.0 - frac) * (re[bin] * re[bin] + im[bin] * im[bin])
                         + frac * (re[bin + 1] * re[bin + 1] + im[bin + 1] * im[bin + 1]);
        // The power floor of 1e-30 (-300 dB) keeps the logarithm of a zero bin finite.
        result.push_back (10.0 * std::log10 (std::max (power, 1.0e-30)));
    }

    return result;
}

double getGainAt1kHzDb (const std::vector<int32_t>& samples, int bitsPerSample, double sampleRate)
{
    return getMagnitudeDb (samples, bitsPerSample, sampleRate, { 1000.0 }).front();
}

juce::Image drawResponsePlot (const std::vector<ImpulseResponseFormat>& formats,
                              const std::vector<std::vector<std::vector<int32_t>>>& responses)
{
    constexpr int width = 1600, height = 720;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colours::black);
    g.setFont (20.0f);
    g.drawText ("Tape impulse responses: magnitude, 0 dB = each file's gain at 1 kHz (see legend; solid: left or only channel, dashed: right)",
                juce::Rectangle<int> (0, 8, width, 28), juce::Justification::centred);

    // Left panel for speed 0, right panel for speed 1, each 700 by 520 pixels.
    const juce::Rectangle<float> panels[] { { 70.0f, 90.0f, 700.0f, 520.0f }, { 860.0f, 90.0f, 700.0f, 520.0f } };
    drawGrid (g, panels[0], "Speed 0 (7.5 ips)");
    drawGrid (g, panels[1], "Speed 1 (15 ips)");

    std::vector<double> frequencies;

    // 601 frequencies spaced evenly in log frequency from 10 Hz to 24 kHz.
    for (int i = 0; i <= 600; ++i)
        frequencies.push_back (minHz * std::pow (maxHz / minHz, i / 600.0));

    for (size_t r = 0; r < formats.size(); ++r)
    {
        const auto& format = formats[r];
        const auto area = panels[format.speed == 0 ? 0 : 1];
        const auto colour = typeColours[format.type % 5];

        // Channels are drawn from the highest down, so the solid channel 0 lies on top of the
        // dashed right channel.
        for (int c = format.channels - 1; c >= 0; --c)
        {
            // The shape only: each file's own gain at 1 kHz, which makes up for the rest of its
            // tape model, is taken out and given in the legend.
            const auto& samples = responses[r][(size_t) c];
            const auto db = getMagnitudeDb (samples, format.bitsPerSample, format.sampleRate, frequencies);
            const auto referenceDb = getGainAt1kHzDb (samples, format.bitsPerSample, format.sampleRate);
            juce::Path path;

            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                // Each curve stops at its file's Nyquist frequency: 44.1 kHz files end at 22.05
                // kHz, while 96 kHz files run to the panel's 24 kHz edge.
                if (frequencies[i] > 0.5 * format.sampleRate)
                    break;

                const juce::Point<float> p (xFor (area, frequencies[i]), yFor (area, db[i] - referenceDb));

                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            // The saved state confines the clip region and colour to this one curve, and the clip
            // keeps curves pushed past the panel by yFor off the labels.
            g.saveState();
            g.reduceClipRegion (area.toNearestInt());
            g.setColour (colour);

            if (c == 0)
            {
                g.strokePath (path, juce::PathStrokeType (2.2f));
            }
            else
            {
                juce::Path dashed;
                const float dashes[] { 7.0f, 5.0f };
                // Dashes of 7 pixels with gaps of 5.
                juce::PathStrokeType (1.6f).createDashedStroke (dashed, path, dashes, 2);
                g.fillPath (dashed);
            }

            g.restoreState();
        }
    }

    // Legend: one entry per tape type, with each response's rate, length and gain at 1 kHz.
    g.setFont (15.0f);

    for (int type = 0; type < 5; ++type)
    {
        // Three entries per row, 500 pixels apart: types 0 to 2 on the row at y = 650, types 3 and
        // 4 on the row at y = 676.
        const auto x = 70 + (type % 3) * 500;
        const auto y = 650 + (type / 3) * 26;
        g.setColour (typeColours[type]);
        g.fillRect (x, y + 7, 28, 4);
        g.setColour (juce::Colours::black);

        juce::StringArray files;

        for (size_t r = 0; r < formats.size(); ++r)
        {
            const auto& format = formats[r];

            if (format.type == type)
            {
                // The legend's gain is read from channel 0 alone.
                const auto gainDb = getGainAt1kHzDb (responses[r][0], format.bitsPerSample, format.sampleRate);
                // Each file reads as rate in kHz, frames and gain, e.g. 44100 Hz, 5836 frames and
                // 3.2 dB give "44.1k/5836 +3.2 dB"; a negative gain carries its own minus sign.
                files.add (juce::String (format.sampleRate / 1000.0, 1) + "k/" + juce::String (format.frames)
                           + (gainDb >= 0.0 ? " +" : " ") + juce::String (gainDb, 1) + " dB");
            }
        }

        const auto text = "Type " + juce::String (type) + " (" + files.joinIntoString (", ") + ")";

        g.drawText (text, juce::Rectangle<int> (x + 34, y, 460, 18), juce::Justification::centredLeft);
    }

    return image;
}

} // namespace irgen
