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

// A "fmt " chunk's format, as the framework's WAV reader takes it: PCM and IEEE float, plain or
// as WAVE_FORMAT_EXTENSIBLE (of at least 40 bytes) with the PCM, ambisonic or float sub-format.
// Ogg Vorbis in a WAV goes to the Ogg reader, and is left to it.
void readWavFormat (juce::InputStream& in, juce::uint32 length, SampleDataLayout& layout)
{
    using Coding = SampleDataLayout::Coding;
    const auto tag = (juce::uint16) in.readShort();
    in.skipNextBytes (12);
    layout.bitsPerSample = (juce::uint16) in.readShort();
    layout.coding = tag == 1 ? Coding::integer : tag == 3 ? Coding::floatingPoint : Coding::other;
    layout.otherCoding = "WAV format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);

    if (tag >= 0x674f && tag <= 0x6771)
        layout.coding = Coding::unknown;

    if (tag == 0xfffe)
    {
        layout.coding = Coding::other;
        layout.otherCoding = "a WAV extensible sub-format it does not know";

        if (length < 40)
            return;

        in.skipNextBytes (8);
        char guid[16] {};
        in.read (guid, 16);

        // KSDATAFORMAT_SUBTYPE_PCM, _IEEE_FLOAT and the ambisonic PCM one.
        static const char pcmTail[] { 0x00, 0x00, 0x10, 0x00, (char) 0x80, 0x00, 0x00, (char) 0xaa, 0x00, 0x38, (char) 0x9b, 0x71 };
        static const char ambisonicTail[] { 0x21, 0x07, (char) 0xd3, 0x11, (char) 0x86, 0x44, (char) 0xc8, (char) 0xc1, (char) 0xca, 0x00, 0x00, 0x00 };
        const auto first = juce::ByteOrder::littleEndianInt (guid);

        if (std::memcmp (guid + 4, pcmTail, 12) == 0 && (first == 1 || first == 3))
            layout.coding = first == 1 ? Coding::integer : Coding::floatingPoint;
        else if (std::memcmp (guid + 4, ambisonicTail, 12) == 0 && first == 1)
            layout.coding = Coding::integer;
    }
}

// A "COMM" chunk's format, as the framework's AIFF reader takes it: big-endian integers
// (AIFF, or AIFF-C "NONE" or "twos"), little-endian integers ("sowt") or floats ("fl32", "FL32").
void readAiffFormat (juce::InputStream& in, juce::int64 length, SampleDataLayout& layout)
{
    using Coding = SampleDataLayout::Coding;
    in.skipNextBytes (6);
    layout.bitsPerSample = in.readShortBigEndian();
    layout.coding = Coding::integer;

    if (length <= 18)
        return;

    in.skipNextBytes (10);
    char type[4] {};
    in.read (type, 4);

    if (isChunk (type, "fl32") || isChunk (type, "FL32"))
        layout.coding = Coding::floatingPoint;
    else if (! isChunk (type, "NONE") && ! isChunk (type, "twos") && ! isChunk (type, "sowt"))
    {
        layout.coding = Coding::other;
        juce::String name;

        for (const auto c : type)
            name << (c >= ' ' && c <= '~' ? c : '?');

        layout.otherCoding = "AIFF-C type \"" + name + "\"";
    }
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
        else if (isChunk (id, "fmt ") && length >= 16)
        {
            readWavFormat (in, length, layout);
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
        else if (isChunk (id, "COMM") && length >= 18)
        {
            readAiffFormat (in, length, layout);
        }

        if (layout.problem.isNotEmpty())
            return;

        position = body + length + (length & 1);
    }
}
} // namespace

juce::String SampleDataLayout::unsupportedSamples() const
{
    switch (coding)
    {
        case Coding::integer:        return unsupportedSamples (bitsPerSample, false);
        case Coding::floatingPoint:  return unsupportedSamples (bitsPerSample, true);
        case Coding::other:          return "coded as " + otherCoding;
        case Coding::unknown:        break;
    }

    return {};
}

juce::String SampleDataLayout::unsupportedSamples (int bits, bool floatingPoint)
{
    const auto decoded = floatingPoint ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    return decoded ? juce::String() : juce::String (bits) + "-bit " + (floatingPoint ? "floating point" : "integers");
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

    const auto size = juce::ByteOrder::littleEndianInt (header + 4);

    if ((isChunk (header, "RIFF") || isChunk (header, "RF64")) && isChunk (header + 8, "WAVE"))
        readWav (in, layout, isChunk (header, "RF64"), (juce::uint64) size + 8);
    else if (isChunk (header, "FORM") && (isChunk (header + 8, "AIFF") || isChunk (header + 8, "AIFC")))
        readAiff (in, layout, 8 + (juce::int64) (juce::int32) juce::ByteOrder::bigEndianInt (header + 4));

    return layout;
}
