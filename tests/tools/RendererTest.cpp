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
#include <thread>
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
std::string encoded (juce::AudioFormat&& format, int numSamples, int channels = 2, double sampleRate = 44100.0)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 16, {}, 0));

        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (testSignal (channels, numSamples, sampleRate), 0, numSamples);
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

// Sample data for hand-made WAV and AIFF files: the test signal as integers of the given size
// (8-bit WAV samples are unsigned), or as 32-bit floats, in either byte order.
enum class Coding { integer, floatingPoint };

std::string sampleBytes (int channels, int numSamples, int bits, Coding coding, bool bigEndian, bool unsigned8 = false)
{
    const auto signal = testSignal (channels, numSamples, 44100.0);
    std::string bytes;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto x = signal.getSample (c, i);
            juce::uint32 v = 0;

            if (coding == Coding::floatingPoint)
                std::memcpy (&v, &x, 4);
            else
                v = (juce::uint32) (juce::int32) std::lround (x * (double) ((1ll << (bits - 1)) - 1)) + (unsigned8 ? 128u : 0u);

            for (int b = 0; b < bits / 8; ++b)
                bytes += (char) (v >> (8 * (bigEndian ? bits / 8 - 1 - b : b)));
        }
    }

    return bytes;
}

std::string littleEndian16 (int v)  { return { (char) v, (char) (v >> 8) }; }
std::string bigEndian16 (int v)     { return { (char) (v >> 8), (char) v }; }

/** A WAV file: a format chunk with the given format tag (0xfffe with a sub-format GUID for
    WAVE_FORMAT_EXTENSIBLE), the sample size, and the samples. */
std::string wavFile (int tag, int channels, int bits, const std::string& samples, juce::uint32 subFormat = 0)
{
    const auto blockAlign = juce::jmax (1, channels * bits / 8);
    auto format = littleEndian16 (tag) + littleEndian16 (channels) + littleEndian32 (44100)
                + littleEndian32 ((juce::uint32) (44100 * blockAlign)) + littleEndian16 (blockAlign) + littleEndian16 (bits);

    if (tag == 0xfffe)
        format += littleEndian16 (22) + littleEndian16 (bits) + littleEndian32 (3) + littleEndian32 (subFormat)
                + std::string ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);

    const auto body = "WAVE" + ("fmt " + littleEndian32 ((juce::uint32) format.size()) + format)
                    + "data" + littleEndian32 ((juce::uint32) samples.size()) + samples;
    return "RIFF" + littleEndian32 ((juce::uint32) body.size()) + body;
}

/** An AIFF file at 44100 Hz, or an AIFF-C file when a compression type is given. */
std::string aiffFile (int channels, int bits, int numFrames, const std::string& samples, const std::string& type = {})
{
    // 44100 as an 80-bit extended float: exponent 15, the mantissa's top bit first.
    const auto rate = bigEndian16 (0x400e) + bigEndian32 (44100u << 16) + bigEndian32 (0);
    auto common = bigEndian16 (channels) + bigEndian32 ((juce::uint32) numFrames) + bigEndian16 (bits) + rate;

    if (! type.empty())
        common += type + std::string (2, '\0');

    const auto body = (type.empty() ? "AIFF" : "AIFC") + ("COMM" + bigEndian32 ((juce::uint32) common.size()) + common)
                    + "SSND" + bigEndian32 ((juce::uint32) samples.size() + 8) + bigEndian32 (0) + bigEndian32 (0) + samples;
    return "FORM" + bigEndian32 ((juce::uint32) body.size()) + body;
}

/** The samples of an audio file as the framework's reader for its format decodes them. */
juce::AudioBuffer<float> decoded (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

/** The bytes with some of them, from the middle on, flipped: a file damaged in the middle. */
std::string damagedInTheMiddle (std::string bytes, size_t count)
{
    for (auto i = bytes.size() / 2; i < bytes.size() / 2 + count && i < bytes.size(); ++i)
        bytes[i] = (char) (bytes[i] ^ 0x5a);

    return bytes;
}

// Every sample format that the framework's WAV and AIFF readers decode renders, and what it
// renders is what they decode (with the plug-in off, the output is its input).
TEST_F (Renderer, RendersEverySampleFormatTheReadersDecode)
{
    const auto n = 3000;
    const auto integers = [&] (int bits, bool bigEndian) { return sampleBytes (2, n, bits, Coding::integer, bigEndian, bits == 8 && ! bigEndian); };
    const auto floats = [&] (bool bigEndian) { return sampleBytes (2, n, 32, Coding::floatingPoint, bigEndian); };

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] {
        { "pcm8.wav", wavFile (1, 2, 8, integers (8, false)) },
        { "pcm16.wav", wavFile (1, 2, 16, integers (16, false)) },
        { "pcm24.wav", wavFile (1, 2, 24, integers (24, false)) },
        { "pcm32.wav", wavFile (1, 2, 32, integers (32, false)) },
        { "float32.wav", wavFile (3, 2, 32, floats (false)) },
        { "extensible24.wav", wavFile (0xfffe, 2, 24, integers (24, false), 1) },
        { "extensible-float32.wav", wavFile (0xfffe, 2, 32, floats (false), 3) },
        { "pcm8.aiff", aiffFile (2, 8, n, integers (8, true)) },
        { "pcm16.aiff", aiffFile (2, 16, n, integers (16, true)) },
        { "pcm24.aiff", aiffFile (2, 24, n, integers (24, true)) },
        { "pcm32.aiff", aiffFile (2, 32, n, integers (32, true)) },
        { "twos16.aiff", aiffFile (2, 16, n, integers (16, true), "twos") },
        { "sowt24.aiff", aiffFile (2, 24, n, integers (24, false), "sowt") },
        { "fl32.aiff", aiffFile (2, 32, n, floats (true), "fl32") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        writeBytes (file, c.bytes);
        const auto expected = decoded (file);
        ASSERT_EQ (expected.getNumSamples(), n);
        ASSERT_GT (expected.getMagnitude (0, n), 0.3f);

        const auto run = render ({ "--set", "poweR power=off", file.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (folder.getChildFile ("out.wav"));
        ASSERT_EQ (rendered.getNumSamples(), n);
        auto same = true;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                same = same && rendered.getSample (channel, i) == expected.getSample (channel, i);

        EXPECT_TRUE (same);
        file.deleteFile();
    }
}

// An Ogg file may chain streams one after another: where they agree, all of them are rendered.
TEST_F (Renderer, RendersEveryStreamOfAChainedOggFile)
{
    // Each of several pages (libvorbisfile loses its place in a chain whose first stream has a
    // single page of audio); the second with a serial number of its own, as every writer gives.
    const auto first = encoded (juce::OggVorbisAudioFormat(), 88200);
    const auto second = encoded (juce::OggVorbisAudioFormat(), 66150);
    writeBytes (folder.getChildFile ("first.ogg"), first);
    writeBytes (folder.getChildFile ("second.ogg"), second);
    writeBytes (folder.getChildFile ("chain.ogg"), first + second);

    for (const juce::String name : { "first", "second", "chain" })
    {
        const auto run = render ({ "--set", "poweR power=off", folder.getChildFile (name + ".ogg").getFullPathName(),
                                   folder.getChildFile (name + ".wav").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
    }

    const auto a = readWav (folder.getChildFile ("first.wav"));
    const auto b = readWav (folder.getChildFile ("second.wav"));
    const auto chain = readWav (folder.getChildFile ("chain.wav"));
    ASSERT_EQ (a.getNumSamples(), 88200);
    ASSERT_EQ (b.getNumSamples(), 66150);
    ASSERT_EQ (chain.getNumSamples(), 88200 + 66150);
    auto same = true;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < chain.getNumSamples(); ++i)
            same = same && chain.getSample (channel, i) == (i < 88200 ? a.getSample (channel, i) : b.getSample (channel, i - 88200));

    EXPECT_TRUE (same);
}

// What the framework's readers would decode wrongly, not at all or never to the end (a chain of
// Ogg streams that differ, sample formats they do not decode) is refused before they read it,
// with one line that names what is wrong, and an existing output stays as it was.
TEST_F (Renderer, RefusesInputsTheReadersCannotDecodeFaithfully)
{
    const auto stereo = encoded (juce::OggVorbisAudioFormat(), 20000);
    const auto mono = encoded (juce::OggVorbisAudioFormat(), 20000, 1);
    const auto at48k = encoded (juce::OggVorbisAudioFormat(), 48000, 2, 48000.0);
    const auto at8k = encoded (juce::OggVorbisAudioFormat(), 8000, 2, 8000.0);
    const std::string frames (3000 * 8, '\0');   // room for 3000 frames of up to 64 bits per channel
    const auto formatsRefused = "; only 8, 16, 24 and 32-bit integer and 32-bit floating-point samples can be read";

    const struct
    {
        const char* description;
        std::string bytes;
        const char* name;
        juce::String expectedMessage;
    } cases[] {
        { "Ogg: stereo, then mono", stereo + mono, "stereo-mono.ogg",
          "it chains Ogg streams of different formats (stream 1: 2 channels at 44100 Hz, stream 2: 1 channel at 44100 Hz)" },
        { "Ogg: mono, then stereo", mono + stereo, "mono-stereo.ogg",
          "(stream 1: 1 channel at 44100 Hz, stream 2: 2 channels at 44100 Hz)" },
        { "Ogg: 48 kHz, then 8 kHz", at48k + at8k, "rates.ogg", "(stream 1: 2 channels at 48000 Hz, stream 2: 2 channels at 8000 Hz)" },
        { "Ogg: a stream again under the same serial number", stereo + stereo, "same-serial.ogg",
          "a stream in it begins again under the serial number of an earlier one (a damaged file)" },
        { "WAV: 4-bit", wavFile (1, 1, 4, frames), "pcm4.wav", juce::String ("its samples are 4-bit integers") + formatsRefused },
        { "WAV: 12-bit", wavFile (1, 2, 12, frames), "pcm12.wav", "its samples are 12-bit integers" },
        { "WAV: 20-bit", wavFile (1, 2, 20, frames), "pcm20.wav", "its samples are 20-bit integers" },
        { "WAV: 64-bit float", wavFile (3, 2, 64, frames), "float64.wav", "its samples are 64-bit floating point" },
        { "WAV: 64-bit float, extensible", wavFile (0xfffe, 1, 64, frames, 3), "ext-float64.wav", "its samples are 64-bit floating point" },
        { "WAV: 16-bit float", wavFile (3, 2, 16, frames), "float16.wav", "its samples are 16-bit floating point" },
        { "WAV: ADPCM", wavFile (2, 2, 4, frames), "adpcm.wav", "its samples are coded as WAV format 0x0002" },
        { "AIFF: 12-bit", aiffFile (1, 12, 3000, frames), "pcm12.aiff", "its samples are 12-bit integers" },
        { "AIFF: 16384-bit", aiffFile (2, 16384, 3, frames), "pcm16384.aiff", "its samples are 16384-bit integers" },
        { "AIFF: 32767-bit", aiffFile (2, 32767, 2, frames), "pcm32767.aiff", "its samples are 32767-bit integers" },
        { "AIFF-C: 64-bit float", aiffFile (2, 64, 1500, frames, "fl64"), "fl64.aiff", "its samples are coded as AIFF-C type \"fl64\"" },
        { "AIFF-C: fl32 of 16 bits", aiffFile (2, 16, 3000, frames, "fl32"), "fl32-16.aiff", "its samples are 16-bit floating point" },
    };

    const auto output = folder.getChildFile ("out.wav");
    writeBytes (output, "an earlier render");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile (c.name);
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = renderWithRoomFor1MiB ({ file.getFullPathName(), output.getFullPathName() });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: cannot read " + file.getFullPathName() + ": ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
        file.deleteFile();
    }
}

// Data that the FLAC or Ogg decoder cannot decode is passed over, and the render says so.
TEST_F (Renderer, WarnsAboutDamagedCompressedData)
{
    writeBytes (folder.getChildFile ("damaged.flac"), damagedInTheMiddle (encoded (juce::FlacAudioFormat(), 220500), 100));
    writeBytes (folder.getChildFile ("damaged.ogg"), damagedInTheMiddle (encoded (juce::OggVorbisAudioFormat(), 220500), 100));
    const auto before = listing (folder);

    for (const juce::String name : { "damaged.flac", "damaged.ogg" })
    {
        SCOPED_TRACE (name);
        const auto output = folder.getChildFile (name + ".wav");
        const auto run = renderWithRoomFor1MiB ({ "--bits", "16", folder.getChildFile (name).getFullPathName(), output.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (output).getNumSamples();
        EXPECT_GT (rendered, 0);
        EXPECT_TRUE (run.output.contains ("tarrock-render: warning: " + name + " is damaged: its decoder met ")) << run.output;
        EXPECT_TRUE (run.output.contains ("passed over what it could not decode; rendering the " + juce::String (rendered)
                                          + " samples it delivered")) << run.output;
        output.deleteFile();
    }

    // The inputs stay as they were, and nothing else is left.
    EXPECT_EQ (listing (folder), before);
}

// An input that is cut or rewritten while it is rendered fails the render: no output is left,
// and an existing one stays as it was.
TEST_F (Renderer, AnInputThatChangesWhileItIsRenderedLeavesNoOutput)
{
    const auto longInput = folder.getChildFile ("long.wav");
    const auto output = folder.getChildFile ("out.wav");

    const struct
    {
        const char* description;
        juce::int64 cutTo;   // 0: rewritten in place instead
        bool outputExists;
    } cases[] {
        { "cut short", 100000, false },
        { "cut short, over an existing output", 1000000, true },
        { "rewritten in place", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        writeWav (longInput, testSignal (2, 441000, 44100.0), 44100.0, 16);   // ten seconds
        const auto size = longInput.getSize();
        output.deleteFile();

        if (c.outputExists)
            writeBytes (output, "an earlier render");

        auto before = listing (folder);
        before.erase ("long.wav");

        // Changed once the render has written some of its output.
        std::thread changer ([&]
        {
            FolderWatch watch (folder);

            if (! watch.waitFor ([&] { return temporaryFileSize (folder) >= 65536; }))
                return;

            if (c.cutTo > 0)
                ::truncate (longInput.getFullPathName().toRawUTF8(), (off_t) c.cutTo);
            else
                std::fstream (longInput.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary)
                    .seekp (size - 2000).write (std::string (1000, '\x11').data(), 1000);
        });

        const auto run = render ({ "--set", "os=8x", longInput.getFullPathName(), output.getFullPathName() });
        changer.join();

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_EQ (run.output.trim(), "tarrock-render: error: " + longInput.getFullPathName()
                                      + (c.cutTo > 0 ? " was cut short while it was rendered (it held " + juce::String (size)
                                                           + " bytes, now " + juce::String (c.cutTo) + ")"
                                                     : juce::String (" changed while it was rendered")));
        auto after = listing (folder);
        after.erase ("long.wav");
        EXPECT_EQ (after, before);
    }
}

// A demonstration that fails (a full disk) leaves no file of its own behind, and the files that
// were there before (replaced with --overwrite) stay as they were.
TEST_F (Renderer, AFailedDemonstrationLeavesNoFileBehind)
{
    const auto demoBytes = 8 * 48000 * 2 * 4;   // each of the two files

    const struct
    {
        const char* description;
        juce::int64 room;
        bool filesExist;
        const char* failingFile;
    } cases[] {
        { "no room for the input", demoBytes / 2, false, "song-input.wav" },
        { "room for the input only", demoBytes + demoBytes / 2, false, "song.wav" },
        { "room for the input only, replacing files", demoBytes + demoBytes / 2, true, "song.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScopedSmallFilesystem disk (folder.getChildFile ("disk"), c.room);

        if (! disk.mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        const auto song = disk.folder.getChildFile ("song.wav");

        if (c.filesExist)
        {
            writeBytes (song, "a song");
            writeBytes (disk.folder.getChildFile ("song-input.wav"), "another song");
        }

        const auto before = listing (folder);
        const auto run = render ({ "--overwrite", song.getFullPathName() });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot write " + disk.folder.getChildFile (c.failingFile).getFullPathName()
                                          + " (No space left on device)")) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

// The same with a file size limit, where no tmpfs can be mounted: the input cannot be written.
TEST_F (Renderer, ADemonstrationThatCannotWriteItsInputLeavesNothing)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto before = listing (folder);

    const auto run = [&]
    {
        ScopedFileSizeLimit limit (1 << 20);
        EXPECT_TRUE (limit.isApplied());
        return render ({ song.getFullPathName() });
    }();

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (run.output.trim(), "tarrock-render: error: could not write the demonstration: cannot write "
                                  + folder.getChildFile ("song-input.wav").getFullPathName() + " (File too large)");
    EXPECT_EQ (listing (folder), before);
}

// "--" ends the options, so that a file name may begin with "-".
TEST_F (Renderer, TakesTheNamesAfterTwoDashesAsFiles)
{
    input.copyFileTo (folder.getChildFile ("-x.wav"));
    const auto inFolder = [&] (const juce::StringArray& arguments)
    {
        juce::StringArray command { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.getFullPathName(), TARROCK_RENDER_PATH };
        command.addArray (arguments);
        return runChildProcess (command, childProcessTimeLimitMs);
    };

    const auto withoutDashes = inFolder ({ "-x.wav", "-y.wav" });
    EXPECT_EQ (withoutDashes.exitCode, 2);
    EXPECT_TRUE (withoutDashes.output.contains ("unknown option -x.wav")) << withoutDashes.output;

    const auto run = inFolder ({ "--", "-x.wav", "-y.wav" });
    ASSERT_TRUE (run.succeeded()) << run.describe();
    EXPECT_EQ (readWav (folder.getChildFile ("-y.wav")).getNumSamples(), 22050);
}

// A folder in which no file can be created: the error gives the system's reason.
TEST_F (Renderer, AFolderThatCannotBeWrittenGivesTheReason)
{
    const auto locked = folder.getChildFile ("locked");
    locked.createDirectory();
    juce::String reason = "Permission denied";
    auto mounted = false;

    if (::geteuid() == 0)   // the superuser writes any folder: a read-only file system stops it
    {
        mounted = ::mount ("tmpfs", locked.getFullPathName().toRawUTF8(), "tmpfs", MS_RDONLY, "size=65536") == 0;

        if (! mounted)
            GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

        reason = "Read-only file system";
    }
    else
    {
        ::chmod (locked.getFullPathName().toRawUTF8(), 0555);
    }

    const auto before = listing (folder);
    const auto run = render ({ input.getFullPathName(), locked.getChildFile ("out.wav").getFullPathName() });

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(), "tarrock-render: error: cannot create a file in " + locked.getFullPathName() + " (" + reason + ")");
    EXPECT_EQ (listing (folder), before);

    if (mounted)
        ::umount (locked.getFullPathName().toRawUTF8());

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

#if ! defined (__SANITIZE_ADDRESS__)   // (AddressSanitizer reserves far more address space than any of these limits)
// With too little memory (here a limit on the address space, as ulimit -v sets it) the renderer
// stops with one line and exit status 1 and leaves no file; with enough it renders.
TEST_F (Renderer, RunningOutOfMemoryIsAOneLineError)
{
    const auto song = folder.getChildFile ("song.wav");
    const auto before = listing (folder);
    auto outOfMemory = 0;

    // The demonstration at 384 kHz holds about 50 MB; the renderer starts in less than 48 MB.
    for (const auto kilobytes : { 48000, 64000, 96000 })
    {
        SCOPED_TRACE (kilobytes);
        const auto run = runChildProcess ({ "/bin/sh", "-c", "ulimit -v " + juce::String (kilobytes) + " && exec \"$@\"", "sh",
                                            TARROCK_RENDER_PATH, "--overwrite", "--demo-rate", "384000", song.getFullPathName() },
                                          childProcessTimeLimitMs);

        if (run.succeeded())
        {
            EXPECT_EQ (readWav (song).getNumSamples(), 8 * 384000);
            song.deleteFile();
            folder.getChildFile ("song-input.wav").deleteFile();
        }
        else
        {
            ++outOfMemory;
            EXPECT_EQ (run.exitCode, 1) << run.describe();
            EXPECT_EQ (run.output.trim(), "tarrock-render: error: out of memory");
        }

        EXPECT_EQ (listing (folder), before);
    }

    EXPECT_GT (outOfMemory, 0);
}
#endif
} // namespace
