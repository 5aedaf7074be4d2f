#include "OggChain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int headerSize = 27;

juce::uint32 pageChecksum (const juce::uint8* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 i = 0; i < 256; ++i)
        {
            auto r = i << 24;

            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;

            t[i] = r;
        }

        return t;
    }();

    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];

    return crc;
}

struct Stream
{
    juce::uint32 serial;
    int channels;
    juce::uint32 rate;
};

juce::String describe (const Stream& s)
{
    return juce::String (s.channels) + (s.channels == 1 ? " channel" : " channels") + " at " + juce::String (s.rate) + " Hz";
}

/** Reads the whole file page by page: a page is at most 65,307 bytes, so the buffer stays small. */
class PageReader
{
public:
    explicit PageReader (const juce::File& file) : in (file) {}

    bool openedOk() const  { return in.openedOk(); }

    /** The next page whose checksum holds, as libogg would find it; false at the end. */
    bool next()
    {
        for (;;)
        {
            if (! fill (headerSize))
                return false;

            if (std::memcmp (buffer.data() + start, "OggS", 4) != 0 || buffer[start + 4] != 0)
            {
                skipToNextCapture();
                continue;
            }

            const auto numSegments = (size_t) buffer[start + 26];

            if (! fill (headerSize + numSegments))
                return false;

            size_t bodySize = 0;

            for (size_t i = 0; i < numSegments; ++i)
                bodySize += buffer[start + headerSize + i];

            const auto pageSize = headerSize + numSegments + bodySize;

            if (! fill (pageSize))
                return false;

            page.assign (buffer.begin() + (std::ptrdiff_t) start, buffer.begin() + (std::ptrdiff_t) (start + pageSize));
            const auto stored = juce::ByteOrder::littleEndianInt (page.data() + 22);
            std::memset (page.data() + 22, 0, 4);

            if (pageChecksum (page.data(), page.size()) != stored)
            {
                skipToNextCapture();   // not a page: libogg looks for the next capture pattern
                continue;
            }

            start += pageSize;
            return true;
        }
    }

    bool isFirstOfStream() const          { return (page[5] & 0x02) != 0; }
    juce::uint32 serial() const           { return juce::ByteOrder::littleEndianInt (page.data() + 14); }

    /** The page's first packet, as far as this page holds it. */
    std::pair<const juce::uint8*, size_t> firstPacket() const
    {
        const auto numSegments = (size_t) page[26];
        size_t size = 0;

        for (size_t i = 0; i < numSegments; ++i)
        {
            size += page[headerSize + i];

            if (page[headerSize + i] < 255)
                break;
        }

        return { page.data() + headerSize + numSegments, size };
    }

private:
    /** Makes sure that the given number of bytes from start are in the buffer; false at the end. */
    bool fill (size_t needed)
    {
        if (buffer.size() - start >= needed)
            return true;

        buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) start);
        start = 0;

        while (buffer.size() < needed)
        {
            const auto had = buffer.size();
            buffer.resize (juce::jmax (needed, had + 65536));
            const auto got = in.read (buffer.data() + had, (int) (buffer.size() - had));
            buffer.resize (had + (size_t) juce::jmax (0, got));

            if (got <= 0)
                return false;
        }

        return true;
    }

    void skipToNextCapture()
    {
        for (++start;; ++start)
        {
            if (! fill (4))
                return;

            if (std::memcmp (buffer.data() + start, "OggS", 4) == 0)
                return;
        }
    }

    juce::FileInputStream in;
    std::vector<juce::uint8> buffer, page;
    size_t start = 0;
};
} // namespace

juce::String OggChain::problemWith (const juce::File& file)
{
    PageReader pages (file);

    if (! pages.openedOk())
        return {};

    // A set: a damaged file may begin a stream on every one of its pages.
    std::unordered_set<juce::uint32> serials;
    std::vector<Stream> streams;

    while (pages.next())
    {
        if (! pages.isFirstOfStream())
            continue;

        const auto serial = pages.serial();

        if (! serials.insert (serial).second)
            return "a stream in it begins again under the serial number of an earlier one (a damaged file)";

        // The Vorbis identification header: type 1, "vorbis", version, channels, rate.
        const auto [packet, size] = pages.firstPacket();

        if (size < 16 || packet[0] != 1 || std::memcmp (packet + 1, "vorbis", 6) != 0)
            continue;   // another codec's stream, which the Vorbis decoder passes over

        streams.push_back ({ serial, (int) packet[11], juce::ByteOrder::littleEndianInt (packet + 12) });

        if (streams.back().channels != streams.front().channels || streams.back().rate != streams.front().rate)
            return "it chains Ogg streams of different formats (stream 1: " + describe (streams.front()) + ", stream "
                 + juce::String ((int) streams.size()) + ": " + describe (streams.back()) + ")";
    }

    return {};
}
