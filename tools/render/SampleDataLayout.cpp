/*
 * Recognises a WAV or RF64 file, or an AIFF or AIFF-C file, from its first 12 bytes and hands the
 * chunk walk to WavChunks or AiffChunks. Those walks fill this layout through setSampleData and
 * refuse, and take their reasons from the helpers here. A file that cannot be opened, is shorter
 * than 12 bytes or is of another kind keeps dataStart -1, so framesHeld gives 0.
 */
#include "SampleDataLayout.h"

#include "AiffChunks.h"
#include "WavChunks.h"

#include <cstring>

juce::int64 SampleDataLayout::framesHeld() const noexcept
{
    const auto bytesPerFrame = format.bytesPerFrame();

    if (dataStart < 0 || bytesPerFrame <= 0)
        return 0;

    // Whole frames of the smaller of the claimed and the present bytes, capped by claimedFrames.
    // For example, 4000 claimed bytes, 3000 present and 4 bytes a frame give 750.
    return juce::jlimit ((juce::int64) 0, juce::jmin (claimedBytes, availableBytes()) / bytesPerFrame, claimedFrames);
}

void SampleDataLayout::setSampleData (juce::int64 start, juce::int64 claimed)
{
    dataStart = start;
    claimedBytes = claimed;

    if (claimed < 0)
        refuse ("its header gives a negative size for the audio (a damaged file)");
    else if (claimed - availableBytes() > tolerance)
        refuse ("its header claims " + juce::String (claimed) + " bytes of audio but the file holds only "
                + juce::String (availableBytes()) + " (a damaged or unfinished file)");
}

juce::String SampleDataLayout::nameOf (int chunkType)
{
    juce::String name;

    for (int i = 0; i < 4; ++i)
    {
        // The bytes are taken from the low end, matching chunkType's little-endian read, so the
        // name comes out in file order.
        const auto c = (juce::uint8) (chunkType >> (8 * i));
        name << (c >= ' ' && c <= '~' ? juce::String::charToString ((juce::juce_wchar) c)
                                      : "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2));
    }

    return "\"" + name + "\"";
}

juce::String SampleDataLayout::runsPastTheEnd (int chunkType)
{
    return "its " + nameOf (chunkType) + " chunk runs past the end of the file (a damaged file)";
}

juce::String SampleDataLayout::notOne (int count, const char* chunkName, const char* fileKind)
{
    return count == 0 ? "it has no \"" + juce::String (chunkName) + "\" chunk (a damaged file)"
                      : "it has " + juce::String (count) + " \"" + chunkName + "\" chunks; " + fileKind + " has one (a damaged file)";
}

SampleDataLayout SampleDataLayout::read (const juce::File& file)
{
    SampleDataLayout layout;
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return layout;

    layout.fileSize = in.getTotalLength();

    char header[12] {};

    if (in.read (header, 12) != 12)
        return layout;

    const auto is = [&header] (int offset, const char* name) { return std::memcmp (header + offset, name, 4) == 0; };

    if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
        WavChunks::read (in, layout, is (0, "RF64"), (juce::uint64) juce::ByteOrder::littleEndianInt (header + 4) + 8);
    else if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        AiffChunks::read (in, layout, 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (header + 4));

    return layout;
}
