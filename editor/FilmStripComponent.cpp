/*
 * Shows the shared value as one frame of a strip of equal frames stacked vertically. paint picks
 * the frame from the atomic value; the timer only requests repaints.
 */
#include "editor/FilmStripComponent.h"

FilmStripComponent::FilmStripComponent (std::atomic<float>& valueToShow, float drawingOpacity)
    : value (valueToShow),
      opacity (drawingOpacity)
{
}

FilmStripComponent::~FilmStripComponent()
{
    stopTimer();
}

void FilmStripComponent::paint (juce::Graphics& g)
{
    g.setOpacity (opacity);

    const auto v = value.load();

    if (numFrames == 0 || filmStrip.isNull())
        return;

    // Example with 128 frames: 0.5 gives frame 64, and 1.0 gives 128, which is clamped to 127.
    const auto frame = juce::jlimit (0, numFrames - 1, juce::roundToInt ((float) numFrames * v));
    const auto frameHeight = filmStrip.getHeight() / numFrames;

    g.drawImage (filmStrip, 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, filmStrip.getWidth(), frameHeight, false);
}

void FilmStripComponent::timerCallback()
{
    repaint();
}
