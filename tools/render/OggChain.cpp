#include "OggChain.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
juce::String quantity (juce::int64 n, const char* one, const char* many)
{
    return juce::String (n) + " " + (n == 1 ? one : many);
}

juce::String describe (int channels, juce::uint32 rate)
{
    return juce::String (channels) + (channels == 1 ? " channel" : " channels") + " at " + juce::String (rate) + " Hz";
}

/** The page's first packet, as far as this page holds it. */
std::pair<const unsigned char*, size_t> firstPacket (const ogg_page& page)
{
    const auto numSegments = (size_t) page.header[26];
    size_t size = 0;

    for (size_t i = 0; i < numSegments; ++i)
    {
        size += page.header[27 + i];

        if (page.header[27 + i] < 255)
            break;
    }

    return { page.body, size };
}
} // namespace

juce::int64 OggDamage::count() const
{
    return (bytesPassedOver > 0 ? 1 : 0) + brokenPages + (cutShort ? 1 : 0) + missingPages + strayPages + unendedStreams + unreadableHeaders
         + undecodablePackets + granuleJumps;
}

juce::String OggDamage::describe() const
{
    juce::StringArray parts;

    if (brokenPages > 0)
        parts.add (quantity (brokenPages, "page fails its checksum", "pages fail their checksums"));

    if (bytesPassedOver > 0)
        parts.add (quantity (bytesPassedOver, "byte is no Ogg page", "bytes are no Ogg page"));

    if (cutShort)
        parts.add ("the file ends inside a page");

    if (missingPages > 0)
        parts.add (quantity (missingPages, "page is missing", "pages are missing"));

    if (strayPages > 0)
        parts.add (quantity (strayPages, "page belongs to no stream", "pages belong to no stream"));

    if (unendedStreams > 0)
        parts.add (quantity (unendedStreams, "stream ends without its last page", "streams end without their last page"));

    if (unreadableHeaders > 0)
        parts.add ("the headers of " + quantity (unreadableHeaders, "stream cannot be read", "streams cannot be read"));

    if (undecodablePackets > 0)
        parts.add (quantity (undecodablePackets, "packet cannot be decoded", "packets cannot be decoded"));

    if (granuleJumps > 0)
        parts.add (quantity (granuleJumps, "granule position does not follow from the audio before it",
                          "granule positions do not follow from the audio before them"));

    return parts.joinIntoString (", ");
}

OggChain::Role OggChain::follow (const ogg_page& page)
{
    ++pageIndex;

    if (ogg_page_bos (&page) != 0)
        return beginStream (page);

    auto* stream = find ((juce::uint32) ogg_page_serialno (&page));
    const auto number = ogg_page_pageno (&page);

    // A page of a stream whose first page is lost (or whose serial number is damaged), one after
    // its stream's end, or one out of its place (a copy) holds nothing the decoder may take.
    if (stream == nullptr || stream->ended || number <= stream->lastPage)
    {
        ++damage.strayPages;
        return Role::passedOver;
    }

    stream->lastIndex = pageIndex;
    stream->ended = ogg_page_eos (&page) != 0;

    if (! stream->isVorbis)
        return Role::passedOver;

    if (stream != &streams[(size_t) current])
    {
        if (whyNot.isEmpty())
            whyNot = "it holds Vorbis streams that play at the same time (multiplexed); only one Vorbis stream at a time can be rendered";

        return Role::passedOver;
    }

    damage.missingPages += number - stream->lastPage - 1;
    stream->lastPage = number;
    return Role::audio;
}

OggChain::Role OggChain::beginStream (const ogg_page& page)
{
    const auto serial = (juce::uint32) ogg_page_serialno (&page);

    if (find (serial) != nullptr)
    {
        if (whyNot.isEmpty())
            whyNot = "a stream in it begins again under the serial number of an earlier one (a damaged file)";

        ++damage.strayPages;
        return Role::passedOver;
    }

    Stream stream;
    stream.serial = serial;
    stream.lastPage = ogg_page_pageno (&page);
    stream.firstIndex = stream.lastIndex = pageIndex;
    stream.ended = ogg_page_eos (&page) != 0;

    // The Vorbis identification header: type 1, "vorbis", version, channels, rate.
    const auto [packet, size] = firstPacket (page);
    stream.isVorbis = size >= 16 && packet[0] == 1 && std::memcmp (packet + 1, "vorbis", 6) == 0;

    if (! stream.isVorbis)
    {
        for (size_t i = 0; i < juce::jmin (size, (size_t) 8); ++i)
            if (juce::CharacterFunctions::isLetterOrDigit ((char) packet[i]))
                stream.kind << (char) packet[i];

        add (stream);
        return Role::passedOver;
    }

    stream.channels = packet[11];
    stream.rate = juce::ByteOrder::littleEndianInt (packet + 12);

    // A stream that had not ended lost its last page, unless its pages come again (multiplexed).
    if (current >= 0 && ! streams[(size_t) current].ended)
        ++damage.unendedStreams;

    if (firstVorbis < 0)
        firstVorbis = (int) streams.size();

    const auto& first = firstVorbis < (int) streams.size() ? streams[(size_t) firstVorbis] : stream;
    const auto number = ++vorbisStreams;

    if ((stream.channels != first.channels || stream.rate != first.rate) && whyNot.isEmpty())
        whyNot = "it chains Ogg streams of different formats (stream 1: " + describe (first.channels, first.rate) + ", stream "
               + juce::String (number) + ": " + describe (stream.channels, stream.rate) + ")";

    current = (int) streams.size();
    add (stream);
    return Role::streamBegins;
}

void OggChain::passedOver (const OggPageReader::PassedOver& skipped, bool atTheEnd)
{
    damage.brokenPages += skipped.brokenPages;
    damage.cutShort = damage.cutShort || skipped.cutShort;

    // Bytes that are no part of a page are counted where no broken page explains them. After the
    // last page they are no audio (a tag, say).
    if (! atTheEnd && skipped.brokenPages == 0)
        damage.bytesPassedOver += skipped.bytes;
}

void OggChain::end()
{
    if (current >= 0 && ! streams[(size_t) current].ended)
        ++damage.unendedStreams;

    // A stream of another kind that no Vorbis stream plays beside is audio of its own (another
    // codec's link in the chain), which would be left out. The streams are in the order they
    // begin: the Vorbis streams begun up to another stream's last page, and the latest last page
    // among them, tell whether one plays beside it.
    std::vector<std::pair<juce::int64, juce::int64>> vorbisFirstAndLatestLast;

    for (const auto& s : streams)
        if (s.isVorbis)
            vorbisFirstAndLatestLast.emplace_back (s.firstIndex, juce::jmax (s.lastIndex, vorbisFirstAndLatestLast.empty()
                                                                                             ? s.lastIndex
                                                                                             : vorbisFirstAndLatestLast.back().second));

    for (const auto& other : streams)
    {
        if (other.isVorbis || whyNot.isNotEmpty())
            continue;

        const auto after = std::upper_bound (vorbisFirstAndLatestLast.begin(), vorbisFirstAndLatestLast.end(),
                                             std::make_pair (other.lastIndex, std::numeric_limits<juce::int64>::max()));
        const auto beside = after != vorbisFirstAndLatestLast.begin() && std::prev (after)->second >= other.firstIndex;

        if (! beside)
            whyNot = "it holds a stream that is not Vorbis (it begins \"" + other.kind + "\"); only Ogg Vorbis can be rendered";
    }
}

// A map: a damaged file may begin a stream on every one of its pages.
OggChain::Stream* OggChain::find (juce::uint32 serial)
{
    const auto found = indexOfSerial.find (serial);
    return found != indexOfSerial.end() ? &streams[found->second] : nullptr;
}

void OggChain::add (const Stream& stream)
{
    indexOfSerial[stream.serial] = streams.size();
    streams.push_back (stream);
}
