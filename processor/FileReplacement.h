#pragma once

#include <juce_core/juce_core.h>

/** Writes a new version of a file beside it and moves it over the file only once every write,
    the flush to disk and the close have succeeded, so that the file holds either its old bytes
    or all the new ones, never a part of them.

    The temporary file is created afresh in the target's folder (never through an existing name
    or link there) and is removed again when anything fails or when the object is destroyed
    without commit. The move replaces whatever the target's name is, a link included: nothing is
    written through a link to another place. Used on one thread at a time (the message thread
    for presets, the renderer's main thread for renders).
*/
class FileReplacement
{
public:
    /** Creates the temporary file for the given target; see isOpen. */
    explicit FileReplacement (const juce::File& target);

    /** Removes the temporary file unless it has replaced the target. */
    ~FileReplacement();

    /** False when the temporary file could not be created (folder missing or not writable). */
    bool isOpen() const noexcept  { return descriptor >= 0; }

    /** Writes at the current position; false once any write has failed. */
    bool write (const void* data, size_t numBytes);

    bool setPosition (juce::int64 position);
    juce::int64 getPosition() const noexcept  { return position; }

    /** Flushes the temporary file to disk and closes it, without moving it yet: for a caller that
        replaces several files only once all of them are complete. On any failure (this one or an
        earlier write) the temporary file is removed and the error is returned. */
    juce::Result finish();

    /** Finishes the temporary file (see finish) and moves it over the target. On any failure the
        temporary file is removed, the target stays as it was and the error is returned. */
    juce::Result commit();

    const juce::File& getTemporaryFile() const noexcept  { return temporary; }

    /** Lets go of the temporary file's name without removing what it holds: for a caller that has
        moved other bytes there (the target's earlier ones, exchanged) and must keep them. */
    void forgetTemporaryFile() noexcept  { temporary = juce::File(); }

    /** The temporary file's path as a C string that stays valid while this object lives, for a
        signal handler that must remove it without allocating. */
    const char* getTemporaryPath() const noexcept  { return static_cast<const char*> (temporaryPath.getData()); }

    /** The longest start of text that takes at most maxBytes bytes in UTF-8, cut between
        characters: for names that must fit a folder entry's 255 bytes with something added. */
    static juce::String cutToBytes (const juce::String& text, size_t maxBytes);

    /** The first failure so far, if any. */
    const juce::Result& getStatus() const noexcept  { return status; }

private:
    void discard();

    juce::File target, temporary;
    juce::MemoryBlock temporaryPath;
    int descriptor = -1;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};
