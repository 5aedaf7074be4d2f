#pragma once

#include <juce_core/juce_core.h>

/** Checks the logical streams of an Ogg file before any Vorbis decoder sees it. An Ogg file may
    chain several streams one after another, each beginning with its own identification header;
    the framework's Ogg reader takes the first stream's channel count and sample rate for all of
    them, so a later stream with fewer channels would be copied out of a too small array and one
    with another rate would play at the wrong speed. This walks the file's pages the way libogg
    finds them (capture pattern, header, checksum) without trusting any size beyond the file's
    end, and reads the channel count and sample rate from each stream's first page.

    A file is refused when its Vorbis streams differ in channels or rate, or when a stream begins
    again under a serial number already used (a decoder would take its headers for audio).
    Renderer's main thread.
*/
struct OggChain
{
    /** Empty when every Vorbis stream of the file agrees, otherwise why it cannot be rendered. */
    static juce::String problemWith (const juce::File& file);
};
