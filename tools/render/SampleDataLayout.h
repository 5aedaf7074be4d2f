#pragma once

#include "SampleFormat.h"

/** Where the samples of a WAV (RIFF or RF64) or AIFF file lie, how many its header claims, and
    their format, read the way the framework's readers read them (WavChunks, AiffChunks) but
    without trusting any size in the header: chunks are walked only inside the file's real size.

    A header that claims far more sample data than the file holds (a damaged or unfinished file,
    or a streaming writer's placeholder size), a chunk that runs past the end of the file, or a
    header that would have the reader decode the samples otherwise than it describes them (a
    format chunk that is missing, short or repeated, a second sample data chunk, an offset outside
    the sample data chunk) is a problem, reported before the framework's reader sees the file; a
    smaller shortfall is left to framesHeld, which stops the reader at the real end of the data.
    Renderer's main thread.
*/
struct SampleDataLayout
{
    /** How far the claimed sample data may run past the end of the file (a cut-off file) before
        the file is refused. */
    static constexpr juce::int64 tolerance = 1 << 20;

    juce::int64 fileSize = 0;
    juce::int64 dataStart = -1;     // -1: no sample data chunk, or not a WAV or AIFF file
    juce::int64 claimedBytes = 0;   // the sample data's size as its chunk gives it
    juce::int64 claimedFrames = 0;  // the frames the header claims
    SampleFormat format;            // unknown when not a WAV or AIFF file
    juce::String problem;           // empty, or why the file must not be read

    /** The bytes of sample data the file really holds. */
    juce::int64 availableBytes() const noexcept  { return dataStart < 0 ? 0 : juce::jmax ((juce::int64) 0, fileSize - dataStart); }

    /** The frames to read: those the header claims, as far as its sample data chunk and the file
        hold them. */
    juce::int64 framesHeld() const noexcept;

    static SampleDataLayout read (const juce::File& file);

    //==============================================================================
    // For the chunk walks of each format.

    /** Takes the sample data chunk's start and size, and refuses a size the file cannot hold. */
    void setSampleData (juce::int64 start, juce::int64 claimed);

    /** Takes the first reason given for refusing the file. */
    void refuse (const juce::String& reason)  { if (problem.isEmpty()) problem = reason; }

    /** A chunk's type as the framework's readers compare them: its four bytes, read as an int. */
    static int chunkType (const char* name)  { return (int) juce::ByteOrder::littleEndianInt (name); }

    /** A chunk's name as it appears in a reason, in quotes, with any unprintable byte as "\xNN". */
    static juce::String nameOf (int chunkType);

    static juce::String runsPastTheEnd (int chunkType);

    /** The reason for refusing a file with another number than one of a kind of chunk. */
    static juce::String notOne (int count, const char* chunkName, const char* fileKind);
};
