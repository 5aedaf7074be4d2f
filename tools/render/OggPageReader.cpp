/*
 * Finds the pages of an Ogg byte stream by scanning for the "OggS" capture pattern, sizing each
 * candidate from its segment table and checking its CRC with libogg before handing it out. next
 * drives the search and resets skipped on each call, so passedOver only covers the gap before the
 * page it returns. checkPage sizes and verifies one candidate. fill keeps the unread bytes at the
 * front of buffer and tops it up from the input. passOver and skipToNextCapture move start forward
 * and count the bytes they pass over.
 */
#include "OggPageReader.h"

#include <cstring>

namespace
{
constexpr size_t headerSize = 27;
}

OggPageReader::OggPageReader (juce::InputStream& source) : in (source)
{
    // The reader always begins at the file's start, wherever the stream stood.
    in.setPosition (0);
}

bool OggPageReader::next()
{
    skipped = {};
    auto runsPastTheEnd = false;   // a page began since the last good one that runs past the file's end

    for (;;)
    {
        if (! fill (headerSize))
        {
            // The file's last bytes, too few for a page header.
            const auto rest = buffer.size() - start;
            // Leftover bytes that begin with a capture pattern are a page that the end of the file
            // cuts short.
            runsPastTheEnd = runsPastTheEnd || (rest >= 4 && std::memcmp (buffer.data() + start, "OggS", 4) == 0);
            passOver (rest);
            skipped.cutShort = runsPastTheEnd;
            return false;
        }

        if (std::memcmp (buffer.data() + start, "OggS", 4) != 0)
        {
            skipToNextCapture();
            continue;
        }

        if (const auto check = checkPage(); check != Check::page)
        {
            // A page begins here but is no good: libogg looks for the next capture pattern. One
            // that runs past the end is cut short, unless a good page follows it after all.
            if (check == Check::pastTheEnd && ! runsPastTheEnd)
                runsPastTheEnd = true;
            else
                ++skipped.brokenPages;

            skipToNextCapture();
            continue;
        }

        // A page that seemed to run past the end was in fact followed by a good page, so it counts
        // as broken rather than cut short.
        skipped.brokenPages += runsPastTheEnd ? 1 : 0;
        start += pageBytes.size();
        return true;
    }
}

OggPageReader::Check OggPageReader::checkPage()
{
    // Byte 26 gives the number of segments (up to 255), and each lacing value adds up to 255 body
    // bytes.
    const auto numSegments = (size_t) buffer[start + 26];

    if (buffer[start + 4] != 0)
        return Check::broken;   // only version 0 exists

    if (! fill (headerSize + numSegments))
        return Check::pastTheEnd;

    size_t bodySize = 0;

    for (size_t i = 0; i < numSegments; ++i)
        bodySize += buffer[start + headerSize + i];

    const auto pageSize = headerSize + numSegments + bodySize;

    if (! fill (pageSize))
        return Check::pastTheEnd;

    pageBytes.assign (buffer.begin() + (std::ptrdiff_t) start, buffer.begin() + (std::ptrdiff_t) (start + pageSize));
    // current points into the copy in pageBytes, not into buffer, so the page stays valid when
    // fill later erases or grows buffer.
    current.header = pageBytes.data();
    current.header_len = (long) (headerSize + numSegments);
    current.body = pageBytes.data() + current.header_len;
    current.body_len = (long) bodySize;

    unsigned char stored[4];
    std::memcpy (stored, pageBytes.data() + 22, 4);
    // libogg writes the checksum it computes into bytes 22 to 25; if they match the saved copy,
    // the stored checksum held.
    ogg_page_checksum_set (&current);
    return std::memcmp (stored, pageBytes.data() + 22, 4) == 0 ? Check::page : Check::broken;
}

bool OggPageReader::fill (size_t needed)
{
    if (buffer.size() - start >= needed)
        return true;

    // Consumed bytes are dropped before reading, so buffer holds roughly one page plus one read.
    buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) start);
    start = 0;

    while (buffer.size() < needed)
    {
        const auto had = buffer.size();
        // Reads at least 64 KiB at a time: with needed 27 and had 10, the buffer grows to 65,546
        // bytes before the read.
        buffer.resize (juce::jmax (needed, had + 65536));
        const auto got = in.read (buffer.data() + had, (int) (buffer.size() - had));
        buffer.resize (had + (size_t) juce::jmax (0, got));

        // At the end of the input, the bytes already read stay in buffer so that next can count
        // them.
        if (got <= 0)
            return false;
    }

    return true;
}

void OggPageReader::passOver (size_t count)
{
    if (count == 0)
        return;

    skipped.bytes += (juce::int64) count;
    start += count;
}

void OggPageReader::skipToNextCapture()
{
    // The byte under start is passed over first so the same capture pattern is not found again;
    // fewer than 4 bytes left ends the search.
    passOver (1);

    while (fill (4) && std::memcmp (buffer.data() + start, "OggS", 4) != 0)
        passOver (1);
}
