#pragma once

#include "OggPageReader.h"

#include <unordered_map>

/** What is damaged in an Ogg file's pages and packets, each kind counted. */
struct OggDamage
{
    juce::int64 bytesPassedOver = 0;   // bytes between pages that are no page, nor part of one
    int brokenPages = 0;               // pages that fail their checksum
    bool cutShort = false;             // the file ends inside a page
    juce::int64 missingPages = 0;      // pages missing from a stream's sequence of page numbers
    int strayPages = 0;                // pages of no stream begun in the file, or out of their place
    int unendedStreams = 0;            // streams whose last page is missing
    int unreadableHeaders = 0;         // streams whose Vorbis headers cannot be read
    int undecodablePackets = 0;        // audio packets the decoder cannot decode
    int granuleJumps = 0;              // granule positions that do not follow from the packets before them

    /** How many times damage was met: 0 for an intact file. */
    juce::int64 count() const;

    /** What was met, as a list such as "1 page fails its checksum, 1 page is missing". */
    juce::String describe() const;
};

/** Follows the logical streams of an Ogg file page by page, for the Vorbis decoder: which Vorbis
    stream a page belongs to, what in the file's structure cannot be rendered, and which pages are
    damaged, missing or out of place. An Ogg file may chain Vorbis streams one after another, each
    beginning with its own identification header; streams of other kinds may play beside one
    (video, metadata) and are passed over.

    A file cannot be rendered when its Vorbis streams differ in channels or rate (the renderer has
    one format for the whole file), when a stream begins again under a serial number already used
    (each stream of a file has a serial number of its own), when Vorbis streams play at the same
    time (multiplexed: there is no one signal to render from them), or when a stream of another
    kind plays alone (audio that no Vorbis decoder can render). Renderer's main thread.
*/
class OggChain
{
public:
    enum class Role
    {
        streamBegins,   // the first page of a Vorbis stream: a new link for the decoder
        audio,          // a page of the Vorbis stream being decoded
        passedOver      // a page of another kind of stream, or one the decoder must not see
    };

    /** What the page is to the decoder. */
    Role follow (const ogg_page& page);

    /** Notes what the page reader passed over before the current page, or before the end. */
    void passedOver (const OggPageReader::PassedOver& skipped, bool atTheEnd);

    /** Notes the end of the file: what has not ended, and what plays alone. */
    void end();

    /** Why the file cannot be rendered; empty when it can. */
    const juce::String& problem() const  { return whyNot; }

    /** True once a page was found. */
    bool hasPages() const  { return pageIndex > 0; }

    /** Damage met in the file's pages. */
    OggDamage damage;

private:
    struct Stream
    {
        juce::uint32 serial = 0;
        bool isVorbis = false, ended = false;
        long lastPage = 0;
        juce::int64 firstIndex = 0, lastIndex = 0;   // the pages' places in the file
        int channels = 0;
        juce::uint32 rate = 0;
        juce::String kind;                           // how another kind's first packet begins
    };

    Role beginStream (const ogg_page& page);
    Stream* find (juce::uint32 serial);
    void add (const Stream&);

    std::vector<Stream> streams;
    std::unordered_map<juce::uint32, size_t> indexOfSerial;
    int vorbisStreams = 0;
    int current = -1;           // the Vorbis stream being decoded, in streams
    int firstVorbis = -1;
    juce::int64 pageIndex = 0;
    juce::String whyNot;
};
