#include "OggVorbisDecoder.h"

namespace
{
// Granule positions are taken up to here, far from overflowing when they are added up: beyond,
// they are damaged (2^60 samples last 95,000 years at 384 kHz).
constexpr auto largestGranule = (juce::int64) 1 << 60;
} // namespace

/** The decoder of one link: libogg's packets of its stream, libvorbis's state from its headers,
    and its samples counted against its granule positions. */
struct OggVorbisDecoder::Link
{
    explicit Link (int serial)
    {
        ogg_stream_init (&stream, serial);
        vorbis_info_init (&info);
        vorbis_comment_init (&comment);
    }

    ~Link()
    {
        if (isDecoding)
        {
            vorbis_block_clear (&block);
            vorbis_dsp_clear (&dsp);
        }

        vorbis_comment_clear (&comment);
        vorbis_info_clear (&info);
        ogg_stream_clear (&stream);
    }

    ogg_stream_state stream {};
    vorbis_info info {};
    vorbis_comment comment {};
    vorbis_dsp_state dsp {};
    vorbis_block block {};
    int headers = 0;
    bool isDecoding = false, unreadable = false;

    long previousBlock = 0;
    juce::int64 packetSamples = 0;   // what the packets decoded so far yield, before any cut
    juce::int64 offset = 0;          // a granule position less packetSamples, as the last one gave it
    juce::int64 start = 0;           // the granule position of the link's first sample
    juce::int64 lastGranule = 0;     // given by the link's last page that gives one
    bool hasGranule = false, lostSomething = false, lostSinceGranule = false;
    juce::int64 delivered = 0;

    Link (const Link&) = delete;
    Link& operator= (const Link&) = delete;
};

OggVorbisDecoder::OggVorbisDecoder (juce::InputStream& source) : reader (source) {}

OggVorbisDecoder::~OggVorbisDecoder() = default;

bool OggVorbisDecoder::readHeaders()
{
    while (channels == 0)
        if (! step())
            return false;

    return true;
}

int OggVorbisDecoder::numChannels() const  { return channels; }
double OggVorbisDecoder::sampleRate() const  { return (double) rate; }

int OggVorbisDecoder::ready (float**& samples)
{
    for (;;)
    {
        // All of a packet's samples are taken before the next packet is decoded, as
        // libvorbisfile does: the cut at a link's end applies to its last packet's samples.
        if (link != nullptr && link->isDecoding)
            if (const auto n = vorbis_synthesis_pcmout (&link->dsp, &samples); n > 0)
                return n;

        if (! step())
            return 0;
    }
}

void OggVorbisDecoder::take (int numSamples)
{
    vorbis_synthesis_read (&link->dsp, numSamples);
    link->delivered += numSamples;
}

bool OggVorbisDecoder::step()
{
    if (link != nullptr && ! link->unreadable)
    {
        ogg_packet packet;
        const auto result = ogg_stream_packetout (&link->stream, &packet);

        if (result > 0)
        {
            decode (packet);
            return true;
        }

        if (result < 0)   // a hole: pages of the stream are missing (counted as they are found)
        {
            link->lostSomething = link->lostSinceGranule = true;
            return true;
        }
    }

    return nextPage();
}

bool OggVorbisDecoder::nextPage()
{
    if (finished)
        return false;

    const auto found = reader.next();
    streams.passedOver (reader.passedOver(), ! found);

    if (! found)
    {
        finishLink();
        streams.end();
        total.missingIsKnown = streams.damage.strayPages == 0 && streams.damage.unendedStreams == 0;
        finished = true;
        return false;
    }

    auto& page = reader.page();
    const auto role = streams.follow (page);

    if (role == OggChain::Role::streamBegins)
    {
        finishLink();
        link = std::make_unique<Link> (ogg_page_serialno (&page));
    }

    if (role != OggChain::Role::passedOver && link != nullptr)
    {
        if (const auto granule = ogg_page_granulepos (&page); granule >= 0)
            link->lastGranule = juce::jmin ((juce::int64) granule, largestGranule);

        if (! link->unreadable)
            ogg_stream_pagein (&link->stream, &page);
    }

    return true;
}

void OggVorbisDecoder::decode (ogg_packet& packet)
{
    auto& l = *link;

    if (! l.isDecoding)
    {
        if (vorbis_synthesis_headerin (&l.info, &l.comment, &packet) != 0)
        {
            l.unreadable = true;
            ++streams.damage.unreadableHeaders;
            return;
        }

        if (++l.headers < 3)
            return;

        // A link of another format is refused by the chain's check: it is never decoded.
        if ((channels != 0 && (l.info.channels != channels || l.info.rate != rate)) || vorbis_synthesis_init (&l.dsp, &l.info) != 0)
        {
            l.unreadable = true;
            return;
        }

        vorbis_block_init (&l.dsp, &l.block);
        l.isDecoding = true;

        if (channels == 0)
        {
            channels = l.info.channels;
            rate = l.info.rate;
        }

        return;
    }

    const auto size = vorbis_packet_blocksize (&l.info, &packet);

    if (size > 0 && vorbis_synthesis (&l.block, &packet) == 0 && vorbis_synthesis_blockin (&l.dsp, &l.block) == 0)
    {
        // Each packet after the first yields a quarter of its own block and of the one before.
        l.packetSamples += l.previousBlock > 0 ? l.previousBlock / 4 + size / 4 : 0;
        l.previousBlock = size;
    }
    else
    {
        ++streams.damage.undecodablePackets;
        l.lostSomething = l.lostSinceGranule = true;
    }

    // The last packet that a page completes carries the page's granule position: the position
    // after its samples.
    if (packet.granulepos < 0)
        return;

    const auto granule = juce::jmin ((juce::int64) packet.granulepos, largestGranule);

    if (! l.hasGranule)
    {
        // The first position says where the link begins: later than 0 when it gives more than
        // its packets yield (a cut from a longer stream); where it gives less, libvorbis cuts the
        // difference off the start. Where packets were lost before it, the start is taken as 0.
        l.start = l.lostSomething ? 0 : juce::jmax ((juce::int64) 0, granule - l.packetSamples);
        l.hasGranule = true;
    }
    else if (packet.e_o_s == 0 && ! l.lostSinceGranule && granule != l.packetSamples + l.offset)
    {
        ++streams.damage.granuleJumps;
    }

    l.offset = granule - l.packetSamples;
    l.lostSinceGranule = false;
}

void OggVorbisDecoder::finishLink()
{
    if (link == nullptr)
        return;

    const auto claimed = juce::jmax ((juce::int64) 0, link->lastGranule - link->start);
    total.claimed = juce::jmin (largestGranule, total.claimed + claimed);
    total.delivered += link->delivered;
    total.missing = juce::jmin (largestGranule, total.missing + juce::jmax ((juce::int64) 0, claimed - link->delivered));
    link.reset();
}
