#pragma once

#include <juce_core/juce_core.h>

/** How many samples per channel the decoder of an Ogg Vorbis file really delivers, and how many
    its header claims. The framework's reader takes the header's count (the granule position on
    the file's last page) as the length and gives silence beyond the real end, so a cut or damaged
    file would be padded with silence up to whatever its header says. This decodes the whole file
    once, with the library (libvorbisfile) that the framework's reader decodes with, and counts
    the samples and the decoder's errors (holes in the data). Renderer's main thread.
*/
struct DecodedLength
{
    bool opened = false;          // false: the decoder could not open the file
    juce::int64 claimed = 0;      // the header's count; 0 where it gives none
    juce::int64 delivered = 0;    // what the decoder delivers, to its end
    int errors = 0;               // damaged data the decoder reported and passed over

    static DecodedLength ofOggVorbis (const juce::File& file);
};
