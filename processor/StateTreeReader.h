#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Turns host state bytes into the tree that replaces the processor's state.

    The bytes are juce::ValueTree::writeToStream's form. Before juce::ValueTree::readFromStream
    sees them, a scan that follows the same reading steps refuses any stream that would make that
    reader misbehave: reading past the end of the bytes, nesting deeper than maxDepth, more than
    maxElements trees, properties and array items, a count or length that the remaining bytes
    cannot hold (the framework reserves storage for such counts before reading), or a type or
    property name that is not well-formed UTF-8 (the framework would save it with a wrong length). Every stream that
    writeToStream produced for a state within those limits is read exactly as the framework reads it.

    prepareForParameters then fills in what the framework would otherwise reset: a parameter whose
    "PARAM" child is missing keeps its current value in a new child, and a stored value that is
    not a number (NaN, a text that is no number, binary data, an array, an empty value, all of
    which the framework would read as 0 or NaN) is replaced by the current value.

    Called on whichever thread restores the state (the host's, or the message thread for presets).
*/
struct StateTreeReader
{
    /** Deepest nesting of trees and property arrays accepted; the root is depth 1. */
    static constexpr int maxDepth = 32;

    /** Most trees, properties and array items accepted in one stream. */
    static constexpr int maxElements = 65536;

    /** True when the bytes hold a complete tree stream within the limits above. A stream whose
        first string is empty is well formed: it reads as an invalid tree. */
    static bool isWellFormed (const void* data, size_t numBytes);

    /** The tree the bytes hold, or an invalid tree when they are empty, not well formed, or start
        with an empty type name. */
    static juce::ValueTree read (const void* data, int numBytes);

    /** Adds a "PARAM" child holding the current value for every parameter of the state object
        that the tree has no child for (in the framework's order of parameter IDs), and replaces a
        stored "value" that is not a number (see isNumber) by the parameter's current value. */
    static void prepareForParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state);

    /** True for a stored "value" that means a number to the framework: an int, int64, bool or
        double other than NaN, or a text that is one such number all through (white space around
        it allowed), which the framework reads as that number. */
    static bool isNumber (const juce::var& value);
};
