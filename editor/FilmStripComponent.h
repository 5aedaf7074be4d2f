#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Shows a number published by the audio thread as one frame of a film strip (equal frames
    stacked vertically, frame 0 at the top), stretched to the component's bounds.

    The value is only read, once per paint; the owner assigns filmStrip and numFrames after
    construction and starts the timer, which repaints the component. Everything runs on the
    message thread except the stores into the value.
*/
class FilmStripComponent : public juce::Component,
                           public juce::Timer
{
public:
    FilmStripComponent (std::atomic<float>& value, float opacity);
    ~FilmStripComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::atomic<float>& value;
    juce::Image filmStrip;
    int numFrames = 0;
    float opacity;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripComponent)
};
