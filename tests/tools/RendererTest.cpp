#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/MessageLoop.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run render (const juce::StringArray& arguments)
{
    juce::StringArray command { TARROCK_RENDER_PATH };
    command.addArray (arguments);

    // Ended on every path; a renderer that crashes or hangs shows as a non-zero exit code.
    const auto process = runChildProcess (command, childProcessTimeLimitMs);
    Run run;
    run.output = process.output;
    run.exitCode = process.started && ! process.timedOut && process.signal == 0 ? process.exitCode : -1;

    if (run.exitCode < 0)
        run.output = process.describe();

    return run;
}

/** A render in which every file may grow to 1 MiB only: a renderer that would write on and on
    (a header's count taken for the length) fails at once instead of filling the disk. */
Run renderWithRoomFor1MiB (const juce::StringArray& arguments)
{
    ScopedFileSizeLimit limit (1 << 20);
    EXPECT_TRUE (limit.isApplied());
    return render (arguments);
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;

    return buffer;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> testSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / sampleRate)
                                             * (0.6 + 0.4 * std::sin (i * 0.0007))));

    return buffer;
}

int latencyFrom (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
}

double rms (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (double) ((end - start) * buffer.getNumChannels()));
}

// Every entry below a folder: a file with its bytes, a link with its target, a folder as such.
std::map<std::string, std::string> listing (const juce::File& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    const fs::path root (folder.getFullPathName().toStdString());

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto name = entry.path().lexically_relative (root).string();

        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "folder";
        else if (! entry.is_regular_file())
            entries[name] = "special file";   // a FIFO, say: never opened here
        else if (entry.file_size() > (1 << 24))
            entries[name] = "a file of " + std::to_string (entry.file_size()) + " bytes";   // never expected here
        else
        {
            std::ifstream in (entry.path(), std::ios::binary);
            entries[name] = std::string (std::istreambuf_iterator<char> (in), {});
        }
    }

    return entries;
}

std::string bytesOf (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << bytes;
}

void link (const juce::String& target, const juce::File& name)
{
    std::filesystem::create_symlink (target.toStdString(), name.getFullPathName().toStdString());
}

std::string littleEndian32 (juce::uint32 v)  { return { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; }
std::string littleEndian64 (juce::uint64 v)  { return littleEndian32 ((juce::uint32) v) + littleEndian32 ((juce::uint32) (v >> 32)); }
std::string bigEndian32 (juce::uint32 v)     { return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v }; }

class Renderer : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("tarrock-render-test", "", false);
        ASSERT_TRUE (folder.createDirectory());
        input = folder.getChildFile ("in.wav");
        writeWav (input, testSignal (2, 22050, 44100.0), 44100.0, 32);
    }

    void TearDown() override  { folder.deleteRecursively(); }

    juce::String path (const char* name) const  { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder, input;
};

TEST_F (Renderer, RendersAFileWithItsLengthAndCompensatedLatency)
{
    const auto compensated = render ({ input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (compensated.exitCode, 0) << compensated.output;
    EXPECT_EQ (latencyFrom (compensated.output), 517) << compensated.output;
    EXPECT_TRUE (compensated.output.contains ("input    peak")) << compensated.output;
    EXPECT_TRUE (compensated.output.contains ("output   peak")) << compensated.output;

    const auto delayed = render ({ "--no-latency-compensation", input.getFullPathName(), path ("delayed.wav") });
    ASSERT_EQ (delayed.exitCode, 0) << delayed.output;

    double sampleRate = 0.0;
    const auto a = readWav (folder.getChildFile ("out.wav"), &sampleRate);
    const auto b = readWav (folder.getChildFile ("delayed.wav"));
    ASSERT_EQ (a.getNumChannels(), 2);
    EXPECT_EQ (a.getNumSamples(), 22050);
    EXPECT_EQ (b.getNumSamples(), 22050);
    EXPECT_EQ (sampleRate, 44100.0);
    EXPECT_GT (rms (a, 0, 22050), 0.01);

    // The compensated render is the uncompensated one moved 517 samples earlier.
    auto largest = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i + 517 < 22050; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i + 517)));

    EXPECT_LT (largest, 1.0e-5f);

    // Another block size: the same length; the latency follows the block size.
    const auto small = render ({ "--block", "64", input.getFullPathName(), path ("small.wav") });
    ASSERT_EQ (small.exitCode, 0) << small.output;
    EXPECT_EQ (latencyFrom (small.output), 133);
    EXPECT_EQ (readWav (folder.getChildFile ("small.wav")).getNumSamples(), 22050);
}

TEST_F (Renderer, SetsFloatBoolAndChoiceParameters)
{
    ASSERT_EQ (render ({ input.getFullPathName(), path ("default.wav") }).exitCode, 0);
    const auto louder = render ({ "--set", "knob8=0", input.getFullPathName(), path ("louder.wav") });
    ASSERT_EQ (louder.exitCode, 0) << louder.output;

    // The output gain is the last stage: +10 dB on every sample once its ramp has ended.
    const auto quiet = readWav (folder.getChildFile ("default.wav"));
    const auto loud = readWav (folder.getChildFile ("louder.wav"));
    EXPECT_NEAR (rms (loud, 2000, 22050) / rms (quiet, 2000, 22050), std::pow (10.0, 0.5), 1.0e-3);

    // Power off: the input comes back unchanged once the renderer has taken out the delay that
    // the plug-in reports (a bypassed block is delayed by it too).
    const auto off = render ({ "--set=poweR power=off", input.getFullPathName(), path ("off.wav") });
    ASSERT_EQ (off.exitCode, 0) << off.output;
    const auto original = readWav (input);
    const auto passed = readWav (folder.getChildFile ("off.wav"));
    ASSERT_EQ (passed.getNumSamples(), original.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (passed.getSample (c, i), original.getSample (c, i));

    // A choice by its text, or by its index.
    const auto fourTimes = render ({ "--set", "os=4x", input.getFullPathName(), path ("os.wav") });
    ASSERT_EQ (fourTimes.exitCode, 0) << fourTimes.output;
    EXPECT_GT (latencyFrom (fourTimes.output), 517);
    EXPECT_EQ (readWav (folder.getChildFile ("os.wav")).getNumSamples(), 22050);

    const auto byIndex = render ({ "--set", "os=2", input.getFullPathName(), path ("os2.wav") });
    EXPECT_EQ (latencyFrom (byIndex.output), latencyFrom (fourTimes.output));
}

TEST_F (Renderer, RendersTheDemonstrationWithoutAnInputFile)
{
    const auto run = render ({ "--set", "knob1=12", "--set", "knob2=15", path ("demo.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto demo = readWav (folder.getChildFile ("demo-input.wav"));
    const auto rendered = readWav (folder.getChildFile ("demo.wav"));
    EXPECT_EQ (demo.getNumChannels(), 2);
    EXPECT_GE (demo.getNumSamples(), 48000 * 3);
    EXPECT_EQ (rendered.getNumSamples(), demo.getNumSamples());
    EXPECT_GT (rms (rendered, 0, rendered.getNumSamples()), 0.001);
    EXPECT_LE (demo.getMagnitude (0, demo.getNumSamples()), 1.0f);
}

struct BadInput
{
    const char* description;
    juce::StringArray arguments;   // "IN" stands for the test input, "OUT" for a new output file
    juce::String expectedMessage;
};

TEST_F (Renderer, RejectsBadInputWithOneLineAndNonZeroExit)
{
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("notes.txt").replaceWithText ("neither is this");
    folder.getChildFile ("folder.wav").createDirectory();
    ASSERT_EQ (::mkfifo (path ("fifo.wav").toRawUTF8(), 0600), 0);
    link ("fifo.wav", folder.getChildFile ("to-fifo.wav"));
    const auto before = listing (folder);

    const BadInput cases[] {
        { "missing input", { path ("missing.wav"), "OUT" }, "input file not found" },
        { "unreadable input", { path ("text.wav"), "OUT" }, "not a supported audio file" },
        { "unsupported format", { path ("notes.txt"), "OUT" }, "not a supported audio file" },
        { "a FIFO as input", { path ("fifo.wav"), "OUT" }, "the input is not a regular file: " + path ("fifo.wav") },
        { "a link to a FIFO", { path ("to-fifo.wav"), "OUT" }, "the input is not a regular file: " + path ("to-fifo.wav") },
        { "a folder as input", { path ("folder.wav"), "OUT" }, "the input is not a regular file: " + path ("folder.wav") },
        { "unknown parameter", { "--set", "knob12=1", "IN", "OUT" }, "unknown parameter ID \"knob12\"" },
        { "value above the range", { "--set", "knob2=30", "IN", "OUT" }, "outside 0 to 25" },
        { "value below the range", { "--set", "knob8=-90", "IN", "OUT" }, "outside -81 to 10" },
        { "not a number", { "--set", "knob1=loud", "IN", "OUT" }, "expected a number" },
        { "bad switch value", { "--set", "EqP power=maybe", "IN", "OUT" }, "expected on or off" },
        { "bad choice", { "--set", "os=3x", "IN", "OUT" }, "expected one of off, 2x, 4x, 8x" },
        { "assignment without value", { "--set", "knob1", "IN", "OUT" }, "expected --set ID=VALUE" },
        { "output over the input", { "IN", "IN" }, "would overwrite the input" },
        { "bad block size", { "--block", "0", "IN", "OUT" }, "--block must be" },
        { "unknown option", { "--fast", "IN", "OUT" }, "unknown option --fast" },
        { "no output", {}, "no output file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto outputFile = folder.getChildFile ("never.wav");
        juce::StringArray arguments;

        for (const auto& argument : c.arguments)
            arguments.add (argument == "IN" ? input.getFullPathName() : argument == "OUT" ? outputFile.getFullPathName() : argument);

        const auto run = render (arguments);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: ")) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

TEST_F (Renderer, NeverWritesOverItsInputUnderAnotherName)
{
    const struct
    {
        const char* description;
        std::function<void()> prepare;
        const char* inputName;
        const char* outputName;
    } cases[] {
        { "the same name", [] {}, "in.wav", "in.wav" },
        { "a path through the folder itself", [] {}, "in.wav", "./sub/../in.wav" },
        { "an output that links to the input", [&] { link ("in.wav", folder.getChildFile ("link.wav")); }, "in.wav", "link.wav" },
        { "a chain of links as the input", [&] { link ("in.wav", folder.getChildFile ("mid.wav"));
                                                 link ("mid.wav", folder.getChildFile ("top.wav")); }, "top.wav", "in.wav" },
        { "a chain of links as the output", [&] { link ("in.wav", folder.getChildFile ("mid.wav"));
                                                  link ("mid.wav", folder.getChildFile ("top.wav")); }, "in.wav", "top.wav" },
        { "a linked folder", [&] { folder.getChildFile ("dA").createDirectory();
                                   input.copyFileTo (folder.getChildFile ("dA/in.wav"));
                                   link ("dA", folder.getChildFile ("dB")); }, "dA/in.wav", "dB/in.wav" },
        { "a hard link", [&] { std::filesystem::create_hard_link (input.getFullPathName().toStdString(),
                                                                  folder.getChildFile ("hard.wav").getFullPathName().toStdString()); },
          "in.wav", "hard.wav" },
    };

    folder.getChildFile ("sub").createDirectory();
    const auto original = listing (folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.prepare();
        const auto before = listing (folder);

        const auto run = render ({ folder.getChildFile (c.inputName).getFullPathName(), folder.getFullPathName() + "/" + c.outputName });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
        EXPECT_EQ (listing (folder), before);

        for (const auto& entry : before)
            if (original.count (entry.first) == 0)
                std::filesystem::remove_all ((folder.getFullPathName() + "/" + entry.first).toStdString());
    }
}

TEST_F (Renderer, AFailedWriteLeavesTheOutputAsItWas)
{
    // The output's full size, from a render that succeeds.
    ASSERT_EQ (render ({ input.getFullPathName(), path ("full.wav") }).exitCode, 0);
    const auto fullSize = (rlim_t) folder.getChildFile ("full.wav").getSize();
    folder.getChildFile ("full.wav").deleteFile();

    const struct
    {
        const char* description;
        rlim_t limit;   // bytes that fit on the "disk"
        bool outputExists;
    } cases[] {
        { "no room for the header",        20,           false },
        { "the disk fills in the middle",  fullSize / 2, false },
        { "only the last bytes fail",      fullSize - 1, false },
        { "over an existing output",       fullSize / 2, true },
        { "last bytes, existing output",   fullSize - 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto output = folder.getChildFile ("out.wav");
        output.deleteFile();

        if (c.outputExists)
            writeBytes (output, "an earlier render");

        const auto before = listing (folder);
        const auto run = [&]
        {
            ScopedFileSizeLimit limit (c.limit);
            EXPECT_TRUE (limit.isApplied());
            return render ({ input.getFullPathName(), output.getFullPathName() });
        }();

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: cannot write " + output.getFullPathName())) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

/** A small tmpfs mounted on a folder while it lives (where the machine allows mounting). */
struct ScopedSmallFilesystem
{
    ScopedSmallFilesystem (const juce::File& folderToUse, juce::int64 bytes) : folder (folderToUse)
    {
        folder.createDirectory();
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0,
                           ("size=" + juce::String (bytes)).toRawUTF8()) == 0;
    }

    ~ScopedSmallFilesystem()
    {
        if (mounted)
            ::umount (folder.getFullPathName().toRawUTF8());
    }

    juce::File folder;
    bool mounted = false;
};

TEST_F (Renderer, AFullFilesystemLeavesNoOutput)
{
    ASSERT_EQ (render ({ input.getFullPathName(), path ("full.wav") }).exitCode, 0);
    const auto pages = (folder.getChildFile ("full.wav").getSize() + 4095) / 4096;

    const struct
    {
        const char* description;
        juce::int64 bytes;
    } cases[] {
        { "full in the middle",            pages / 2 * 4096 },
        { "no room for the last page",     (pages - 1) * 4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScopedSmallFilesystem disk (folder.getChildFile ("disk"), c.bytes);

        if (! disk.mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        const auto before = listing (folder);
        const auto run = render ({ input.getFullPathName(), disk.folder.getChildFile ("out.wav").getFullPathName() });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("cannot write " + disk.folder.getChildFile ("out.wav").getFullPathName()
                                          + " (No space left on device)")) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

// The chunks of the test input: everything between "WAVE" and "data", and the samples.
struct WavParts
{
    std::string chunks, samples;

    explicit WavParts (const std::string& wav)
    {
        const auto dataAt = wav.find ("data");
        chunks = wav.substr (12, dataAt - 12);
        samples = wav.substr (dataAt + 8);
    }

    std::string riff (const std::string& dataSize) const
    {
        const auto body = "WAVE" + chunks + "data" + dataSize + samples;
        return "RIFF" + littleEndian32 ((juce::uint32) body.size()) + body;
    }

    std::string rf64 (juce::uint64 riffSize, juce::int64 dataSize) const
    {
        return "RF64" + littleEndian32 (0xffffffff) + "WAVE" + "ds64" + littleEndian32 (28) + littleEndian64 (riffSize)
             + littleEndian64 ((juce::uint64) dataSize) + littleEndian64 (0) + littleEndian32 (0)
             + chunks + "data" + littleEndian32 (0xffffffff) + samples;
    }

    /** The samples' chunk first, the format after it. */
    std::string dataFirst() const
    {
        const auto body = "WAVE" + ("data" + littleEndian32 ((juce::uint32) samples.size()) + samples) + chunks;
        return "RIFF" + littleEndian32 ((juce::uint32) body.size()) + body;
    }
};

/** The test signal as a FLAC or Ogg Vorbis file, written by the framework's own writer. */
std::string encoded (juce::AudioFormat&& format, int numSamples)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (testSignal (2, numSamples, 44100.0), 0, numSamples);
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** A FLAC file with another total in its STREAMINFO (36 bits, after "fLaC" and the block header). */
std::string withFlacTotal (std::string flac, juce::uint64 total)
{
    flac[8 + 13] = (char) ((flac[8 + 13] & 0xf0) | (int) ((total >> 32) & 0x0f));
    flac.replace (8 + 14, 4, bigEndian32 ((juce::uint32) total));
    return flac;
}

/** The sample count the framework's FLAC reader finds when it decodes the file to its end (which
    it does when the header gives no total). */
juce::int64 decodedFlacLength (const std::string& flac)
{
    const auto unknownTotal = withFlacTotal (flac, 0);
    std::unique_ptr<juce::AudioFormatReader> reader (juce::FlacAudioFormat().createReaderFor (
        new juce::MemoryInputStream (unknownTotal.data(), unknownTotal.size(), false), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** An Ogg file whose last page gives another granule position (its sample count), with the page's
    checksum made anew. */
std::string withLastOggGranule (std::string ogg, juce::int64 granule)
{
    const auto page = ogg.rfind ("OggS");
    ogg.replace (page + 6, 8, littleEndian64 ((juce::uint64) granule));
    ogg.replace (page + 22, 4, littleEndian32 (0));

    juce::uint32 crc = 0;

    for (auto i = page; i < ogg.size(); ++i)
    {
        crc ^= (juce::uint32) (juce::uint8) ogg[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    ogg.replace (page + 22, 4, littleEndian32 (crc));
    return ogg;
}

TEST_F (Renderer, RefusesHeadersThatClaimMoreThanTheFileHolds)
{
    const WavParts parts (bytesOf (input));
    const auto dataSize = (juce::int64) parts.samples.size();

    // An AIFF file of the same signal, with its sample data chunk's size patched.
    const auto aiffFile = folder.getChildFile ("in.aiff");
    {
        juce::AiffAudioFormat aiff;
        auto stream = aiffFile.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (testSignal (2, 22050, 44100.0), 0, 22050);
    }
    auto aiff = bytesOf (aiffFile);
    aiffFile.deleteFile();
    const auto ssndAt = aiff.find ("SSND");
    ASSERT_NE (ssndAt, std::string::npos);
    aiff.replace (ssndAt + 4, 4, bigEndian32 (0xfffffff0));

    auto cut = parts;
    cut.samples.resize (38000);
    const auto fourGigabytes = cut.riff (littleEndian32 (0xfffffffe));

    auto withList = parts;
    withList.chunks = "LIST" + littleEndian32 (1 << 30) + "adtl" + parts.chunks;
    const auto listPastTheEnd = withList.riff (littleEndian32 ((juce::uint32) dataSize));

    auto empty = parts;
    empty.samples.clear();

    const struct
    {
        const char* description;
        std::string bytes;
        const char* name;
        const char* expectedMessage;
    } cases[] {
        { "a WAV header claiming 4 GB", fourGigabytes, "big.wav", "claims 4294967294 bytes of audio but the file holds only 38000" },
        { "an RF64 header claiming nearly 2^63 bytes", parts.rf64 (0x7fffffffffffffff, 0x7fffffffffffff00), "huge.wav", "claims 9223372036854775552 bytes" },
        { "an RF64 header with a negative data size", parts.rf64 (1000, -8), "negative.wav", "negative size" },
        { "an RF64 header 2 MB beyond the file", parts.rf64 (1000, dataSize + (2 << 20)), "beyond.wav", "bytes of audio but the file holds only" },
        { "a WAV chunk running past the end", listPastTheEnd, "list.wav", "\"LIST\" chunk runs past the end of the file" },
        { "an AIFF header claiming 4 GB", aiff, "big.aiff", "bytes of audio but the file holds only" },
        { "a WAV with its samples before its format", parts.dataFirst(), "data-first.wav", "it holds no audio" },
        { "a WAV without samples", empty.riff (littleEndian32 (0)), "empty.wav", "it holds no audio" },
        { "an Ogg file whose last page gives no length", withLastOggGranule (encoded (juce::OggVorbisAudioFormat(), 22050), 0),
          "no-length.ogg", "its header gives no length" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile (c.name);
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = renderWithRoomFor1MiB ({ file.getFullPathName(), path ("out.wav") });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        EXPECT_TRUE (run.output.contains ("damaged")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
        file.deleteFile();
    }
}

TEST_F (Renderer, StopsAtTheRealEndOfACutOffFile)
{
    const WavParts parts (bytesOf (input));
    const auto held = (juce::int64) parts.samples.size();
    const auto framesHeld = held / 8;

    const auto flac = encoded (juce::FlacAudioFormat(), 22050);
    const auto cutFlac = flac.substr (0, flac.size() * 6 / 10);
    const auto ogg = encoded (juce::OggVorbisAudioFormat(), 88200);   // two seconds: several pages
    ASSERT_FALSE (flac.empty());
    ASSERT_FALSE (ogg.empty());

    const struct
    {
        const char* name;
        std::string bytes;
        juce::int64 claimed, held;
        int slack;              // the samples the decoder may deliver beyond held
        std::string intact;     // where the file is a damaged copy: the intact file
    } cases[] {
        { "cut.wav", parts.riff (littleEndian32 ((juce::uint32) held + 4000 * 8)), framesHeld + 4000, framesHeld, 0, {} },
        { "cut-rf64.wav", parts.rf64 ((juce::uint64) held + 1000, held + 4000 * 8), framesHeld + 4000, framesHeld, 0, {} },
        { "huge.flac", withFlacTotal (flac, (1ull << 36) - 1), (1ll << 36) - 1, 22050, 0, flac },
        { "cut.flac", cutFlac, 22050, decodedFlacLength (cutFlac), 0, flac },
        // The last page's count also ends the decoding within the last block (at most 8192
        // samples long), so without the true count the decoder delivers up to that block's end.
        { "huge.ogg", withLastOggGranule (ogg, (1ll << 36) - 1), (1ll << 36) - 1, 88200, 8192, ogg },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.held, 0);
        ASSERT_LT (c.held, c.claimed);
        const auto file = folder.getChildFile (c.name);
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = renderWithRoomFor1MiB ({ "--no-latency-compensation", file.getFullPathName(), path ("out.wav") });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (folder.getChildFile ("out.wav"));
        EXPECT_GE (rendered.getNumSamples(), c.held);
        EXPECT_LE (rendered.getNumSamples(), c.held + c.slack);
        EXPECT_TRUE (run.output.contains (juce::String ("warning: the header of ") + c.name + " claims " + juce::String (c.claimed)
                                          + " samples; rendering the " + juce::String (rendered.getNumSamples())
                                          + " the file holds")) << run.output;

        // What it holds is rendered as it would be from the intact file.
        if (! c.intact.empty())
        {
            const auto intactFile = folder.getChildFile ("intact" + file.getFileExtension());
            writeBytes (intactFile, c.intact);
            const auto reference = render ({ "--no-latency-compensation", intactFile.getFullPathName(), path ("intact.wav") });
            ASSERT_EQ (reference.exitCode, 0) << reference.output;
            const auto expected = readWav (folder.getChildFile ("intact.wav"));
            auto same = true;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < (int) c.held; ++i)
                    same = same && rendered.getSample (channel, i) == expected.getSample (channel, i);

            EXPECT_TRUE (same);
            intactFile.deleteFile();
            folder.getChildFile ("intact.wav").deleteFile();
        }

        // The input stays as it was, and nothing but the output is left.
        folder.getChildFile ("out.wav").deleteFile();
        EXPECT_EQ (listing (folder), before);
        file.deleteFile();
    }
}

TEST_F (Renderer, TheDemonstrationReplacesNoFileUnlessAsked)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto songInput = folder.getChildFile ("song-input.wav");

    const struct
    {
        const char* description;
        std::function<void()> prepare;
        const char* taken;
    } cases[] {
        { "an existing output", [&] { writeBytes (song, "a song"); }, "song.wav" },
        { "an existing input name", [&] { writeBytes (songInput, "another song"); }, "song-input.wav" },
        { "a link to nowhere as the output", [&] { link ("nowhere.wav", song); }, "song.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.prepare();
        const auto before = listing (folder);

        const auto run = render ({ song.getFullPathName() });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (folder.getChildFile (c.taken).getFullPathName() + " exists; give --overwrite")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);

        song.deleteFile();
        songInput.deleteFile();
    }

    // Asked explicitly, it replaces both.
    writeBytes (song, "a song");
    writeBytes (songInput, "another song");
    const auto run = render ({ "--overwrite", song.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_GE (readWav (song).getNumSamples(), 48000 * 3);
    EXPECT_EQ (readWav (songInput).getNumSamples(), readWav (song).getNumSamples());
}

/** Starts the renderer with its output thrown away, no core files, and every signal at its
    default action, except those named in ignoredSignals (such as "HUP USR1"), which it starts
    with ignored, as under nohup. Answers its process ID, or -1. */
pid_t startRenderer (const juce::StringArray& arguments, const char* ignoredSignals = nullptr)
{
    std::vector<std::string> strings;

    if (ignoredSignals != nullptr)
        strings = { "/bin/sh", "-c", std::string ("trap '' ") + ignoredSignals + "; exec \"$0\" \"$@\"" };

    strings.push_back (TARROCK_RENDER_PATH);

    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    // Whatever this test program was started with (a shell may have it ignore SIGINT and SIGQUIT).
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    const auto result = posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        return -1;

    // The signals that would leave a core file (SIGQUIT, SIGABRT and the faults) leave none.
    rlimit cores {};

    if (prlimit (pid, RLIMIT_CORE, nullptr, &cores) == 0)
    {
        cores.rlim_cur = 0;
        prlimit (pid, RLIMIT_CORE, &cores, nullptr);
    }

    return pid;
}

/** Watches a folder (inotify) so that a test can act the instant an entry appears there or is
    written: it waits, bounded, for a state of the folder, looking again at each change. */
class FolderWatch
{
public:
    explicit FolderWatch (const juce::File& folder)
        : descriptor (inotify_init1 (IN_CLOEXEC | IN_NONBLOCK))
    {
        inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_TO);
    }

    ~FolderWatch()  { ::close (descriptor); }

    bool waitFor (const std::function<bool()>& state)
    {
        return waitUntil (state, [this]
        {
            pollfd changed { descriptor, POLLIN, 0 };

            if (::poll (&changed, 1, 100) > 0)
            {
                char events[4096];
                while (::read (descriptor, events, sizeof (events)) > 0) {}
            }
        });
    }

    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;

private:
    int descriptor;
};

/** The size of the renderer's temporary file for out.wav in the folder, or -1 while there is none. */
juce::int64 temporaryFileSize (const juce::File& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
    {
        std::error_code error;
        const auto size = entry.file_size (error);

        if (entry.path().filename().string().rfind (".out.wav-", 0) == 0 && ! error)
            return (juce::int64) size;
    }

    return -1;
}

// A signal whose default action ends the program ends the renderer with that signal, and removes
// its temporary file first: sent the instant the file appears (between its creation and the
// handler's knowing it, if there were a gap) and while the render writes it.
TEST_F (Renderer, AnInterruptRemovesTheTemporaryFile)
{
    // Ten seconds at 8x oversampling: long enough to be interrupted while it renders.
    const auto longInput = folder.getChildFile ("long.wav");
    writeWav (longInput, testSignal (2, 441000, 44100.0), 44100.0, 16);

    enum When { atCreation, whileWriting };

    struct Case
    {
        int signal;
        When when;
        bool outputExists;
    };

    std::vector<Case> cases {
        { SIGINT, atCreation, false },    { SIGINT, whileWriting, true },    { SIGTERM, atCreation, true },
        { SIGTERM, whileWriting, false }, { SIGHUP, atCreation, false },     { SIGQUIT, atCreation, false },
        { SIGQUIT, whileWriting, true },  { SIGPIPE, atCreation, false },    { SIGPIPE, whileWriting, false },
        { SIGALRM, atCreation, false },   { SIGUSR1, atCreation, false },    { SIGUSR2, whileWriting, false },
        { SIGXCPU, atCreation, false },   { SIGVTALRM, atCreation, false },  { SIGPROF, atCreation, false },
        { SIGIO, atCreation, false },     { SIGPWR, atCreation, false },     { SIGSTKFLT, atCreation, false },
        { SIGSYS, atCreation, false },    { SIGABRT, whileWriting, false },  { SIGTRAP, atCreation, false },
        { SIGILL, atCreation, false },    { SIGRTMIN, atCreation, false },   { SIGRTMAX, whileWriting, false },
    };

   #if ! defined (__SANITIZE_ADDRESS__)
    // (AddressSanitizer answers these three itself, with its report.)
    cases.push_back ({ SIGSEGV, atCreation, false });
    cases.push_back ({ SIGBUS, whileWriting, false });
    cases.push_back ({ SIGFPE, atCreation, false });
   #endif

    const auto output = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (strsignal (c.signal)) + (c.when == atCreation ? " as the file appears" : " while it writes")
                      + (c.outputExists ? ", over an existing output" : ""));
        output.deleteFile();

        if (c.outputExists)
            writeBytes (output, "an earlier render");

        const auto before = listing (folder);
        FolderWatch watch (folder);
        const auto pid = startRenderer ({ "--set", "os=8x", longInput.getFullPathName(), output.getFullPathName() });
        ASSERT_GT (pid, 0);

        ChildGuard renderer (pid);   // whatever way this case ends, the renderer does not outlive it

        // Signalled as soon as the file is there, or once it holds some of the render.
        ASSERT_TRUE (watch.waitFor ([&] { return temporaryFileSize (folder) >= (c.when == atCreation ? 0 : 65536); }));
        kill (pid, c.signal);

        const auto status = renderer.reap();
        EXPECT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (WTERMSIG (status), c.signal);
        EXPECT_EQ (listing (folder), before);

        // A file left behind would stand in the next case's way.
        for (const auto& entry : listing (folder))
            if (before.count (entry.first) == 0)
                folder.getChildFile (entry.first).deleteFile();
    }
}

// A signal ignored when the renderer starts (nohup, a background job) stays ignored: the render
// goes on to its end.
TEST_F (Renderer, ASignalIgnoredAtTheStartStaysIgnored)
{
    const auto longInput = folder.getChildFile ("long.wav");
    writeWav (longInput, testSignal (2, 220500, 44100.0), 44100.0, 16);
    const auto output = folder.getChildFile ("out.wav");
    const auto before = listing (folder);

    FolderWatch watch (folder);
    const auto pid = startRenderer ({ longInput.getFullPathName(), output.getFullPathName() }, "HUP INT USR1");
    ASSERT_GT (pid, 0);

    ChildGuard renderer (pid);
    ASSERT_TRUE (watch.waitFor ([&] { return temporaryFileSize (folder) >= 0 || output.exists(); }));

    for (const auto signalNumber : { SIGHUP, SIGINT, SIGUSR1 })
        kill (pid, signalNumber);

    const auto status = renderer.reap();
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_EQ (readWav (output).getNumSamples(), 220500);

    auto after = listing (folder);
    after.erase ("out.wav");
    EXPECT_EQ (after, before);
}
} // namespace
