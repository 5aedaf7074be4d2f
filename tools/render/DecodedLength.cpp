#include "DecodedLength.h"

#include <vorbis/vorbisfile.h>

DecodedLength DecodedLength::ofOggVorbis (const juce::File& file)
{
    DecodedLength length;
    OggVorbis_File vorbis {};

    if (ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return length;

    length.opened = true;
    length.claimed = juce::jmax ((ogg_int64_t) 0, ov_pcm_total (&vorbis, -1));

    for (;;)
    {
        float** samples = nullptr;
        int section = 0;
        const auto n = ov_read_float (&vorbis, &samples, 4096, &section);

        if (n > 0)
            length.delivered += n;
        else if (n == OV_HOLE)   // damaged or missing pages: the decoder goes on after them
            ++length.errors;
        else                     // the end, or data the decoder cannot go on from
        {
            length.errors += n < 0 ? 1 : 0;
            break;
        }
    }

    ov_clear (&vorbis);
    return length;
}
