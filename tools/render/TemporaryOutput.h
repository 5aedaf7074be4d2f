#pragma once

#include "processor/FileReplacement.h"

#include <memory>
#include <optional>

/** A file the renderer writes (the rendered output or the demonstration): the bytes go to a
    temporary file beside the target through an OutputStream that an AudioFormatWriter can own,
    and replace the target only when commit finds every write, the flush and the close succeeded.
    While it lives, a signal that ends the program removes the temporary file first (see
    SignalCleanup): the file is registered for that in the same step that creates it. Main thread.
*/
class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& target);
    ~TemporaryOutput();

    bool isOpen() const noexcept  { return replacement->isOpen(); }

    /** A stream writing into the temporary file; it must be destroyed before commit. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** The temporary file: it holds the bytes written so far, and is gone once committed. */
    const juce::File& getTemporaryFile() const noexcept  { return replacement->getTemporaryFile(); }

    /** The first failure so far (creating the file or writing it), if any. */
    const juce::Result& getStatus() const noexcept  { return replacement->getStatus(); }

    /** See FileReplacement::finish. */
    juce::Result finish();

    /** See FileReplacement::commit. */
    juce::Result commit();

    /** Moves two finished outputs into their targets' places, both or neither. A target that
        exists is exchanged with its temporary file (renameat2's RENAME_EXCHANGE), so that its name
        holds the earlier file or the new one at every moment and the earlier one waits under the
        temporary name; when the second move fails, the first is undone (exchanged back, or a new
        file removed) and both targets are as they were. On a file system that cannot exchange
        names (NFS, FAT) an existing target is replaced by a plain rename, which cannot be undone.
        Returns an empty string, or a one-line error: the target that could not be written and
        why, and, should the first move not be undone, where the earlier file is. Call inside a
        SignalCleanup::Hold; after success the two objects can only be destroyed. */
    static juce::String commitBoth (TemporaryOutput& first, TemporaryOutput& second);

private:
    enum class Placement
    {
        failed,      // nothing changed
        exchanged,   // the target's earlier bytes wait under the temporary name
        created,     // there was no target
        replaced     // the target is replaced for good (no exchange on this file system)
    };

    Placement place (juce::String& failure);
    juce::String undo (Placement);
    juce::String cannotWrite (const juce::String& reason) const;
    void release();

    juce::File target;
    std::optional<FileReplacement> replacement;
    int slot = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryOutput)
};
