#pragma once

#include "editor/FilmStripComponent.h"
#include "processor/PluginProcessor.h"

/** The stereo output level meter: two 55 x 110 film-strip bars side by side, the left one on the
    value of the first Level, the right one on the value of the second. The meter itself draws
    nothing and never writes either Level.

    The Levels are stored by the audio thread; everything here runs on the message thread.
*/
class MeterComponent : public juce::Component
{
public:
    MeterComponent (GuipluginAudioProcessor::Level& left, GuipluginAudioProcessor::Level& right);
    ~MeterComponent() override;

    void resized() override;

    GuipluginAudioProcessor::Level& leftLevel;
    GuipluginAudioProcessor::Level& rightLevel;
    FilmStripComponent leftStrip;
    FilmStripComponent rightStrip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
