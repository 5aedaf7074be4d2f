/*
 * Tests two image buttons whose picture stacks two states vertically, one state in the upper half
 * of the rows and the other in the lower half. The push button takes the lower half only while
 * pressed and scales the state into the top half of its bounds. The toggle button picks the half
 * by its toggle state alone and draws it at natural size from the top-left corner, clipped to its
 * bounds. Each test renders a button and compares its pixels with the picture rows that state
 * should come from.
 */
#include "editor/ImageButtons.h"

#include "StripImages.h"

#include <gtest/gtest.h>

using namespace tarrock::test;

TEST (RetroCircuitSimpleButton, ShowsTheUpOrPressedHalfInTheTopHalfOfItsBounds)
{
    RetroCircuitSimpleButton button ("Save Button");
    button.buttonImage = makeRowCodedStrip (28, 56);
    button.setBounds (0, 0, 28, 56);

    struct Case { juce::Button::ButtonState state; int sourceY; };

    // Hover still shows the upper half; only buttonDown selects the lower one, which starts at row
    // 28 of the 56-row picture.
    for (const auto c : { Case { juce::Button::buttonNormal, 0 },
                          Case { juce::Button::buttonOver, 0 },
                          Case { juce::Button::buttonDown, 28 } })
    {
        SCOPED_TRACE ((int) c.state);
        button.setState (c.state);
        const auto canvas = renderComponent (button);
        const juce::Rectangle<int> topHalf (0, 0, 28, 28);
        EXPECT_EQ (countMismatches (canvas, topHalf, button.buttonImage, 0, c.sourceY), 0);
        // The bottom 28 rows of the bounds must stay empty.
        EXPECT_EQ (countDrawnOutside (canvas, topHalf), 0);
    }
}

TEST (RetroCircuitSimpleButton, ScalesTheStateIntoTheTopHalf)
{
    // The editor's 21 x 42 preset buttons: a 28 x 28 state drawn into the upper 21 x 21 (the
    // scaled drawing's right edge comes out a shade short of opaque).
    const auto up = juce::Colour (0xff20a040), down = juce::Colour (0xffc03010);
    RetroCircuitSimpleButton button ("Next Preset Button");
    // Two flat 28 x 28 frames make a 28 x 56 picture, so checking one colour is enough.
    button.buttonImage = makeFlatFrameStrip (28, 28, 2, [&] (int i) { return i == 0 ? up : down; });
    button.setBounds (0, 0, 21, 42);

    for (const auto isDown : { false, true })
    {
        button.setState (isDown ? juce::Button::buttonDown : juce::Button::buttonNormal);
        const auto canvas = renderComponent (button);
        EXPECT_EQ (countNotColour (canvas, { 0, 0, 21, 21 }, isDown ? down : up, 2), 0);
        EXPECT_EQ (countDrawnOutside (canvas, { 0, 0, 21, 21 }), 0);
    }
}

TEST (Retrotogglebutton, ShowsTheOffOrOnHalfAtItsNaturalSize)
{
    struct Case { bool on; juce::Button::ButtonState state; int width, height; int sourceY; };

    // One state is 100 x 78; the button may be larger (rest left empty) or smaller (clipped).
    const Case cases[] = {
        { false, juce::Button::buttonNormal, 100, 78, 0 },
        { true, juce::Button::buttonNormal, 100, 78, 78 },
        { false, juce::Button::buttonOver, 100, 78, 0 },
        { true, juce::Button::buttonDown, 100, 78, 78 },
        { false, juce::Button::buttonDown, 100, 78, 0 },
        { true, juce::Button::buttonNormal, 140, 120, 78 },
        { false, juce::Button::buttonNormal, 60, 40, 0 },
    };

    Retrotogglebutton button ("TypeA Button");
    button.buttonImage = makeRowCodedStrip (100, 156);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.on ? " on" : " off"));
        button.setBounds (0, 0, c.width, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        // The mouse state is set after the toggle state, and off with buttonDown still reads from
        // row 0, so pressing does not switch the half.
        button.setState (c.state);

        const auto canvas = renderComponent (button);
        // 140 x 120 bounds show the whole 100 x 78 state with the rest empty, while 60 x 40 bounds
        // show only its top-left 60 x 40.
        const auto shown = juce::Rectangle<int> (100, 78).getIntersection (button.getLocalBounds());
        EXPECT_EQ (countMismatches (canvas, shown, button.buttonImage, 0, c.sourceY), 0);
        EXPECT_EQ (countDrawnOutside (canvas, shown), 0);
    }
}

TEST (ImageButtons, OddImageHeightNeverShowsTheLastRowAndNoImageDrawsNothing)
{
    // 28 x 57: each state is 28 rows; row 56 is never drawn.
    const auto odd = makeRowCodedStrip (28, 57);

    RetroCircuitSimpleButton push ("Delete Button");
    push.buttonImage = odd;
    push.setBounds (0, 0, 28, 56);
    push.setState (juce::Button::buttonDown);
    // 57 / 2 gives states of 28 rows, so the pressed state starts at row 28.
    EXPECT_EQ (countMismatches (renderComponent (push), { 0, 0, 28, 28 }, odd, 0, 28), 0);

    Retrotogglebutton toggle ("ComP Button");
    toggle.buttonImage = odd;
    // The 29th row of these bounds must stay empty, so row 56 is not drawn there.
    toggle.setBounds (0, 0, 28, 29);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto canvas = renderComponent (toggle);
    EXPECT_EQ (countMismatches (canvas, { 0, 0, 28, 28 }, odd, 0, 28), 0);
    EXPECT_EQ (countDrawnOutside (canvas, { 0, 0, 28, 28 }), 0);

    RetroCircuitSimpleButton emptyPush ("Save Button");
    emptyPush.setBounds (0, 0, 28, 56);
    Retrotogglebutton emptyToggle ("poweR Button");
    emptyToggle.setBounds (0, 0, 96, 98);
    emptyToggle.setToggleState (true, juce::dontSendNotification);
    // Neither button has a picture, so nothing may be drawn, even with the toggle on.
    EXPECT_EQ (countDrawnOutside (renderComponent (emptyPush)), 0);
    EXPECT_EQ (countDrawnOutside (renderComponent (emptyToggle)), 0);
}
