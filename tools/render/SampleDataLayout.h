#pragma once

#include <juce_core/juce_core.h>

/** Where the samples of a WAV (RIFF or RF64) or AIFF file lie and how many bytes its header
    claims for them, read without trusting any size in the header: chunks are walked only inside
    the file's real size, the way the framework's readers walk them, and the sample format that
    the file's format chunk gives.

    A header that claims far more sample data than the file holds (a damaged or unfinished file,
    or a streaming writer's placeholder size) or a chunk that runs past the end of the file is a
    problem, reported before the framework's reader sees the file; a smaller shortfall is left to
    limitTo, which stops the reader at the real end of the data. Renderer's main thread.
*/
struct SampleDataLayout
{
    /** How far the claimed sample data may run past the end of the file (a cut-off file) before
        the file is refused. */
    static constexpr juce::int64 tolerance = 1 << 20;

    juce::int64 fileSize = 0;
    juce::int64 dataStart = -1;     // -1: no sample data chunk, or not a WAV or AIFF file
    juce::int64 claimedBytes = 0;   // the sample data's size as the header gives it
    juce::String problem;           // empty, or why the file must not be read

    /** The sample format as the last format chunk ("fmt " or "COMM") gives it, which is the one
        the framework's reader decodes with. */
    enum class Coding { unknown, integer, floatingPoint, other };
    Coding coding = Coding::unknown;
    int bitsPerSample = 0;
    juce::String otherCoding;       // for Coding::other: which one ("WAV format 0x0055", ...)

    /** Empty when the framework's reader decodes the samples (8, 16, 24 or 32-bit integers, 32-bit
        floating point), otherwise a description of the format it would not decode. */
    juce::String unsupportedSamples() const;

    /** The same for samples of this size and kind, as a reader reports them: empty for 8, 16, 24
        and 32-bit integers and 32-bit floating point, which the framework's readers decode,
        otherwise their description ("12-bit integers", "64-bit floating point"). */
    static juce::String unsupportedSamples (int bitsPerSample, bool floatingPoint);

    /** The bytes of sample data the file really holds. */
    juce::int64 availableBytes() const noexcept  { return dataStart < 0 ? 0 : juce::jmax ((juce::int64) 0, fileSize - dataStart); }

    static SampleDataLayout read (const juce::File& file);
};
