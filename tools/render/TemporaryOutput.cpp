#include "TemporaryOutput.h"

#include <csignal>
#include <unistd.h>

namespace
{
// The temporary files an interrupt must remove. A slot's path is set before the slot is marked
// in use, and unmarked before the path goes away, so the handler never reads a stale path.
constexpr int numSlots = 4;
const char* volatile slotPaths[numSlots] {};
volatile std::sig_atomic_t slotInUse[numSlots] {};

extern "C" void removeTemporaryFilesAndRaise (int signalNumber)
{
    for (int i = 0; i < numSlots; ++i)
        if (slotInUse[i] != 0)
            ::unlink (slotPaths[i]);

    // SA_RESETHAND restored the default action: end the program with the same signal.
    ::raise (signalNumber);
}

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
    : replacement (target)
{
    if (! replacement.isOpen())
        return;

    for (int i = 0; i < numSlots && slot < 0; ++i)
    {
        if (slotInUse[i] == 0)
        {
            slot = i;
            slotPaths[i] = replacement.getTemporaryPath();
            slotInUse[i] = 1;
        }
    }

    jassert (slot >= 0);
}

TemporaryOutput::~TemporaryOutput()
{
    release();
}

std::unique_ptr<juce::OutputStream> TemporaryOutput::createStream()
{
    return std::make_unique<ReplacementStream> (replacement);
}

juce::Result TemporaryOutput::commit()
{
    const auto result = replacement.commit();
    release();
    return result;
}

void TemporaryOutput::release()
{
    if (slot >= 0)
    {
        slotInUse[slot] = 0;
        slotPaths[slot] = nullptr;
        slot = -1;
    }
}

void TemporaryOutput::installInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = removeTemporaryFilesAndRaise;
    action.sa_flags = (int) SA_RESETHAND;
    sigemptyset (&action.sa_mask);

    // A signal ignored from the start (nohup, a background job) stays ignored.
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction current {};

        if (sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction (signalNumber, &action, nullptr);
    }

    // A file size limit makes writes fail (and is reported) instead of ending the program.
    std::signal (SIGXFSZ, SIG_IGN);
}
