#pragma once

#include "SampleDataLayout.h"

/** Walks the chunks of a WAV file (RIFF or RF64, sizes little-endian) as the framework's WAV
    reader walks them, to find where its samples lie and the format they are decoded with.

    That reader reads the first 16 bytes of every "fmt " chunk it meets, whatever the chunk's
    length (beyond a short chunk, the bytes of whatever follows), each one replacing the last; it
    takes the last "data" chunk, and counts its frames with the format read so far. So the file
    is read only where one description is possible: exactly one "fmt " chunk, long enough for the
    format it names, and one "data" chunk; the format chunk may come before or after the samples,
    as the frames are counted here, with the format the reader decodes with. Renderer's main thread.
*/
struct WavChunks
{
    /** Reads the chunks after "WAVE" into the layout; end is where the RIFF chunk ends. */
    static void read (juce::InputStream& in, SampleDataLayout& layout, bool isRF64, juce::uint64 end);
};
