#include "WatchedInput.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
bool sameFileAndContent (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
} // namespace

/** Reads the open file at its own position through the watch's read function; a read that gives
    fewer bytes than the file held at the start from that position on is tried again from where
    it stopped, and noted in the watch when it still ends early (after retries attempts in a row
    that brought nothing). */
class WatchedInput::Stream final : public juce::InputStream
{
public:
    Stream (WatchedInput& w, int descriptorToOwn) : watch (w), descriptor (descriptorToOwn) {}
    ~Stream() override  { ::close (descriptor); }

    juce::int64 getTotalLength() override
    {
        struct stat info {};
        return ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
    }

    bool isExhausted() override                       { return position >= getTotalLength(); }
    juce::int64 getPosition() override                { return position; }
    bool setPosition (juce::int64 newPosition) override  { position = newPosition; return newPosition >= 0; }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;

        if (position < 0)
        {
            watch.noteShortRead (position, EINVAL);   // a reader that asked for a place before the start
            return 0;
        }

        const auto expected = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) maxBytes, (juce::int64) watch.noted.st_size - position);
        auto* bytes = static_cast<char*> (destination);
        size_t total = 0;
        int failures = 0, error = 0;

        while (total < (size_t) maxBytes)
        {
            const auto got = watch.readAt (descriptor, bytes + total, (size_t) maxBytes - total, (off_t) (position + (juce::int64) total));

            if (got > 0)
            {
                total += (size_t) got;
                failures = 0;
                continue;
            }

            if (got < 0 && errno == EINTR)
                continue;

            error = got < 0 ? errno : 0;

            // The end of the file where it was, or past it: nothing more to read.
            if (total >= expected)
                break;

            if (++failures > retries)
            {
                watch.noteShortRead (position + (juce::int64) total, error);
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5 * failures));
        }

        position += (juce::int64) total;
        return (int) total;
    }

private:
    WatchedInput& watch;
    int descriptor;
    juce::int64 position = 0;
};

WatchedInput::WatchedInput (const juce::File& fileToWatch, ReadFunction readToUse)
    : file (fileToWatch), readAt (std::move (readToUse))
{
    if (! readAt)
        readAt = [] (int descriptor, void* buffer, size_t numBytes, off_t offset) { return ::pread (descriptor, buffer, numBytes, offset); };

    ::stat (file.getFullPathName().toRawUTF8(), &noted);
}

std::unique_ptr<juce::InputStream> WatchedInput::createStream()
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return {};

    return std::make_unique<Stream> (*this, descriptor);
}

void WatchedInput::noteShortRead (juce::int64 at, int error)
{
    if (shortReadAt != noShortRead)
        return;   // the first one tells what happened

    shortReadAt = at;
    readError = error;
}

juce::String WatchedInput::check (Check depth) const
{
    if (depth == Check::cheap && shortReadAt == noShortRead)
        return {};

    const auto name = file.getFullPathName();
    struct stat now {};

    if (::stat (name.toRawUTF8(), &now) != 0)
        return name + " was removed while it was rendered";

    if (now.st_dev == noted.st_dev && now.st_ino == noted.st_ino && now.st_size < noted.st_size)
        return name + " was cut short while it was rendered (it held " + juce::String ((juce::int64) noted.st_size)
             + " bytes, now " + juce::String ((juce::int64) now.st_size) + ")";

    if (! sameFileAndContent (now, noted))
        return name + " changed while it was rendered";

    if (shortReadAt != noShortRead)
        return readError != 0 ? name + " could not be read at byte " + juce::String (shortReadAt) + " (" + juce::String (std::strerror (readError)) + ")"
                              : name + " could not be read past byte " + juce::String (shortReadAt) + " of its "
                                    + juce::String ((juce::int64) noted.st_size) + " bytes";

    return {};
}
