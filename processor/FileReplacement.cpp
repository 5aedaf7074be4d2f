/*
 * Creates a new temporary file beside the target with O_EXCL and writes through its descriptor,
 * tracking the position and keeping only the first failure in status. finish then fsyncs and
 * closes the file, and commit renames it over the target. Any failure, or destruction without
 * commit, goes through discard, which closes the descriptor and unlinks the temporary path.
 */
#include "FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::Result failureFromErrno()
{
    return juce::Result::fail (std::strerror (errno));
}

// The target's name as the temporary file's stem: cut so that the temporary name stays within
// the 255 bytes that a folder entry may have whenever the target's own name does ("." + stem +
// "-" + 16 hex digits + ".tmp").
juce::String temporaryStem (const juce::String& targetName)
{
    // The 22 bytes are "." (1), "-" (1), 16 hex digits and ".tmp" (4), which leaves 233 bytes for
    // the stem.
    return FileReplacement::cutToBytes (targetName, 255 - 22);
}
} // namespace

juce::String FileReplacement::cutToBytes (const juce::String& text, size_t maxBytes)
{
    const auto* utf8 = text.toRawUTF8();
    auto length = std::strlen (utf8);

    if (length <= maxBytes)
        return text;

    length = maxBytes;

    // Back to the first byte of a character.
    while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
        --length;

    return juce::String::fromUTF8 (utf8, (int) length);
}

FileReplacement::FileReplacement (const juce::File& targetToReplace)
    : target (targetToReplace)
{
    const auto folder = target.getParentDirectory();

    // O_EXCL refuses any existing name, a link included, so the bytes go into a new file only.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        temporary = folder.getChildFile ("." + temporaryStem (target.getFileName()) + "-"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                         + ".tmp");
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor < 0 && errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        status = failureFromErrno();
        // An empty name keeps discard from unlinking a file this object did not create.
        temporary = juce::File();
        return;
    }

    const auto path = temporary.getFullPathName();
    // The +1 copies the terminating zero as well, for getTemporaryPath.
    temporaryPath.append (path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::write (const void* data, size_t numBytes)
{
    if (descriptor < 0 || status.failed())
        return false;

    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // write may take fewer bytes than asked, or be interrupted (EINTR), so the loop goes on
        // until every byte is written.
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            status = failureFromErrno();
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
        position += written;
    }

    return true;
}

bool FileReplacement::setPosition (juce::int64 newPosition)
{
    if (descriptor < 0 || status.failed())
        return false;

    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
    {
        status = failureFromErrno();
        return false;
    }

    position = newPosition;
    return true;
}

juce::Result FileReplacement::finish()
{
    if (descriptor >= 0 && status.wasOk() && ::fsync (descriptor) != 0)
        status = failureFromErrno();

    if (descriptor >= 0)
    {
        if (::close (descriptor) != 0 && status.wasOk())
            status = failureFromErrno();

        descriptor = -1;
    }

    // After forgetTemporaryFile there is nothing left to finish or move.
    if (status.wasOk() && temporary == juce::File())
        status = juce::Result::fail ("no temporary file");

    if (status.failed())
        discard();

    return status;
}

juce::Result FileReplacement::commit()
{
    if (finish().failed())
        return status;

    // rename replaces the target's name in one step, so readers see either the old file or the new
    // one.
    if (std::rename (getTemporaryPath(), target.getFullPathName().toRawUTF8()) != 0)
        status = failureFromErrno();

    if (status.wasOk())
    {
        temporary = juce::File();   // it is the target now
        return status;
    }

    discard();
    return status;
}

void FileReplacement::discard()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (temporary != juce::File())
    {
        ::unlink (getTemporaryPath());
        temporary = juce::File();
    }
}
