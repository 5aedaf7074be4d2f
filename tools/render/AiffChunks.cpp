#include "AiffChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr auto chunkType = &SampleDataLayout::chunkType;

// An 80-bit extended float (sign, 15-bit exponent, 64-bit mantissa with its integer bit), as the
// "COMM" chunk gives the sample rate.
double extendedFloat (const juce::uint8* bytes)
{
    const auto signAndExponent = (int) juce::ByteOrder::bigEndianShort (bytes);
    const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);
    const auto value = std::ldexp ((double) mantissa, (signAndExponent & 0x7fff) - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -value : value;
}

// A "COMM" chunk's format, read as the framework's AIFF reader reads it: big-endian integers
// (AIFF, or AIFF-C "NONE" or "twos"), little-endian integers ("sowt") or floats ("fl32", "FL32").
// Answers false where the reader stops reading the file: at a sample rate it cannot take, or a
// compression type it does not know.
bool readFormat (juce::InputStream& in, juce::uint32 length, SampleDataLayout& layout)
{
    using Coding = SampleFormat::Coding;
    auto& format = layout.format;
    format.numChannels = (juce::uint16) in.readShortBigEndian();
    layout.claimedFrames = (juce::uint32) in.readIntBigEndian();
    format.bitsPerSample = (juce::uint16) in.readShortBigEndian();
    format.coding = Coding::integer;

    juce::uint8 rate[10] {};
    in.read (rate, 10);
    format.sampleRate = extendedFloat (rate);

    if (length < 18)
        layout.refuse ("its \"COMM\" chunk is " + juce::String (length) + " bytes long, too short for a format (a damaged file)");

    // The reader takes rates from 2 Hz to below 2^30 Hz only.
    if ((rate[0] & 0x80) != 0 || rate[0] <= 0x3f || rate[0] > 0x40 || (rate[0] == 0x40 && rate[1] > 0x1c))
        return false;

    if (length <= 18)
        return true;

    char type[4] {};
    in.read (type, 4);
    const auto is = [&type] (const char* name) { return std::memcmp (type, name, 4) == 0; };

    if (is ("fl32") || is ("FL32"))
        format.coding = Coding::floatingPoint;
    else if (! is ("NONE") && ! is ("twos") && ! is ("sowt"))
    {
        format.coding = Coding::other;
        juce::String name;

        for (const auto c : type)
            name << (c >= ' ' && c <= '~' ? c : '?');

        format.otherCoding = "AIFF-C type \"" + name + "\"";
        return false;
    }

    return true;
}
} // namespace

void AiffChunks::read (juce::InputStream& in, SampleDataLayout& layout, juce::int64 end)
{
    // The chunks the reader reads; past any other kind it reads on only until it has all three of
    // "FVER", "COMM" and "SSND".
    static const char* const readKinds[] { "FVER", "COMM", "SSND", "MARK", "COMT", "INST", "basc", "cate" };
    const auto isRead = [] (int id) { return std::any_of (std::begin (readKinds), std::end (readKinds), [id] (auto* k) { return id == chunkType (k); }); };
    int formats = 0, dataChunks = 0;
    bool hasVersion = false;

    for (juce::int64 position = 12; position < end && position < layout.fileSize;)
    {
        in.setPosition (position);
        const auto id = in.readInt();
        const auto length = (juce::uint32) in.readIntBigEndian();
        const auto body = position + 8;

        if (id == chunkType ("SSND"))
        {
            ++dataChunks;
            const auto offset = in.readIntBigEndian();

            if (length < 8)
                layout.refuse ("its \"SSND\" chunk is " + juce::String (length) + " bytes long, too short for its header (a damaged file)");
            else if (offset < 0)
                layout.refuse ("its \"SSND\" chunk gives a negative offset (" + juce::String (offset) + ") for its samples (a damaged file)");
            else if ((juce::int64) offset > (juce::int64) length - 8)
                layout.refuse ("its \"SSND\" chunk gives an offset (" + juce::String (offset) + ") past its end (a damaged file)");
            else
                layout.setSampleData (body + 8 + offset, (juce::int64) length - 8 - offset);
        }
        else if (body > layout.fileSize && ! isRead (id))
        {
            break;   // a few bytes too short for a chunk: the reader stops there
        }
        else if (body + (juce::int64) length > layout.fileSize)
        {
            layout.refuse (SampleDataLayout::runsPastTheEnd (id));
        }
        else if (id == chunkType ("FVER"))
        {
            hasVersion = true;
            const auto version = (juce::uint32) in.readIntBigEndian();

            if (length < 4)
                layout.refuse ("its \"FVER\" chunk is " + juce::String (length) + " bytes long, too short for a version (a damaged file)");
            else if (version != 0 && version != 0xa2805140)
                layout.refuse ("its \"FVER\" chunk gives an AIFF-C version it does not know (0x"
                               + juce::String::toHexString ((juce::int64) version) + ") (a damaged file)");
        }
        else if (id == chunkType ("COMM"))
        {
            ++formats;

            if (! readFormat (in, length, layout))
                return;
        }
        else if (! isRead (id) && hasVersion && formats > 0 && dataChunks > 0)
        {
            break;
        }

        if (layout.problem.isNotEmpty())
            return;

        position = body + length + ((body + length) & 1);
    }

    if (formats != 1)
        return layout.refuse (SampleDataLayout::notOne (formats, "COMM", "an AIFF file"));

    if (dataChunks != 1)
        layout.refuse (SampleDataLayout::notOne (dataChunks, "SSND", "an AIFF file"));
}
