#include "TemporaryOutput.h"

#include "SignalCleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
/** Writes through to a FileReplacement; the AudioFormatWriter owns and deletes it. */
class ReplacementStream final : public juce::OutputStream
{
public:
    explicit ReplacementStream (FileReplacement& r) : replacement (r) {}

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override  { return replacement.setPosition (newPosition); }
    juce::int64 getPosition() override                   { return replacement.getPosition(); }
    bool write (const void* data, size_t numBytes) override  { return replacement.write (data, numBytes); }

private:
    FileReplacement& replacement;
};
} // namespace

TemporaryOutput::TemporaryOutput (const juce::File& targetToReplace) : target (targetToReplace)
{
    // No signal may end the program between creating the file and registering it.
    const SignalCleanup::Hold hold;
    replacement.emplace (target);

    if (! replacement->isOpen())
        return;

    slot = SignalCleanup::add (replacement->getTemporaryPath());
    jassert (slot >= 0);   // room for a few at once; the renderer writes one at a time
}

TemporaryOutput::~TemporaryOutput()
{
    replacement.reset();   // removes the temporary file unless it has replaced the target
    release();
}

std::unique_ptr<juce::OutputStream> TemporaryOutput::createStream()
{
    return std::make_unique<ReplacementStream> (*replacement);
}

juce::Result TemporaryOutput::finish()
{
    const auto result = replacement->finish();

    if (result.failed())
        release();   // the temporary file is gone

    return result;
}

juce::Result TemporaryOutput::commit()
{
    const auto result = replacement->commit();   // the temporary file is gone either way
    release();
    return result;
}

void TemporaryOutput::release()
{
    SignalCleanup::remove (slot);
    slot = -1;
}

juce::String TemporaryOutput::cannotWrite (const juce::String& reason) const
{
    return "cannot write " + target.getFullPathName() + " (" + reason + ")";
}

// Puts the finished temporary file in the target's place: exchanged with an existing target (whose
// earlier bytes then wait under the temporary name), else moved there.
TemporaryOutput::Placement TemporaryOutput::place (juce::String& failure)
{
    if (const auto finished = finish(); finished.failed())
    {
        failure = finished.getErrorMessage();
        return Placement::failed;
    }

    const auto* targetPath = target.getFullPathName().toRawUTF8();
    struct stat info {};
    const auto targetExists = ::lstat (targetPath, &info) == 0;

    // A folder is never exchanged away: it would end up under the temporary name.
    if (targetExists && S_ISDIR (info.st_mode))
    {
        failure = std::strerror (EISDIR);
        return Placement::failed;
    }

    if (targetExists)
    {
        // From the exchange on, the temporary name holds the earlier file: whatever ends the
        // program then must leave it there, not remove it.
        release();

        if (::renameat2 (AT_FDCWD, replacement->getTemporaryPath(), AT_FDCWD, targetPath, RENAME_EXCHANGE) == 0)
            return Placement::exchanged;

        // A file system that cannot exchange names gets a plain move; any other failure stops here.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        {
            failure = std::strerror (errno);
            return Placement::failed;
        }
    }

    if (const auto moved = commit(); moved.failed())
    {
        failure = moved.getErrorMessage();
        return Placement::failed;
    }

    return targetExists ? Placement::replaced : Placement::created;
}

// Takes a placement back: the earlier target returns (exchanged back), a new one is removed.
// Returns an empty string, or what could not be undone.
juce::String TemporaryOutput::undo (Placement placement)
{
    const auto* targetPath = target.getFullPathName().toRawUTF8();

    if (placement == Placement::exchanged
        && ::renameat2 (AT_FDCWD, replacement->getTemporaryPath(), AT_FDCWD, targetPath, RENAME_EXCHANGE) != 0)
    {
        // The earlier file stays where it waits, and is kept there.
        const auto kept = replacement->getTemporaryFile().getFullPathName();
        const auto reason = juce::String (std::strerror (errno));
        release();
        replacement->forgetTemporaryFile();
        return "the earlier " + target.getFileName() + " could not be put back (" + reason + ") and is kept as " + kept;
    }

    if (placement == Placement::created && ::unlink (targetPath) != 0)
        return "the new " + target.getFileName() + " could not be removed (" + juce::String (std::strerror (errno)) + ")";

    if (placement == Placement::replaced)
        return "the earlier " + target.getFileName() + " is already replaced (this file system cannot exchange names)";

    return {};
}

juce::String TemporaryOutput::commitBoth (TemporaryOutput& first, TemporaryOutput& second)
{
    juce::String failure;
    const auto firstPlacement = first.place (failure);

    if (firstPlacement == Placement::failed)
        return first.cannotWrite (failure);

    if (second.place (failure) == Placement::failed)
    {
        const auto error = second.cannotWrite (failure);
        const auto notUndone = first.undo (firstPlacement);
        return notUndone.isEmpty() ? error : error + "; " + notUndone;
    }

    // Both are in place: the earlier files that waited under the temporary names go now, still
    // inside the caller's Hold.
    first.replacement.reset();
    second.replacement.reset();
    return {};
}
