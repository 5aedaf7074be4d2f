#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets a processor parameter from a command-line assignment "ID=VALUE", the value in the
    parameter's own units (a number within its range, on/off for a switch, the choice text or
    index for a choice). Used by the renderer's main thread before preparation. */
class ParameterAssignment
{
public:
    /** Applies the assignment; returns an empty string, or a one-line error. */
    static juce::String apply (juce::AudioProcessor& processor, const juce::String& assignment);

    /** One line per parameter: ID, name, range or choices, default. */
    static juce::StringArray describe (juce::AudioProcessor& processor);
};
