#pragma once

#include "SampleDataLayout.h"

/** Walks the chunks of an AIFF or AIFF-C file (sizes big-endian) as the framework's AIFF reader
    walks them, to find where its samples lie and the format they are decoded with.

    That reader reads 18 bytes of every "COMM" chunk whatever its length, each one replacing the
    last, and starts the samples at whatever offset the last "SSND" chunk gives, even one before
    the chunk or past its end. So the file is read only where one description is possible: exactly
    one "COMM" chunk of at least 18 bytes, one "SSND" chunk whose offset lies inside it, and an
    AIFF-C version the reader knows; the two may come in either order. The frames are those the
    "COMM" chunk claims, as far as the "SSND" chunk and the file hold them. Renderer's main thread.
*/
struct AiffChunks
{
    /** Reads the chunks after "AIFF" or "AIFC" into the layout; end is where the FORM chunk ends. */
    static void read (juce::InputStream& in, SampleDataLayout& layout, juce::int64 end);
};
