#include "WavChunks.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr auto chunkType = &SampleDataLayout::chunkType;

// A "fmt " chunk's format, read as the framework's WAV reader reads it: 16 bytes whatever the
// chunk's length; PCM and IEEE float, plain or as WAVE_FORMAT_EXTENSIBLE (of at least 40 bytes)
// with the PCM, ambisonic or float sub-format. Answers false for Ogg Vorbis in a WAV, which the
// reader hands to the Ogg reader at once, leaving the rest of the file unread.
bool readFormat (juce::InputStream& in, juce::uint32 length, SampleDataLayout& layout)
{
    using Coding = SampleFormat::Coding;
    auto& format = layout.format;
    const auto tag = (juce::uint16) in.readShort();
    format.numChannels = (juce::uint16) in.readShort();
    format.sampleRate = (double) (juce::uint32) in.readInt();
    in.skipNextBytes (4);
    const auto blockAlign = (juce::uint16) in.readShort();
    format.bitsPerSample = (juce::uint16) in.readShort();
    format.coding = tag == 1 ? Coding::integer : tag == 3 ? Coding::floatingPoint : Coding::other;
    format.otherCoding = "WAV format 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4);

    if (tag >= 0x674f && tag <= 0x6771)
    {
        format.coding = Coding::unknown;
        return false;
    }

    const auto chunkTooShort = [&] (int needed)
    {
        layout.refuse ("its \"fmt \" chunk is " + juce::String (length) + " bytes long, too short for "
                       + (needed == 16 ? juce::String ("a format") : "the format it names (" + juce::String (needed) + " bytes)")
                       + " (a damaged file)");
    };

    if (length < 16)
        chunkTooShort (16);

    if (tag == 0xfffe)
    {
        format.coding = Coding::other;
        format.otherCoding = "a WAV extensible sub-format it does not know";

        if (length < 40)
        {
            chunkTooShort (40);
            return true;
        }

        in.skipNextBytes (8);
        char guid[16] {};
        in.read (guid, 16);

        // KSDATAFORMAT_SUBTYPE_PCM, _IEEE_FLOAT and the ambisonic PCM one.
        static const char pcmTail[] { 0x00, 0x00, 0x10, 0x00, (char) 0x80, 0x00, 0x00, (char) 0xaa, 0x00, 0x38, (char) 0x9b, 0x71 };
        static const char ambisonicTail[] { 0x21, 0x07, (char) 0xd3, 0x11, (char) 0x86, 0x44, (char) 0xc8, (char) 0xc1, (char) 0xca, 0x00, 0x00, 0x00 };
        const auto first = juce::ByteOrder::littleEndianInt (guid);

        if (std::memcmp (guid + 4, pcmTail, 12) == 0 && (first == 1 || first == 3))
            format.coding = first == 1 ? Coding::integer : Coding::floatingPoint;
        else if (std::memcmp (guid + 4, ambisonicTail, 12) == 0 && first == 1)
            format.coding = Coding::integer;
    }

    // The reader steps through the samples by channels times bits, whatever the frame size given.
    if (format.coding != Coding::other && format.undecodable().isEmpty() && blockAlign != format.bytesPerFrame())
        layout.refuse ("its \"fmt \" chunk gives " + juce::String (blockAlign) + " bytes per frame, but "
                       + juce::String (format.numChannels) + (format.numChannels == 1 ? " channel" : " channels") + " of "
                       + juce::String (format.bitsPerSample) + " bits take " + juce::String (format.bytesPerFrame())
                       + " (a damaged file)");

    return true;
}
} // namespace

void WavChunks::read (juce::InputStream& in, SampleDataLayout& layout, bool isRF64, juce::uint64 end)
{
    juce::int64 rf64DataSize = 0;

    // The reader takes the RF64 sizes from a "ds64" chunk right after "WAVE".
    if (isRF64)
    {
        const auto id = in.readInt();
        const auto length = (juce::uint32) in.readInt();

        if (id != chunkType ("ds64"))
            return layout.refuse ("it is an RF64 file without its \"ds64\" chunk of sizes (a damaged file)");

        if (length < 28)
            return layout.refuse ("its \"ds64\" chunk is " + juce::String (length) + " bytes long, too short for its sizes (a damaged file)");

        if (20 + (juce::int64) length > layout.fileSize)
            return layout.refuse (SampleDataLayout::runsPastTheEnd (id));

        end = (juce::uint64) in.readInt64() + 8;
        rf64DataSize = in.readInt64();
        in.setPosition (20 + length + (length & 1));
    }

    // The chunks the reader reads; at an empty chunk of any other kind, it stops.
    static const char* const known[] { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ",
                                       "axml", "iXML", "LIST", "acid", "Trkn" };
    const auto isKnown = [] (int id) { return std::any_of (std::begin (known), std::end (known), [id] (auto* k) { return id == chunkType (k); }); };
    int formats = 0, dataChunks = 0;

    // Like the reader, a chunk header cut off by the end of the file reads as zeros.
    for (auto position = in.getPosition(); (juce::uint64) position < end && position < layout.fileSize;)
    {
        in.setPosition (position);
        const auto id = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        const auto body = position + 8;
        auto span = (juce::int64) length;

        if (id == chunkType ("data"))
        {
            ++dataChunks;
            layout.setSampleData (body, isRF64 ? rf64DataSize : (juce::int64) length);

            if (isRF64 && rf64DataSize > 0)
                span = rf64DataSize;
        }
        else if (! isKnown (id) && body > layout.fileSize)
        {
            break;   // a few bytes too short for a chunk
        }
        else if (! isKnown (id) && length == 0)
        {
            // The reader reads no further.
            if (formats == 0 || dataChunks == 0)
                return layout.refuse ("its chunks end at an empty " + SampleDataLayout::nameOf (id) + " chunk, with no "
                                      + (formats == 0 && dataChunks == 0 ? "format or audio" : formats == 0 ? "format" : "audio")
                                      + " before it (a damaged file)");
            break;
        }
        else if (body + span > layout.fileSize)
        {
            layout.refuse (SampleDataLayout::runsPastTheEnd (id));
        }
        else if (id == chunkType ("fmt "))
        {
            ++formats;

            if (! readFormat (in, length, layout))
                return;
        }

        if (layout.problem.isNotEmpty())
            return;

        position = body + span + (span & 1);
    }

    if (formats != 1)
        return layout.refuse (SampleDataLayout::notOne (formats, "fmt ", "a WAV file"));

    if (dataChunks != 1)
        return layout.refuse (SampleDataLayout::notOne (dataChunks, "data", "a WAV file"));

    if (const auto bytesPerFrame = layout.format.bytesPerFrame(); bytesPerFrame > 0)
        layout.claimedFrames = layout.claimedBytes / bytesPerFrame;
}
