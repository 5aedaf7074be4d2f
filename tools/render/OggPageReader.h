#pragma once

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

#include <vector>

/** Finds the pages of an Ogg file one after another, the way libogg finds them (capture pattern,
    header, checksum over the whole page), without trusting any size beyond the file's end. What
    lies between two pages and is no page is passed over and noted: how many bytes, at how many
    capture patterns a page began that fails its checksum, and whether the file's end cuts one short.
    A page is at most 65,307 bytes, so the buffer stays small. Renderer's main thread.
*/
class OggPageReader
{
public:
    /** Reads the stream from its start. */
    explicit OggPageReader (juce::InputStream& source);

    /** Moves to the next page whose checksum holds; false at the end of the file. */
    bool next();

    /** The current page, for libogg. */
    ogg_page& page()  { return current; }

    /** What was passed over just before the current page (after the end: before the end). */
    struct PassedOver
    {
        juce::int64 bytes = 0;
        int brokenPages = 0;     // capture patterns whose page fails its checksum
        bool cutShort = false;   // a page that the file's end cuts short
    };

    const PassedOver& passedOver() const  { return skipped; }

private:
    enum class Check { page, broken, pastTheEnd };

    Check checkPage();
    bool fill (size_t needed);
    void passOver (size_t count);
    void skipToNextCapture();

    juce::InputStream& in;
    std::vector<unsigned char> buffer, pageBytes;
    size_t start = 0;              // the buffer's first unread byte
    ogg_page current {};
    PassedOver skipped;
};
