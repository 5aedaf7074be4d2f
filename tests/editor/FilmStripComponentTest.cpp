/*
 * Tests a component that shows one frame of a vertically stacked film strip, chosen from an atomic
 * value it watches, and a meter that places two such bars side by side. Each test gives the strip
 * a synthetic picture, sets the value, renders, and compares canvas pixels with the picture rows
 * the chosen frame should come from. The frame height is the picture height divided by numFrames.
 * The frame index is the value times numFrames, rounded and clamped to the last frame.
 */
#include "editor/FilmStripComponent.h"
#include "editor/MeterComponent.h"

#include "StripImages.h"

#include <gtest/gtest.h>

using namespace tarrock::test;

namespace
{
    /** A level bar's geometry: 129 frames of 55 x 110 in a 14190-pixel strip. */
    constexpr int barWidth = 55, barHeight = 110, barFrames = 129;
}

TEST (FilmStripComponent, ValueSelectsTheRoundedAndClampedFrame)
{
    struct Case { float value; int topRow; };

    // Each top row is the frame index times 110: 0.0039 x 129 = 0.503 rounds to frame 1 (row 110),
    // 65.5 rounds to the even 66 (row 7260), and 1.0 x 129 = 129 clamps to frame 128 (row 14080).
    const Case cases[] = {
        { 0.0f, 0 },
        { -0.3f, 0 },
        { -1.0e9f, 0 },
        { 0.0038f, 0 },        // 0.49 frames
        { 0.0039f, 110 },      // 0.503 frames
        { 0.5f, 7040 },        // 64.5 frames, halves go to the even neighbour
        { 65.5f / 129.0f, 66 * 110 },
        { 1.0f, 14080 },
        { 2.0f, 14080 },
    };

    // The component reads this atomic itself, so assigning to it inside the loop changes what the
    // next render shows.
    std::atomic<float> value { 0.0f };
    FilmStripComponent strip (value, 1.0f);
    strip.filmStrip = makeRowCodedStrip (barWidth, barHeight * barFrames);
    strip.numFrames = barFrames;
    strip.setBounds (0, 0, barWidth, barHeight);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        value = c.value;
        const auto canvas = renderComponent (strip);
        // The top-left pixel's coded row names the picture row drawn at the top, and the mismatch
        // count then checks the whole 55 x 110 bounds against the picture from that row.
        EXPECT_EQ (sourceRow (canvas.getPixelAt (0, 0)), c.topRow);
        EXPECT_EQ (countMismatches (canvas, strip.getLocalBounds(), strip.filmStrip, 0, c.topRow), 0);
    }
}

TEST (FilmStripComponent, RowsBeyondTheLastWholeFrameAreNeverShown)
{
    // 14199 rows for 129 frames: frames stay 110 high and the last 9 rows are never used.
    std::atomic<float> value { 1.0f };
    FilmStripComponent strip (value, 1.0f);
    strip.filmStrip = makeRowCodedStrip (barWidth, barHeight * barFrames + 9);
    strip.numFrames = barFrames;
    strip.setBounds (0, 0, barWidth, barHeight);

    const auto canvas = renderComponent (strip);
    // Value 1.0 clamps to frame 128, which starts at 128 x 110 = 14080, because 14199 / 129 in
    // integers keeps each frame 110 rows high.
    EXPECT_EQ (countMismatches (canvas, strip.getLocalBounds(), strip.filmStrip, 0, 128 * barHeight), 0);
}

TEST (FilmStripComponent, NothingIsDrawnWithoutFramesOrPicture)
{
    std::atomic<float> value { 0.5f };
    FilmStripComponent strip (value, 1.0f);
    strip.setBounds (0, 0, barWidth, barHeight);

    // No area is given, so any drawn pixel counts against each of the three setups.
    EXPECT_EQ (countDrawnOutside (renderComponent (strip)), 0) << "freshly constructed";

    strip.filmStrip = makeRowCodedStrip (barWidth, barHeight * barFrames);
    EXPECT_EQ (countDrawnOutside (renderComponent (strip)), 0) << "picture but numFrames 0";

    strip.filmStrip = juce::Image();
    strip.numFrames = barFrames;
    EXPECT_EQ (countDrawnOutside (renderComponent (strip)), 0) << "frames but no picture";
}

TEST (FilmStripComponent, FrameIsStretchedToTheBoundsAndDrawnAtItsOpacity)
{
    // Frame i is flat with red equal to i, so the red read back names the frame shown; value 0.5
    // selects frame 64.
    const auto colourOf = [] (int frame) { return juce::Colour ((juce::uint8) frame, 40, 200); };

    std::atomic<float> value { 0.5f };
    FilmStripComponent strip (value, 1.0f);
    strip.filmStrip = makeFlatFrameStrip (barWidth, barHeight, barFrames, colourOf);
    strip.numFrames = barFrames;

    for (const auto bounds : { juce::Rectangle<int> (110, 55), juce::Rectangle<int> (30, 300) })
    {
        strip.setBounds (bounds);
        // The one-pixel border is left out, so only interior pixels of the stretched frame must be
        // exactly the flat colour.
        EXPECT_EQ (countNotColour (renderComponent (strip), bounds.reduced (1), colourOf (64)), 0)
            << bounds.toString();
    }

    strip.opacity = 0.5f;
    strip.setBounds (0, 0, barWidth, barHeight);
    const auto pixel = renderComponent (strip).getPixelAt (barWidth / 2, barHeight / 2);
    // Half opacity gives an alpha near 128 of 255, while red still names frame 64.
    EXPECT_NEAR (pixel.getAlpha(), 128, 1);
    EXPECT_EQ (pixel.getRed(), 64);
}

TEST (MeterComponent, BarsSitSideBySideWhateverTheMetersSize)
{
    GuipluginAudioProcessor::Level left, right;
    MeterComponent meter (left, right);

    // However the meter is sized, each bar keeps a 55 x 110 box at the meter's origin.
    for (const auto bounds : { juce::Rectangle<int> (110, 110), juce::Rectangle<int> (7, 3, 400, 20) })
    {
        meter.setBounds (bounds);
        EXPECT_EQ (meter.leftStrip.getBounds(), juce::Rectangle<int> (0, 0, 55, 110));
        EXPECT_EQ (meter.rightStrip.getBounds(), juce::Rectangle<int> (55, 0, 55, 110));
    }

    // The bars hold each Level's value by address, so values stored by the processor reach them
    // without copying.
    EXPECT_EQ (&meter.leftStrip.value, &left.value);
    EXPECT_EQ (&meter.rightStrip.value, &right.value);
    EXPECT_EQ (meter.leftStrip.opacity, 1.0f);
    EXPECT_EQ (meter.rightStrip.opacity, 1.0f);
    EXPECT_TRUE (meter.leftStrip.isTimerRunning());
    EXPECT_TRUE (meter.rightStrip.isTimerRunning());
    EXPECT_TRUE (meter.leftStrip.isVisible() && meter.leftStrip.getParentComponent() == &meter);
    EXPECT_TRUE (meter.rightStrip.isVisible() && meter.rightStrip.getParentComponent() == &meter);
}

TEST (MeterComponent, EachBarFollowsOnlyItsOwnLevel)
{
    GuipluginAudioProcessor::Level left, right;
    MeterComponent meter (left, right);
    meter.setBounds (0, 0, 110, 110);

    // Tag the right picture's columns so that the two pictures can be told apart.
    meter.leftStrip.filmStrip = makeRowCodedStrip (barWidth, barHeight * barFrames);
    meter.rightStrip.filmStrip = makeRowCodedStrip (barWidth, barHeight * barFrames, 100);

    const juce::Rectangle<int> leftBar (0, 0, 55, 110), rightBar (55, 0, 55, 110);

    struct Step { float left, right; int leftTop, rightTop; };

    // Each step checks both bars, so a bar following the wrong level fails; 3.0 clamps to row
    // 14080 just as 1.0 does.
    const Step steps[] = {
        { 0.0f, 0.0f, 0, 0 },
        { 0.5f, 0.0f, 7040, 0 },
        { 0.5f, 1.0f, 7040, 14080 },
        { 0.0f, 3.0f, 0, 14080 },
    };

    for (const auto& s : steps)
    {
        left.value = s.left;
        right.value = s.right;
        const auto canvas = renderComponent (meter);
        EXPECT_EQ (countMismatches (canvas, leftBar, meter.leftStrip.filmStrip, 0, s.leftTop), 0);
        EXPECT_EQ (countMismatches (canvas, rightBar, meter.rightStrip.filmStrip, 0, s.rightTop), 0);
    }
}

TEST (MeterComponent, BarsLoadTheEmbeddedStrips)
{
    GuipluginAudioProcessor::Level left, right;
    MeterComponent meter (left, right);

    for (const auto* strip : { &meter.leftStrip, &meter.rightStrip })
    {
        // 14190 is exactly 129 frames of 110 rows.
        EXPECT_EQ (strip->filmStrip.getBounds(), juce::Rectangle<int> (55, 14190));
        EXPECT_EQ (strip->numFrames, 129);
    }

    // The two images compare unequal, so each bar holds its own picture.
    EXPECT_FALSE (meter.leftStrip.filmStrip == meter.rightStrip.filmStrip);
}
