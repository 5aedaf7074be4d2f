#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Buttons drawn from a two-state picture: one state above the other, each half the picture's
    height (integer division, so an odd last row is never shown). Neither draws text, focus or
    hover feedback, and a button without a picture draws nothing but still takes clicks. The
    owner assigns buttonImage before the button is first shown.

    Message thread only.
*/

/** A momentary push button: the upper (up) state, or the lower (pressed) state while the mouse
    holds it down, scaled into the top half of the button's bounds.
*/
class RetroCircuitSimpleButton : public juce::Button
{
public:
    explicit RetroCircuitSimpleButton (const juce::String& name);
    ~RetroCircuitSimpleButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image buttonImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetroCircuitSimpleButton)
};

/** A toggle: the upper (off) state, or the lower (on) state while its toggle state is true, drawn
    at its natural size at the button's top-left corner.
*/
class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& name);
    ~Retrotogglebutton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image buttonImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};
