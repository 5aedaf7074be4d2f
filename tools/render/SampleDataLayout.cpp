#include "SampleDataLayout.h"

#include <algorithm>
#include <cstring>

namespace
{
bool isChunk (const char* id, const char* name)  { return std::memcmp (id, name, 4) == 0; }

juce::String claimedTooMuch (juce::int64 claimed, juce::int64 available)
{
    return "its header claims " + juce::String (claimed) + " bytes of audio but the file holds only "
         + juce::String (available) + " (a damaged or unfinished file)";
}

juce::String runsPastTheEnd (const char* id)
{
    return "its \"" + juce::String (juce::CharPointer_ASCII (id), 4) + "\" chunk runs past the end of the file (a damaged file)";
}

void checkSampleData (SampleDataLayout& layout)
{
    if (layout.claimedBytes < 0)
        layout.problem = "its header gives a negative size for the audio (a damaged file)";
    else if (layout.claimedBytes - layout.availableBytes() > SampleDataLayout::tolerance)
        layout.problem = claimedTooMuch (layout.claimedBytes, layout.availableBytes());
}

// RIFF WAVE and RF64 (sizes little-endian). The framework takes the last "data" chunk, reads the
// RF64 data size from a "ds64" chunk right after "WAVE", and stops at an unknown empty chunk.
void readWav (juce::InputStream& in, SampleDataLayout& layout, bool isRF64, juce::uint64 end)
{
    juce::int64 rf64DataSize = 0;

    if (isRF64)
    {
        char id[4] {};
        in.read (id, 4);
        const auto length = (juce::uint32) in.readInt();

        if (! isChunk (id, "ds64") || length < 28 || 20 + (juce::int64) length > layout.fileSize)
            return;

        end = (juce::uint64) in.readInt64() + 8;
        rf64DataSize = in.readInt64();
        in.setPosition (20 + length + (length & 1));
    }

    static const char* const known[] { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ",
                                       "axml", "iXML", "LIST", "acid", "Trkn" };

    for (auto position = in.getPosition(); position + 8 <= layout.fileSize && (juce::uint64) position < end;)
    {
        char id[4] {};
        in.setPosition (position);
        in.read (id, 4);
        const auto length = (juce::uint32) in.readInt();
        const auto body = position + 8;
        auto span = (juce::int64) length;

        if (isChunk (id, "data"))
        {
            layout.dataStart = body;
            layout.claimedBytes = isRF64 ? rf64DataSize : (juce::int64) length;
            checkSampleData (layout);

            if (isRF64 && rf64DataSize > 0)
                span = rf64DataSize;
        }
        else if (body + span > layout.fileSize)
        {
            layout.problem = runsPastTheEnd (id);
        }
        else if (length == 0 && std::none_of (std::begin (known), std::end (known), [&] (auto* k) { return isChunk (id, k); }))
        {
            return;
        }

        if (layout.problem.isNotEmpty())
            return;

        position = body + span + (span & 1);
    }
}

// AIFF and AIFC (sizes big-endian): the samples follow the "SSND" chunk's offset and block size.
void readAiff (juce::InputStream& in, SampleDataLayout& layout, juce::int64 end)
{
    for (juce::int64 position = 12; position + 8 <= layout.fileSize && position < end;)
    {
        char id[4] {};
        in.setPosition (position);
        in.read (id, 4);
        const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const auto body = position + 8;

        if (isChunk (id, "SSND"))
        {
            const auto offset = (juce::int64) in.readIntBigEndian();
            layout.dataStart = juce::jlimit (body, layout.fileSize, body + 8 + offset);
            layout.claimedBytes = length - 8 - offset;
            checkSampleData (layout);
        }
        else if (body + length > layout.fileSize)
        {
            layout.problem = runsPastTheEnd (id);
        }

        if (layout.problem.isNotEmpty())
            return;

        position = body + length + (length & 1);
    }
}
} // namespace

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

    const auto size = juce::ByteOrder::littleEndianInt (header + 4);

    if ((isChunk (header, "RIFF") || isChunk (header, "RF64")) && isChunk (header + 8, "WAVE"))
        readWav (in, layout, isChunk (header, "RF64"), (juce::uint64) size + 8);
    else if (isChunk (header, "FORM") && (isChunk (header + 8, "AIFF") || isChunk (header + 8, "AIFC")))
        readAiff (in, layout, 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (header + 4));

    return layout;
}
