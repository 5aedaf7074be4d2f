#pragma once

#include "OggChain.h"

#include <vorbis/codec.h>

#include <memory>

/** Decodes the Vorbis audio of an Ogg file from its start, link after link of a chain, with
    libogg and libvorbis. Each link is decoded on its own, from its own headers, with the start
    and end that its granule positions give (the first audio page's granule position may cut
    samples off the start, the last page's off the end), so a link yields the samples that
    libvorbisfile yields for a file of that link alone. It counts the samples it delivers, and
    what the granule positions say each link holds, and notes damage: pages that fail their
    checksum, bytes that are no page, missing pages, packets it cannot decode, granule positions
    that do not follow from the audio. Renderer's main thread.
*/
class OggVorbisDecoder
{
public:
    /** Reads the stream from its start; the stream must outlive the decoder. */
    explicit OggVorbisDecoder (juce::InputStream& source);
    ~OggVorbisDecoder();

    /** Reads up to the end of the first Vorbis headers that can be read: false when none can. */
    bool readHeaders();

    int numChannels() const;
    double sampleRate() const;

    /** The samples ready to be taken, decoding more as needed (0 at the end of the file), and
        where they are. */
    int ready (float**& samples);

    /** Marks the first of the ready samples as taken. */
    void take (int numSamples);

    /** What the file holds, once the decoder has reached its end. */
    struct Count
    {
        juce::int64 delivered = 0;       // the samples decoded
        juce::int64 claimed = 0;         // what the granule positions say the links hold
        juce::int64 missing = 0;         // what the links held that was not decoded
        bool missingIsKnown = true;      // false where a stream's pages or end are lost
    };

    const Count& count() const       { return total; }
    const OggChain& chain() const    { return streams; }

    OggVorbisDecoder (const OggVorbisDecoder&) = delete;
    OggVorbisDecoder& operator= (const OggVorbisDecoder&) = delete;

private:
    struct Link;

    bool step();
    bool nextPage();
    void decode (ogg_packet& packet);
    void finishLink();

    OggPageReader reader;
    OggChain streams;
    std::unique_ptr<Link> link;
    int channels = 0;
    long rate = 0;
    bool finished = false;
    Count total;
};
