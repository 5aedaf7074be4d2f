#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

/** Lets go of code under test that waits on a FIFO: after waitMs, and from then on every 100 ms
    until destroyed, it opens for writing and closes again the FIFO at place (or each FIFO in
    place, when that is a folder), which ends a reader's wait with the end of the file. A test
    whose code would wait on a FIFO forever thus fails its checks instead of hanging; released
    tells whether anybody was waiting. Runs on a thread of its own. */
class FifoReleaser : public juce::Thread
{
public:
    FifoReleaser (const juce::File& place, int waitMs)
        : juce::Thread ("FIFO releaser"), watched (place), firstWaitMs (waitMs)
    {
        startThread();
    }

    ~FifoReleaser() override
    {
        signalThreadShouldExit();
        wake.signal();
        stopThread (10000);
    }

    void run() override
    {
        for (auto waitMs = firstWaitMs; ! wake.wait (waitMs) && ! threadShouldExit(); waitMs = 100)
        {
            const auto candidates = watched.isDirectory() ? watched.findChildFiles (juce::File::findFiles, false)
                                                          : juce::Array<juce::File> { watched };

            for (const auto& candidate : candidates)
                release (candidate);
        }
    }

    std::atomic<bool> released { false };

private:
    void release (const juce::File& candidate)
    {
        const auto path = candidate.getFullPathName();
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode))
            return;

        // Opening without waiting succeeds only while a reader waits.
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK);

        if (fd >= 0)
        {
            ::close (fd);
            released = true;
        }
    }

    juce::File watched;
    int firstWaitMs;
    juce::WaitableEvent wake;
};
