#include "TemporaryOutput.h"

#include "SignalCleanup.h"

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

TemporaryOutput::TemporaryOutput (const juce::File& target)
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
