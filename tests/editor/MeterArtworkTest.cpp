#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>

/*  What the embedded meter pictures show for the values the processor publishes. A film strip
    shows frame roundToInt (129 x value), clamped to 0..128, so these checks read that frame of
    the shipped picture and look at what a user would see in it.
*/
namespace
{
    constexpr int numFrames = 129;

    juce::Image loadPicture (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    /** The frame that a film strip of 129 frames shows for a value. */
    int frameFor (float value)
    {
        return juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * value));
    }

    float brightness (juce::Colour c)
    {
        return (float) juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
    }

    //==========================================================================
    // The level bars: 18 LED segments from 0 dB at the top down to -54 dB, 3.6 pixels high every
    // 5 pixels from row 9 of a 55 x 110 frame; the left picture's bar is at x 27..48, the right's
    // at x 7..28.
    constexpr int numSegments = 18;

    bool segmentLit (const juce::Image& strip, int frame, int segment, int barX)
    {
        const auto top = frame * 110 + 9 + segment * 5;
        auto brightest = 0.0f;

        for (int y = top; y < top + 3; ++y)
            for (int x = barX + 3; x < barX + 18; ++x)
                brightest = juce::jmax (brightest, brightness (strip.getPixelAt (x, y)));

        return brightest > 180.0f;
    }

    int litSegments (const juce::Image& strip, int frame, int barX)
    {
        int lit = 0;

        for (int s = 0; s < numSegments; ++s)
            lit += segmentLit (strip, frame, s, barX) ? 1 : 0;

        return lit;
    }

    //==========================================================================
    // The gain-reduction meter: a 250 x 126 frame whose needle turns about a pivot at (125, 178),
    // below the frame; the scale's ticks lie between radius 128 and 138, the needle reaches 136.

    /** The mean direction, in degrees clockwise from straight up, of the dark pixels of a frame
        within a ring around the pivot and a window of directions.
    */
    float darkDirection (const juce::Image& strip, int frame, float radius, float fromDegrees, float toDegrees)
    {
        const auto pivotX = 125.0, pivotY = 178.0;
        double sum = 0.0, weights = 0.0;

        for (int y = 0; y < 126; ++y)
            for (int x = 0; x < 250; ++x)
            {
                const auto dx = (double) x + 0.5 - pivotX, dy = pivotY - ((double) y + 0.5);
                const auto r = std::hypot (dx, dy);
                const auto a = std::atan2 (dx, dy) * 180.0 / juce::MathConstants<double>::pi;

                if (std::abs (r - radius) > 3.0 || a < fromDegrees || a > toDegrees)
                    continue;

                const auto darkness = juce::jmax (0.0f, 140.0f - brightness (strip.getPixelAt (x, frame * 126 + y)));
                sum += a * darkness;
                weights += darkness;
            }

        EXPECT_GT (weights, 0.0) << "nothing dark in the window";
        return weights > 0.0 ? (float) (sum / weights) : 0.0f;
    }
}

TEST (MeterArtwork, LevelBarsRunFromSilentToFullScale)
{
    struct Bar { const char* name; const char* data; int size; int barX; };

    for (const auto& bar : { Bar { "left", BinaryData::meterStripA_png, BinaryData::meterStripA_pngSize, 27 },
                             Bar { "right", BinaryData::meterStripB_png, BinaryData::meterStripB_pngSize, 7 } })
    {
        SCOPED_TRACE (bar.name);
        const auto strip = loadPicture (bar.data, bar.size);
        ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (55, 110 * numFrames));

        EXPECT_EQ (litSegments (strip, frameFor (0.0f), bar.barX), 0) << "silence";
        EXPECT_EQ (litSegments (strip, frameFor (1.0f), bar.barX), numSegments) << "full scale lights the 0 dB LED";
        EXPECT_EQ (litSegments (strip, frameFor (2.0f), bar.barX), numSegments) << "over full scale";

        // Half scale (-6.02 dB) lights the segments from -8 dB down, not the 0 to -6 dB ones.
        EXPECT_EQ (litSegments (strip, frameFor (0.5f), bar.barX), numSegments - 6);

        for (int f = 1; f < numFrames; ++f)
            EXPECT_GE (litSegments (strip, f, bar.barX), litSegments (strip, f - 1, bar.barX)) << "frame " << f;
    }
}

TEST (MeterArtwork, GainReductionNeedleReadsTheScale)
{
    const auto strip = loadPicture (BinaryData::meterStrip250_png, BinaryData::meterStrip250_pngSize);
    ASSERT_EQ (strip.getBounds(), juce::Rectangle<int> (250, 126 * numFrames));

    // The needle values the processor publishes with no reduction (at rest) and with 6 dB of
    // reduction, and the window of directions that holds the matching scale mark and no other.
    struct Case { const char* mark; float needle; float fromDegrees, toDegrees; };

    for (const auto& c : { Case { "0 dB", 0.97936738f, 37.0f, 47.0f }, Case { "6 dB", 0.38360021f, -14.0f, -6.0f } })
    {
        SCOPED_TRACE (c.mark);

        // The mark is read in frame 0, where the needle lies at the far left end of the scale.
        const auto mark = darkDirection (strip, 0, 133.0f, c.fromDegrees, c.toDegrees);
        const auto needle = darkDirection (strip, frameFor (c.needle), 123.0f, c.fromDegrees, c.toDegrees);
        EXPECT_NEAR (needle, mark, 0.75f);
    }
}
