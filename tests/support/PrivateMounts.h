#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <vector>

/** Small file systems for a test, in a mount namespace of the calling thread's own while this
    lives (where the machine allows it: root). What is mounted there is seen by this thread only
    (and threads it starts), never by the machine's other programs, and is gone when this object
    goes or the test program ends, whatever becomes of the test. Test thread only.
*/
class ScopedPrivateMounts
{
public:
    ScopedPrivateMounts()
    {
        original = ::open ("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        entered = original >= 0 && ::unshare (CLONE_NEWNS) == 0;

        // Nothing mounted here may reach the namespace this thread came from.
        usable = entered && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    ~ScopedPrivateMounts()
    {
        // Unmounted first, so that nothing stays mounted even where the way back is refused.
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
            ::umount2 (it->toRawUTF8(), MNT_DETACH);

        if (entered)
            ::setns (original, CLONE_NEWNS);

        if (original >= 0)
            ::close (original);
    }

    /** False where no private namespace could be had: mount nothing then. */
    bool isUsable() const noexcept  { return usable; }

    /** Mounts a tmpfs with the given options ("size=8192", "nr_inodes=4") on folder, which is
        made where missing; false where that is not possible. */
    bool mountTmpfs (const juce::File& folder, const juce::String& options)
    {
        if (! usable || ! folder.createDirectory())
            return false;

        const auto path = folder.getFullPathName();

        if (::mount ("tmpfs", path.toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) != 0)
            return false;

        mounted.push_back (path);
        return true;
    }

    /** Makes a file system mounted here read-only. */
    bool remountReadOnly (const juce::File& folder)
    {
        return usable && ::mount (nullptr, folder.getFullPathName().toRawUTF8(), nullptr,
                                  MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    ScopedPrivateMounts (const ScopedPrivateMounts&) = delete;
    ScopedPrivateMounts& operator= (const ScopedPrivateMounts&) = delete;

private:
    int original = -1;
    bool entered = false, usable = false;
    std::vector<juce::String> mounted;
};
