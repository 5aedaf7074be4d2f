#pragma once

#include <juce_core/juce_core.h>

/** Decodes a FLAC file once, with libFLAC as the framework's FLAC reader does, to learn what that
    reader would make of it. The reader takes the stream header (STREAMINFO) for the whole file,
    the last one where the decoder finds several: its sample count as the length (giving silence
    beyond the real end of a cut file), and its channel count, sample rate and sample size for
    every frame (shifting each frame's samples by the header's size, so a frame of another size
    would play far too loud or too soft).

    This counts the samples the decoder delivers, the damaged data it reports and passes over, and
    the silence it gives in place of missing frames (which it does not report); checks that the
    frames follow on from one another, that there is one stream header, and that each frame agrees
    with it. A 128-byte ID3v1 tag after the last frame is a tag, not damage: the decoder reads the
    file up to it. Renderer's main thread.
*/
struct FlacFrames
{
    bool opened = false;             // false: the decoder could not open the file
    juce::int64 claimed = 0;         // the stream header's count; 0 where it gives none
    juce::int64 delivered = 0;       // what the decoder delivers, to its end
    int errors = 0;                  // damaged data the decoder reported and passed over
    juce::int64 missing = 0;         // samples of missing frames, delivered as silence
    int framesOutOfSequence = 0;     // frames that do not begin where the one before ended
    bool metadataFillsTheFile = false;   // the decoder took all of the file for metadata
    juce::String problem;            // empty, or why the file must not be rendered

    static FlacFrames read (const juce::File& file);
};
