#pragma once

#include "WatchedInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Opens the renderer's input file (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo) with the
    framework's readers (Ogg Vorbis with the renderer's own), but only what they decode
    faithfully: the header's sizes and sample format are checked against the file before a reader
    sees it, chained Ogg streams must agree, and the reader's length is set to the samples the
    file really holds (a compressed file is decoded once to count them). Warnings about a cut or
    damaged file go to standard error. Renderer's main thread.
*/
struct InputReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;   // nullptr when the file cannot be rendered
    juce::String error;                                 // then a one-line reason

    /** Opens the file; the reader reads it through the watch's stream. */
    static InputReader open (const juce::File& input, WatchedInput& watch);
};
