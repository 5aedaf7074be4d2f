/*
 * Builds the stereo meter from two FilmStripComponents. Each gets its own picture and frame count,
 * then its repaint timer is started, and the two are laid out as adjacent bars.
 */
#include "editor/MeterComponent.h"

#include <BinaryData.h>

namespace
{
    constexpr int meterFrames = 129;
    constexpr int barWidth = 55;
    constexpr int barHeight = 110;
}

MeterComponent::MeterComponent (GuipluginAudioProcessor::Level& left, GuipluginAudioProcessor::Level& right)
    : leftLevel (left),
      rightLevel (right),
      leftStrip (left.value, 1.0f),
      rightStrip (right.value, 1.0f)
{
    const auto pictureA = juce::ImageCache::getFromMemory (BinaryData::meterStripA_png, BinaryData::meterStripA_pngSize);
    const auto pictureB = juce::ImageCache::getFromMemory (BinaryData::meterStripB_png, BinaryData::meterStripB_pngSize);

    leftStrip.filmStrip = pictureA;
    leftStrip.numFrames = meterFrames;
    // A 33 ms timer repaints each bar about 30 times a second, and a bar reads its Level's value
    // only when it paints.
    leftStrip.startTimer (33);

    rightStrip.filmStrip = pictureB;
    rightStrip.numFrames = meterFrames;
    rightStrip.startTimer (33);

    addAndMakeVisible (leftStrip);
    addAndMakeVisible (rightStrip);
}

MeterComponent::~MeterComponent() = default;

void MeterComponent::resized()
{
    // The right bar starts at x = 55, where the left one ends, so the bars fill 110 x 110 whatever
    // the meter's own bounds.
    leftStrip.setBounds (0, 0, barWidth, barHeight);
    rightStrip.setBounds (barWidth, 0, barWidth, barHeight);
}
