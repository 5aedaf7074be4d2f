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

private:
    void release();

    std::optional<FileReplacement> replacement;
    int slot = -1;

    JUCE_DECLARE_NON_COPYABLE (TemporaryOutput)
};
