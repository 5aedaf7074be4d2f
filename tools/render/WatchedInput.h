#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** Notices an input file that changes while the renderer reads it. It notes the file's identity,
    size and modification time when the render begins; the stream it gives the reader tells it at
    once when a read ends short of the size the file had then (the file was cut), and check
    compares the file with the note at the end. A render of a file that changed in between is
    not what the file held when it began, and must not replace an output. Renderer's main thread.
*/
class WatchedInput
{
public:
    explicit WatchedInput (const juce::File& fileToWatch);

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

private:
    class Stream;

    juce::File file;
    struct stat noted {};
    bool cutShort = false;
};
