#include <gtest/gtest.h>

#include "OfflineRenderer.h"
#include "WatchedInput.h"

#include <cerrno>
#include <unistd.h>

// Parts of the renderer on their own: how the watched input reads and what it says, and the
// renderer loop's refusal to render without its impulse responses.
namespace
{
struct WatchedFile : testing::Test
{
    void SetUp() override
    {
        file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarrock-watched", ".bin", false);

        for (int i = 0; i < 100000; ++i)
            bytes += (char) (i * 7 + i / 251);

        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    void TearDown() override  { file.deleteFile(); }

    /** Everything the stream gives, read in pieces of the given size from the start. */
    static std::string readAll (juce::InputStream& stream, int pieceSize)
    {
        std::string read;
        std::vector<char> piece ((size_t) pieceSize);

        for (int got; (got = stream.read (piece.data(), pieceSize)) > 0;)
            read.append (piece.data(), (size_t) got);

        return read;
    }

    juce::File file;
    std::string bytes;
};

// Reads that come back short (a few bytes at a time), are interrupted or fail for a moment (as on
// FUSE, NFS or with a passing I/O error) are tried again: every byte arrives and nothing is said.
TEST_F (WatchedFile, ShortAndPassingFailedReadsAreTriedAgain)
{
    const struct
    {
        const char* description;
        std::function<ssize_t (int, void*, size_t, off_t, int call)> read;
    } cases[] {
        { "at most 7 bytes at a time", [] (int d, void* b, size_t n, off_t o, int) { return ::pread (d, b, std::min<size_t> (n, 7), o); } },
        { "every other read interrupted", [] (int d, void* b, size_t n, off_t o, int call)
          { return call % 2 == 1 ? (errno = EINTR, (ssize_t) -1) : ::pread (d, b, n, o); } },
        { "an I/O error now and then", [] (int d, void* b, size_t n, off_t o, int call)
          { return call % 5 == 3 ? (errno = EIO, (ssize_t) -1) : ::pread (d, b, std::min<size_t> (n, 1000), o); } },
        { "the end of the file too early now and then", [] (int d, void* b, size_t n, off_t o, int call)
          { return call % 3 == 2 ? (ssize_t) 0 : ::pread (d, b, std::min<size_t> (n, 999), o); } },
        { "failing as often as it may be tried again", [] (int d, void* b, size_t n, off_t o, int call)
          { return call % (WatchedInput::retries + 1) != 0 ? (errno = EIO, (ssize_t) -1) : ::pread (d, b, std::min<size_t> (n, 4096), o); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        int calls = 0;
        WatchedInput watch (file, [&] (int d, void* b, size_t n, off_t o) { return c.read (d, b, n, o, calls++); });
        auto stream = watch.createStream();
        ASSERT_NE (stream, nullptr);

        for (const auto pieceSize : { 65536, 3000 })
        {
            ASSERT_TRUE (stream->setPosition (0));
            EXPECT_EQ (readAll (*stream, pieceSize), bytes);
            EXPECT_EQ (watch.check (WatchedInput::Check::cheap), "");
        }

        EXPECT_EQ (watch.check (WatchedInput::Check::thorough), "");
    }
}

// A read that still ends early after its tries says what happened: the file was cut (to fewer
// bytes, never "N bytes, now N"), removed or replaced, or which byte could not be read and why.
TEST_F (WatchedFile, AReadThatStillEndsEarlySaysWhatHappened)
{
    const auto name = file.getFullPathName();
    const auto failingFrom = [] (off_t from, int error)
    {
        return [from, error] (int d, void* b, size_t n, off_t o) -> ssize_t
        {
            if (o >= from)
                return error != 0 ? (errno = error, (ssize_t) -1) : 0;

            return ::pread (d, b, std::min<size_t> (n, (size_t) (from - o)), o);
        };
    };

    const struct
    {
        const char* description;
        WatchedInput::ReadFunction read;
        std::function<void()> change;
        juce::String expected;
        bool seenByTheReads;   // false: the reads go on (the open file is still whole), the end sees it
    } cases[] {
        { "an I/O error that stays", failingFrom (40000, EIO), [] {}, name + " could not be read at byte 40000 (Input/output error)", true },
        { "the end too early, with the file as it was", failingFrom (70000, 0), [] {},
          name + " could not be read past byte 70000 of its 100000 bytes", true },
        { "cut short", {}, [&] { ::truncate (name.toRawUTF8(), 30000); }, name + " was cut short while it was rendered (it held 100000 bytes, now 30000)", true },
        { "removed", {}, [&] { file.deleteFile(); }, name + " was removed while it was rendered", false },
        { "replaced by a file as long", failingFrom (50000, 0), [&] { file.deleteFile(); file.replaceWithData (bytes.data(), bytes.size()); },
          name + " changed while it was rendered", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        file.replaceWithData (bytes.data(), bytes.size());
        WatchedInput watch (file, c.read);
        auto stream = watch.createStream();
        ASSERT_NE (stream, nullptr);
        c.change();

        std::vector<char> piece (4096);

        while (stream->read (piece.data(), (int) piece.size()) > 0) {}

        EXPECT_EQ (watch.check (WatchedInput::Check::cheap), c.seenByTheReads ? c.expected : juce::String());
        EXPECT_EQ (watch.check (WatchedInput::Check::thorough), c.expected);
    }
}

// A reader that asks for a place before the start of the file gets nothing, and the render stops.
TEST_F (WatchedFile, APlaceBeforeTheStartIsNotRead)
{
    WatchedInput watch (file);
    auto stream = watch.createStream();
    EXPECT_FALSE (stream->setPosition (-1000));
    char piece[16];
    EXPECT_EQ (stream->read (piece, sizeof (piece)), 0);
    EXPECT_EQ (watch.check (WatchedInput::Check::cheap), file.getFullPathName() + " could not be read at byte -1000 (Invalid argument)");
}

// Without its impulse responses the processor is another sound: the render stops before it reads
// or writes a sample.
TEST (OfflineRendererParts, ARenderWithoutImpulseResponsesWritesNothing)
{
    GuipluginAudioProcessor processor;
    juce::AudioBuffer<float> silence (2, 4410);
    silence.clear();
    juce::MemoryBlock written;
    juce::WavAudioFormat wav;

    // The input: a short silent file in memory.
    juce::MemoryBlock inputBytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (inputBytes, false), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (inputBytes, false), true));
    ASSERT_NE (reader, nullptr);

    auto* stream = new juce::MemoryOutputStream (written, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 44100.0, 2, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    const auto headerSize = stream->getPosition();

    auto waited = 0;
    OfflineRenderer renderer (processor, 512, true, [&] (const std::function<void()>& step)
    {
        step();
        ++waited;
        return false;
    });

    OfflineRenderer::Result result;
    const auto error = renderer.render (*reader, *writer, {}, result);

    EXPECT_EQ (error, "the tape models' impulse responses did not load");
    EXPECT_EQ (waited, 1);
    EXPECT_EQ (result.samplesWritten, 0);
    EXPECT_EQ (stream->getPosition(), headerSize);
}
} // namespace
