#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>

/** Notices an input file that changes while the renderer reads it. It notes the file's identity,
    size and modification time when the render begins; the stream it gives the reader tells it at
    once when a read ends short of the size the file had then, and check compares the file with
    the note at the end. A render of a file that changed in between is not what the file held
    when it began, and must not replace an output.

    A read that comes back short (as FUSE, NFS or a passing I/O error may give one) is tried again
    from where it stopped, a few times, before it counts: then the file is looked at again, and the
    error says what happened (cut to fewer bytes, removed, replaced or changed, or which byte
    could not be read and why). Renderer's main thread.
*/
class WatchedInput
{
public:
    /** Reads up to numBytes at an offset of an open file, as ::pread does (the default). */
    using ReadFunction = std::function<ssize_t (int descriptor, void* buffer, size_t numBytes, off_t offset)>;

    explicit WatchedInput (const juce::File& fileToWatch, ReadFunction readToUse = {});

    /** A stream reading the file, for the framework's reader; nullptr when it cannot be opened. */
    std::unique_ptr<juce::InputStream> createStream();

    enum class Check
    {
        cheap,      // only whether a read has ended early: for every block
        thorough    // also the file's identity, size and modification time: at the end
    };

    /** Empty while the file is as it was when this object was made, otherwise a one-line
        description of what happened to it. */
    juce::String check (Check) const;

    /** How often a read that ends early is tried again before it counts. */
    static constexpr int retries = 4;

private:
    class Stream;

    void noteShortRead (juce::int64 at, int error);

    static constexpr auto noShortRead = std::numeric_limits<juce::int64>::min();

    juce::File file;
    struct stat noted {};
    ReadFunction readAt;
    juce::int64 shortReadAt = noShortRead;   // where the first read that ended early stopped
    int readError = 0;                       // the error that stopped it (0: it found the end of the file)
};
