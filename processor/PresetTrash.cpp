#include "PresetTrash.h"

#include "FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
juce::Result failureFromErrno()
{
    return juce::Result::fail (std::strerror (errno));
}

bool entryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// The same entry, unchanged since it was looked at.
bool isUnchanged (const struct stat& now, const struct stat& before)
{
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino && now.st_size == before.st_size
        && now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// Closes its descriptor when it goes.
struct Descriptor
{
    explicit Descriptor (int toOwn) noexcept : fd (toOwn) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }

    // Closes it now, for a caller that must know whether the close (the last write) failed.
    bool close() noexcept
    {
        const auto closed = ::close (fd) == 0;
        fd = -1;
        return closed;
    }

    int fd;
    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

// Reads up to size bytes, fewer only at the end of the file; -1 on an error.
ssize_t readFully (int fd, char* data, size_t size)
{
    size_t done = 0;

    while (done < size)
    {
        const auto n = ::read (fd, data + done, size - done);

        if (n == 0)
            break;

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return -1;

        done += (size_t) n;
    }

    return (ssize_t) done;
}

bool writeFully (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return false;

        data += n;
        size -= (size_t) n;
    }

    return true;
}

constexpr size_t chunkBytes = 64 * 1024;

// Writes the bytes of in (from its start) into out, with in's permissions and times, and flushes
// them to disk. The copy must end up exactly as long as the file was when it was looked at.
juce::Result writeCopy (int in, int out, const struct stat& source)
{
    std::vector<char> buffer (chunkBytes);
    off_t copied = 0;

    for (;;)
    {
        const auto n = readFully (in, buffer.data(), buffer.size());

        if (n < 0)
            return failureFromErrno();

        if (n == 0)
            break;

        if (! writeFully (out, buffer.data(), (size_t) n))
            return failureFromErrno();

        copied += n;
    }

    if (copied != source.st_size)
        return juce::Result::fail ("it changed while it was copied");

    // The permissions and times as a rename keeps them; where the trash's file system has no use
    // for them, the bytes still count.
    ::fchmod (out, source.st_mode & 07777);
    const struct timespec times[2] { source.st_atim, source.st_mtim };
    ::futimens (out, times);

    if (::fsync (out) != 0)
        return failureFromErrno();

    struct stat written;

    if (::fstat (out, &written) != 0)
        return failureFromErrno();

    if (written.st_size != source.st_size)
        return juce::Result::fail ("its copy there is incomplete");

    return juce::Result::ok();
}

// Reads the copy back and compares it with the file, byte for byte.
juce::Result compareCopy (int in, const char* copyPath)
{
    const Descriptor copy (::open (copyPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));

    if (copy.fd < 0 || ::lseek (in, 0, SEEK_SET) != 0)
        return failureFromErrno();

    std::vector<char> original (chunkBytes), copied (chunkBytes);

    for (;;)
    {
        const auto a = readFully (in, original.data(), original.size());
        const auto b = readFully (copy.fd, copied.data(), copied.size());

        if (a < 0 || b < 0)
            return failureFromErrno();

        if (a != b || std::memcmp (original.data(), copied.data(), (size_t) a) != 0)
            return juce::Result::fail ("its copy there differs from it");

        if (a == 0)
            return juce::Result::ok();
    }
}

// Copies the regular file at source to the new entry destination, flushed to disk and compared
// with the file. On failure no copy is left.
juce::Result copyFile (const char* source, const char* destination, const struct stat& before)
{
    const Descriptor in (::open (source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;

    if (in.fd < 0 || ::fstat (in.fd, &opened) != 0)
        return failureFromErrno();

    if (! S_ISREG (opened.st_mode) || ! isUnchanged (opened, before))
        return juce::Result::fail ("it changed while it was copied");

    // O_EXCL: only a new entry is written, never one that was there.
    Descriptor out (::open (destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

    if (out.fd < 0)
        return failureFromErrno();

    auto result = writeCopy (in.fd, out.fd, opened);

    if (! out.close() && result.wasOk())
        result = failureFromErrno();

    if (result.wasOk())
        result = compareCopy (in.fd, destination);

    if (result.failed())
        ::unlink (destination);

    return result;
}

// Makes a link at destination that points where the link at source points.
juce::Result copyLink (const char* source, const char* destination)
{
    std::vector<char> target (4096 + 1);
    const auto length = ::readlink (source, target.data(), target.size() - 1);

    if (length < 0)
        return failureFromErrno();

    target[(size_t) length] = 0;
    return ::symlink (target.data(), destination) == 0 ? juce::Result::ok() : failureFromErrno();
}

// What became of a move: done, or where it stopped (the copy was not made or not removed again,
// or the file could not leave its folder) and why.
struct Move
{
    enum class Failure { none, notTaken, notRemoved };

    Failure failure = Failure::none;
    juce::String reason {};
};

// Moves the entry at source (a link as a link) to destination, a name that is free: renamed on
// one file system; across file systems copied and checked, and only then removed from its folder.
Move moveEntry (const juce::File& sourceFile, const juce::File& destinationFile)
{
    const auto source = sourceFile.getFullPathName().toStdString();
    const auto destination = destinationFile.getFullPathName().toStdString();

    if (::rename (source.c_str(), destination.c_str()) == 0)
        return {};

    if (errno != EXDEV)
        return { Move::Failure::notTaken, std::strerror (errno) };

    struct stat before;

    if (::lstat (source.c_str(), &before) != 0)
        return { Move::Failure::notTaken, std::strerror (errno) };

    const auto copied = S_ISLNK (before.st_mode) ? copyLink (source.c_str(), destination.c_str())
                                                 : copyFile (source.c_str(), destination.c_str(), before);

    if (copied.failed())
        return { Move::Failure::notTaken, copied.getErrorMessage() };

    // The copy's entry on disk too, before its only other copy goes.
    if (const Descriptor folder (::open (destinationFile.getParentDirectory().getFullPathName().toRawUTF8(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.fd >= 0)
        ::fsync (folder.fd);

    // Removed only while it is still the file that was copied.
    struct stat now;
    const auto unchanged = ::lstat (source.c_str(), &now) == 0 && isUnchanged (now, before);

    if (unchanged && ::unlink (source.c_str()) == 0)
        return {};

    const auto reason = unchanged ? juce::String (std::strerror (errno)) : juce::String ("it changed while it was copied");
    ::unlink (destination.c_str());
    return { unchanged ? Move::Failure::notRemoved : Move::Failure::notTaken, reason };
}
} // namespace
#endif

//==============================================================================
// The home trash of the freedesktop.org trash specification, which the framework uses when
// ~/.Trash does not exist. Desktops make it on their first deletion, and so does this.
PresetTrash::PresetTrash()
    : PresetTrash (juce::File ("~/.local/share/Trash"))
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::File ("~/.Trash").isDirectory())
    {
        files = juce::File ("~/.Trash");
        info = juce::File();
    }
   #endif
}

PresetTrash::PresetTrash (const juce::File& homeTrashFolder)
    : files (homeTrashFolder.getChildFile ("files")),
      info (homeTrashFolder.getChildFile ("info"))
{
}

juce::String PresetTrash::nameInTrash (const juce::File& file, int number)
{
    const auto ending = (number > 1 ? "(" + juce::String (number) + ")" : juce::String()) + file.getFileExtension();
    const auto maxStemBytes = (size_t) (255 - (int) std::strlen (".trashinfo") - (int) ending.getNumBytesAsUTF8());

    return FileReplacement::cutToBytes (file.getFileNameWithoutExtension(), maxStemBytes) + ending;
}

#if JUCE_LINUX || JUCE_BSD
// The file's place in the trash: the first name free there. Where the trash keeps records, the
// record of where the file came from is written first, so that a file manager can put it back;
// it is made only where no record of that name exists (O_EXCL), which reserves the name. Returns
// the empty file, with the reason in failure, when no name could be reserved.
juce::File PresetTrash::reserveName (const juce::File& original, juce::String& failure) const
{
    const auto path = juce::URL (original).toString (false).fromFirstOccurrenceOf ("file://", false, false);
    const auto record = ("[Trash Info]\nPath=" + path
                         + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n").toStdString();

    for (int number = 1; number <= 1000; ++number)
    {
        const auto name = nameInTrash (original, number);

        if (entryExists (files.getChildFile (name)))
            continue;

        if (info == juce::File())
            return files.getChildFile (name);

        const auto recordFile = info.getChildFile (name + ".trashinfo");
        Descriptor descriptor (::open (recordFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

        if (descriptor.fd < 0 && errno == EEXIST)
            continue;

        if (descriptor.fd < 0)
        {
            failure = std::strerror (errno);
            return {};
        }

        auto error = writeFully (descriptor.fd, record.data(), record.size()) && ::fsync (descriptor.fd) == 0 ? 0 : errno;

        if (! descriptor.close() && error == 0)
            error = errno;

        if (error != 0)
        {
            failure = std::strerror (error);
            recordFile.deleteFile();
            return {};
        }

        return files.getChildFile (name);
    }

    failure = "every name it could take there is taken";
    return {};
}
#endif

juce::Result PresetTrash::moveToTrash (const juce::File& file) const
{
   #if JUCE_LINUX || JUCE_BSD
    files.createDirectory();

    if (info != juce::File())
        info.createDirectory();

    if (! files.isDirectory())
        return juce::Result::fail ("The trash folder " + files.getFullPathName() + " could not be made.");

    const auto notTaken = [this] (const juce::String& reason)
    {
        return juce::Result::fail ("The trash (" + files.getFullPathName() + ") could not take it: " + reason + ".");
    };

    juce::String failure;
    const auto trashed = reserveName (file, failure);

    if (trashed == juce::File())
        return info == juce::File() ? notTaken (failure)
                                    : juce::Result::fail ("The trash (" + info.getFullPathName()
                                                          + ") could not record where it came from: " + failure + ".");

    const auto move = moveEntry (file, trashed);

    if (move.failure == Move::Failure::none)
        return juce::Result::ok();

    // No record of a file that is not in the trash.
    if (info != juce::File() && ! entryExists (trashed))
        info.getChildFile (trashed.getFileName() + ".trashinfo").deleteFile();

    if (move.failure == Move::Failure::notRemoved)
        return juce::Result::fail ("It could not be removed from its folder: " + move.reason + ".");

    return notTaken (move.reason);
   #else
    if (! file.moveToTrash() || file.exists())
        return juce::Result::fail ("It could not be moved to the trash.");

    return juce::Result::ok();
   #endif
}
