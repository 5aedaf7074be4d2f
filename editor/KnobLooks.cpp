#include "editor/KnobLooks.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
    /** The slider's value as a linear position in its range: 0 at the minimum, 1 at the maximum. */
    double linearPosition (const juce::Slider& slider)
    {
        const auto minimum = slider.getMinimum();
        const auto maximum = slider.getMaximum();
        return (slider.getValue() - minimum) / (maximum - minimum);
    }

    /** The frame for a position already scaled to the frame range: the ceiling, truncated to int.
        A position that is not a number (an empty range) gives -1, meaning nothing is drawn;
        anything outside the strip is held to its first or last frame.
    */
    int frameFromScaledPosition (double scaled, int lastFrame)
    {
        const auto frame = std::ceil (scaled);

        if (std::isnan (frame))
            return -1;

        return (int) juce::jlimit (0.0, (double) lastFrame, frame);
    }

    /** Copies the square frame of the strip at (x, y), unscaled. */
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frameSize, int frame, int x, int y)
    {
        if (frame >= 0)
            g.drawImage (strip, x, y, frameSize, frameSize, 0, frame * frameSize, frameSize, frameSize, false);
    }

    /** The common drawing of the looks with a linear mapping. */
    void drawLinearKnob (juce::Graphics& g, const juce::Image& strip, int frameSize, int lastFrame,
                         int x, int y, const juce::Slider& slider)
    {
        if (strip.isNull())
            return;

        const auto n = linearPosition (slider);
        drawFrame (g, strip, frameSize, frameFromScaledPosition (n * (double) lastFrame, lastFrame), x, y);
    }

    juce::Image loadStrip (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

//==============================================================================
CustomLookAndFeel::CustomLookAndFeel()
{
    knobStrip = loadStrip (BinaryData::knobStrip100_png, BinaryData::knobStrip100_pngSize);
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                          juce::Slider& slider)
{
    drawLinearKnob (g, knobStrip, 100, 128, x, y, slider);
}

//==============================================================================
CustomLookAndFeel2::CustomLookAndFeel2()
{
    knobStrip = loadStrip (BinaryData::knobStrip100_png, BinaryData::knobStrip100_pngSize);
}

CustomLookAndFeel2::~CustomLookAndFeel2() = default;

void CustomLookAndFeel2::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    if (knobStrip.isNull())
        return;

    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    const auto n = linearPosition (slider);

    // The exponent that maps -9.7 to the middle of the strip, kept in single precision.
    const auto logOfMiddle = std::log ((-9.7 - minimum) / (maximum - minimum));
    const auto k = (float) (-0.6931471805599453 / logOfMiddle);

    drawFrame (g, knobStrip, 100, frameFromScaledPosition (std::pow (n, (double) k) * 128.0, 128), x, y);
}

//==============================================================================
CustomLookAndFeel2b::CustomLookAndFeel2b()
{
    knobStrip = loadStrip (BinaryData::knobStrip167_png, BinaryData::knobStrip167_pngSize);
}

CustomLookAndFeel2b::~CustomLookAndFeel2b() = default;

void CustomLookAndFeel2b::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                            juce::Slider& slider)
{
    drawLinearKnob (g, knobStrip, 167, 128, x, y, slider);
}

//==============================================================================
CustomLookAndFeel3::CustomLookAndFeel3()
{
    knobStrip = loadStrip (BinaryData::selector5Strip_png, BinaryData::selector5Strip_pngSize);
}

CustomLookAndFeel3::~CustomLookAndFeel3() = default;

void CustomLookAndFeel3::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    drawLinearKnob (g, knobStrip, 100, 4, x, y, slider);
}

//==============================================================================
CustomLookAndFeel4::CustomLookAndFeel4()
{
    knobStrip = loadStrip (BinaryData::selector6Strip_png, BinaryData::selector6Strip_pngSize);
}

CustomLookAndFeel4::~CustomLookAndFeel4() = default;

void CustomLookAndFeel4::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                           juce::Slider& slider)
{
    drawLinearKnob (g, knobStrip, 167, 5, x, y, slider);
}
