/*
 * Both buttons paint by copying one half of buttonImage, picked by a single flag: the pressed flag
 * JUCE passes in for the push button and the toggle state for the toggle, so the base classes'
 * click and radio-group handling decides which half shows.
 */
#include "editor/ImageButtons.h"

RetroCircuitSimpleButton::RetroCircuitSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

RetroCircuitSimpleButton::~RetroCircuitSimpleButton() = default;

void RetroCircuitSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const auto stateHeight = buttonImage.getHeight() / 2;
    const auto sourceY = shouldDrawButtonAsDown ? stateHeight : 0;

    // For example, a 40 x 60 picture on a 40 x 40 button, while pressed, copies rows 30 to 59 into
    // the button's top 40 x 20 pixels.
    g.drawImage (buttonImage, 0, 0, getWidth(), getHeight() / 2,
                 0, sourceY, buttonImage.getWidth(), stateHeight, false);
}

//==============================================================================
Retrotogglebutton::Retrotogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto stateWidth = buttonImage.getWidth();
    const auto stateHeight = buttonImage.getHeight() / 2;
    const auto sourceY = getToggleState() ? stateHeight : 0;

    g.drawImage (buttonImage, 0, 0, stateWidth, stateHeight,
                 0, sourceY, stateWidth, stateHeight, false);
}
