#pragma once

#include <juce_core/juce_core.h>

/** The format of an uncompressed file's samples as its header gives it (a WAV file's "fmt "
    chunk, an AIFF file's "COMM" chunk), with every number as the unsigned value the file stores,
    and which of these formats the framework's WAV and AIFF readers decode: 8, 16, 24 and 32-bit
    integers and 32-bit floating point. Renderer's main thread.
*/
struct SampleFormat
{
    enum class Coding { unknown, integer, floatingPoint, other };

    Coding coding = Coding::unknown;   // unknown: not read (no format chunk, or one left to another reader)
    juce::uint32 numChannels = 0;
    juce::uint32 bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::String otherCoding;          // for Coding::other: which one ("WAV format 0x0055", ...)

    bool isKnown() const noexcept      { return coding != Coding::unknown; }

    /** The bytes of one frame (a sample of every channel), as the readers step through the data. */
    juce::int64 bytesPerFrame() const noexcept  { return (juce::int64) numChannels * bitsPerSample / 8; }

    /** Empty when the framework's reader decodes these samples, otherwise a description of the
        format it would not decode ("12-bit integers", "coded as AIFF-C type \"ima4\""). */
    juce::String undecodable() const;
};
