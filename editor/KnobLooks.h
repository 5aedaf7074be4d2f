#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  The knob looks. Each draws a rotary slider as one square frame of a pre-rendered film strip
    (frames stacked vertically, frame 0 at the top), chosen from the slider's linear position in
    its range, and copied unscaled to the slider's top-left corner. A look whose strip is null
    draws nothing. The looks differ only in their strip, frame size and value-to-frame mapping.

    The editor owns one of each and attaches them to its sliders; all calls come from the message
    thread.
*/

/** Drive, Low Cut and Dry/Wet: 129 frames of 100 x 100, frame = ceil (n * 128). */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

/** Output Gain: 129 frames of 100 x 100 on a skewed mapping that puts -9.7 near the middle of the
    strip: frame = ceil (n^k * 128) with k = ln 0.5 / ln ((-9.7 - min) / (max - min)).
*/
class CustomLookAndFeel2 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2();
    ~CustomLookAndFeel2() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2)
};

/** Threshold and the three EQ gains: 129 frames of 167 x 167, frame = ceil (n * 128). */
class CustomLookAndFeel2b : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};

/** The ratio selector: 5 frames of 100 x 100, frame = ceil (n * 4). */
class CustomLookAndFeel3 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel3();
    ~CustomLookAndFeel3() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3)
};

/** The attack and release selectors: 6 frames of 167 x 167, frame = ceil (n * 5). */
class CustomLookAndFeel4 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel4();
    ~CustomLookAndFeel4() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Image knobStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel4)
};
