#include "editor/KnobLooks.h"
#include "StripImages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

using namespace tarrock::test;

namespace
{
    /** A look of any of the five classes, with its strip replaced by a row-coded one. */
    struct KnobLook
    {
        std::unique_ptr<juce::LookAndFeel_V4> look;
        juce::Image* strip;
        int frameSize, numFrames;
    };

    template <typename Look>
    KnobLook makeLook (int frameSize, int numFrames)
    {
        auto look = std::make_unique<Look>();
        auto* strip = &look->knobStrip;
        *strip = makeRowCodedStrip (frameSize, frameSize * numFrames);
        return { std::move (look), strip, frameSize, numFrames };
    }

    KnobLook makeLook (const juce::String& name)
    {
        if (name == "CustomLookAndFeel")   return makeLook<CustomLookAndFeel> (100, 129);
        if (name == "CustomLookAndFeel2")  return makeLook<CustomLookAndFeel2> (100, 129);
        if (name == "CustomLookAndFeel2b") return makeLook<CustomLookAndFeel2b> (167, 129);
        if (name == "CustomLookAndFeel3")  return makeLook<CustomLookAndFeel3> (100, 5);
        return makeLook<CustomLookAndFeel4> (167, 6);
    }

    constexpr int canvasSize = 400;

    /** Draws a slider of the given range and value with the look at (x, y) and returns the canvas. */
    juce::Image drawKnob (KnobLook& knob, double minimum, double maximum, double interval, double value,
                          int x = 13, int y = 21, int width = 100, int height = 100)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum, interval);
        slider.setValue (value, juce::dontSendNotification);

        auto canvas = makeCanvas (canvasSize, canvasSize);
        juce::Graphics g (canvas);
        knob.look->drawRotarySlider (g, x, y, width, height, 0.37f, 1.0f, 5.0f, slider);
        return canvas;
    }

    /** The frame shown at (x, y), after checking that exactly that frame, S x S, was drawn there
        and nothing else anywhere.
    */
    int shownFrame (const juce::Image& canvas, const KnobLook& knob, int x = 13, int y = 21)
    {
        const juce::Rectangle<int> area (x, y, knob.frameSize, knob.frameSize);
        const auto top = sourceRow (canvas.getPixelAt (x, y));
        const auto frame = top / knob.frameSize;

        EXPECT_EQ (top % knob.frameSize, 0) << "a frame must start at a multiple of the frame size";
        EXPECT_EQ (countMismatches (canvas, area, *knob.strip, 0, frame * knob.frameSize), 0);
        EXPECT_EQ (countDrawnOutside (canvas, area), 0);
        return frame;
    }

    struct FrameCase
    {
        const char* look;
        double minimum, maximum, interval, value;
        int frame;
    };
}

TEST (KnobLooks, FrameIndexFollowsEachLooksMapping)
{
    const FrameCase cases[] = {
        // Drive, Low Cut, Dry/Wet: the ceiling puts anything above the minimum on frame 1 or later.
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 0.0, 0 },
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 0.1, 1 },
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 1.0e-6, 1 },
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 12.0, 64 },
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 12.1, 65 },
        { "CustomLookAndFeel", 0.0, 24.0, 0.0, 24.0, 128 },
        // Output Gain: the skewed mapping.
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, -81.0, 0 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, -80.9, 1 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, -60.0, 2 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, -10.0, 64 },
        // -9.7 is the middle only for the exact exponent (64.0 exactly); the exponent kept in
        // single precision puts it a hair past it, and the ceiling shows the next frame.
        { "CustomLookAndFeel2", -81.0, 10.0, 0.1, -9.7, 65 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.1, -9.8, 64 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, 0.0, 92 },
        { "CustomLookAndFeel2", -81.0, 10.0, 0.0, 10.0, 128 },
        // Threshold and EQ gains on the large strip.
        { "CustomLookAndFeel2b", -40.0, 0.0, 0.0, -40.0, 0 },
        { "CustomLookAndFeel2b", -40.0, 0.0, 0.0, -20.0, 64 },
        { "CustomLookAndFeel2b", -40.0, 0.0, 0.0, -19.9, 65 },
        { "CustomLookAndFeel2b", -40.0, 0.0, 0.0, 0.0, 128 },
        // Ratio.
        { "CustomLookAndFeel3", 1.0, 5.0, 1.0, 1.0, 0 },
        { "CustomLookAndFeel3", 1.0, 5.0, 1.0, 2.0, 1 },
        { "CustomLookAndFeel3", 1.0, 5.0, 1.0, 3.0, 2 },
        { "CustomLookAndFeel3", 1.0, 5.0, 1.0, 4.0, 3 },
        { "CustomLookAndFeel3", 1.0, 5.0, 1.0, 5.0, 4 },
        // Attack and Release.
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 1.0, 0 },
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 2.0, 1 },
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 3.0, 2 },
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 4.0, 3 },
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 5.0, 4 },
        { "CustomLookAndFeel4", 1.0, 6.0, 1.0, 6.0, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.look) + " at " + juce::String (c.value));
        auto knob = makeLook (c.look);
        EXPECT_EQ (shownFrame (drawKnob (knob, c.minimum, c.maximum, c.interval, c.value), knob), c.frame);
    }
}

TEST (KnobLooks, OneUnscaledFrameAtTheTopLeftWhateverTheSliderSize)
{
    struct SizeCase { const char* look; int x, y, width, height; };

    const SizeCase cases[] = {
        { "CustomLookAndFeel", 0, 0, 100, 100 },
        { "CustomLookAndFeel", 40, 7, 30, 20 },
        { "CustomLookAndFeel2", 5, 9, 250, 300 },
        { "CustomLookAndFeel2b", 17, 3, 100, 100 },
        { "CustomLookAndFeel3", 100, 100, 1, 1 },
        { "CustomLookAndFeel4", 2, 200, 167, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.look);
        auto knob = makeLook (c.look);
        const auto canvas = drawKnob (knob, -20.0, 10.0, 0.0, 10.0, c.x, c.y, c.width, c.height);
        EXPECT_EQ (shownFrame (canvas, knob, c.x, c.y), knob.numFrames - 1);
    }
}

TEST (KnobLooks, SliderPaintShowsTheFrameAtTheSlidersCorner)
{
    // The whole path through juce::Slider::paint: a slider larger than the frame.
    auto knob = makeLook ("CustomLookAndFeel3");
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (1.0, 5.0, 1.0);
    slider.setValue (4.0, juce::dontSendNotification);
    slider.setLookAndFeel (knob.look.get());
    slider.setBounds (0, 0, 160, 130);

    auto canvas = makeCanvas (160, 130);
    {
        juce::Graphics g (canvas);
        slider.paintEntireComponent (g, false);
    }
    slider.setLookAndFeel (nullptr);

    EXPECT_EQ (shownFrame (canvas, knob, 0, 0), 3);
}

TEST (KnobLooks, NothingIsDrawnWithoutAStripOrAUsableRange)
{
    for (const auto* name : { "CustomLookAndFeel", "CustomLookAndFeel2", "CustomLookAndFeel2b",
                              "CustomLookAndFeel3", "CustomLookAndFeel4" })
    {
        SCOPED_TRACE (name);
        auto knob = makeLook (name);
        *knob.strip = juce::Image();
        EXPECT_EQ (countDrawnOutside (drawKnob (knob, 0.0, 10.0, 0.0, 5.0)), 0);
    }

    // The skewed mapping needs -9.7 inside the range; outside it the exponent is not a number,
    // and the look draws nothing rather than converting a non-number to a frame.
    auto skewed = makeLook ("CustomLookAndFeel2");
    EXPECT_EQ (countDrawnOutside (drawKnob (skewed, 0.0, 10.0, 0.0, 5.0)), 0);
}

TEST (KnobLooks, EachLookLoadsItsEmbeddedStrip)
{
    struct Case { const char* look; int width, height; };

    const Case cases[] = {
        { "CustomLookAndFeel", 100, 12900 },
        { "CustomLookAndFeel2", 100, 12900 },
        { "CustomLookAndFeel2b", 167, 21543 },
        { "CustomLookAndFeel3", 100, 500 },
        { "CustomLookAndFeel4", 167, 1002 },
    };

    // Fresh looks, without the synthetic strips.
    const CustomLookAndFeel drive;
    const CustomLookAndFeel2 output;
    const CustomLookAndFeel2b threshold;
    const CustomLookAndFeel3 ratio;
    const CustomLookAndFeel4 attack;
    const juce::Image* strips[] = { &drive.knobStrip, &output.knobStrip, &threshold.knobStrip,
                                    &ratio.knobStrip, &attack.knobStrip };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].look);
        EXPECT_EQ (strips[i]->getBounds(), juce::Rectangle<int> (cases[i].width, cases[i].height));
        EXPECT_TRUE (strips[i]->hasAlphaChannel());
    }

    // The image cache hands both 100-pixel looks the same decoded picture.
    EXPECT_TRUE (drive.knobStrip == output.knobStrip);
}
