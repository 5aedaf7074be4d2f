#pragma once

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


// What the renderer tests share: running the renderer, reading and writing audio files, hand-made
// WAV, AIFF, FLAC and Ogg inputs, watching a folder, and a fixture with a fresh folder and input.

struct Run
{
    int exitCode = -1;
    juce::String output;
};

inline Run render (const juce::StringArray& arguments)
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
inline Run renderWithRoomFor1MiB (const juce::StringArray& arguments)
{
    ScopedFileSizeLimit limit (1 << 20);
    EXPECT_TRUE (limit.isApplied());
    return render (arguments);
}

inline juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr)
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

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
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

inline juce::AudioBuffer<float> testSignal (int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / sampleRate)
                                             * (0.6 + 0.4 * std::sin (i * 0.0007))));

    return buffer;
}

inline int latencyFrom (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("latency: ", false, false).getIntValue();
}

inline double rms (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);

    return std::sqrt (sum / (double) ((end - start) * buffer.getNumChannels()));
}

// Every entry below a folder: a file with its bytes, a link with its target, a folder as such.
inline std::map<std::string, std::string> listing (const juce::File& folder)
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

inline std::string bytesOf (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << bytes;
}

inline void link (const juce::String& target, const juce::File& name)
{
    std::filesystem::create_symlink (target.toStdString(), name.getFullPathName().toStdString());
}

inline std::string littleEndian32 (juce::uint32 v)  { return { (char) v, (char) (v >> 8), (char) (v >> 16), (char) (v >> 24) }; }
inline std::string littleEndian64 (juce::uint64 v)  { return littleEndian32 ((juce::uint32) v) + littleEndian32 ((juce::uint32) (v >> 32)); }
inline std::string bigEndian32 (juce::uint32 v)     { return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v }; }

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
inline std::string encoded (juce::AudioFormat&& format, int numSamples, int channels = 2, double sampleRate = 44100.0)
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
inline std::string withFlacTotal (std::string flac, juce::uint64 total)
{
    flac[8 + 13] = (char) ((flac[8 + 13] & 0xf0) | (int) ((total >> 32) & 0x0f));
    flac.replace (8 + 14, 4, bigEndian32 ((juce::uint32) total));
    return flac;
}

/** The sample count the framework's FLAC reader finds when it decodes the file to its end (which
    it does when the header gives no total). */
inline juce::int64 decodedFlacLength (const std::string& flac)
{
    const auto unknownTotal = withFlacTotal (flac, 0);
    std::unique_ptr<juce::AudioFormatReader> reader (juce::FlacAudioFormat().createReaderFor (
        new juce::MemoryInputStream (unknownTotal.data(), unknownTotal.size(), false), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** An Ogg file with the checksum of the page between the two offsets made anew. */
inline std::string withOggChecksum (std::string ogg, size_t pageStart, size_t pageEnd)
{
    ogg.replace (pageStart + 22, 4, littleEndian32 (0));
    juce::uint32 crc = 0;

    for (auto i = pageStart; i < pageEnd; ++i)
    {
        crc ^= (juce::uint32) (juce::uint8) ogg[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    ogg.replace (pageStart + 22, 4, littleEndian32 (crc));
    return ogg;
}

/** An Ogg file whose last page gives another granule position (its sample count), with the page's
    checksum made anew. */
inline std::string withLastOggGranule (std::string ogg, juce::int64 granule)
{
    const auto page = ogg.rfind ("OggS");
    ogg.replace (page + 6, 8, littleEndian64 ((juce::uint64) granule));
    return withOggChecksum (ogg, page, ogg.size());
}

/** Starts the renderer with its output thrown away, no core files, and every signal at its
    default action, except those named in ignoredSignals (such as "HUP USR1"), which it starts
    with ignored, as under nohup. Answers its process ID, or -1. */
inline pid_t startRenderer (const juce::StringArray& arguments, const char* ignoredSignals = nullptr)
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
inline juce::int64 temporaryFileSize (const juce::File& folder)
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

// Sample data for hand-made WAV and AIFF files: the test signal as integers of the given size
// (8-bit WAV samples are unsigned), or as 32-bit floats, in either byte order.
enum class Coding { integer, floatingPoint };

inline std::string sampleBytes (int channels, int numSamples, int bits, Coding coding, bool bigEndian, bool unsigned8 = false)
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

inline std::string littleEndian16 (int v)  { return { (char) v, (char) (v >> 8) }; }
inline std::string bigEndian16 (int v)     { return { (char) (v >> 8), (char) v }; }

/** A WAV file: a format chunk with the given format tag (0xfffe with a sub-format GUID for
    WAVE_FORMAT_EXTENSIBLE), the sample size, and the samples. */
inline std::string wavFile (int tag, int channels, int bits, const std::string& samples, juce::uint32 subFormat = 0)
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
inline std::string aiffFile (int channels, int bits, int numFrames, const std::string& samples, const std::string& type = {})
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
inline juce::AudioBuffer<float> decoded (const juce::File& file)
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
inline std::string damagedInTheMiddle (std::string bytes, size_t count)
{
    for (auto i = bytes.size() / 2; i < bytes.size() / 2 + count && i < bytes.size(); ++i)
        bytes[i] = (char) (bytes[i] ^ 0x5a);

    return bytes;
}

/** The renderer's promise for any input, however odd or damaged: it is refused (exit status 1, one
    line, and the folder left exactly as it was before the run), or it renders with a warning, or
    it renders with exit status 0, no warning and exactly the expected audio: every sample of the
    input, and no other (within the tolerance, for a lossy source decoded another way). Render
    with "poweR power=off" so that the output is the input. Answers the empty string when the
    promise was kept, else what broke it. */
inline juce::String brokenPromise (const Run& run, const juce::File& output, const std::map<std::string, std::string>& folderBefore,
                                   const juce::AudioBuffer<float>& expected, float tolerance = 0.0f)
{
    const auto lines = juce::StringArray::fromLines (run.output.trim());

    if (run.exitCode == 1)
    {
        if (lines.size() != 1 || ! lines[0].startsWith ("tarrock-render: error: "))
            return "refused without one error line: " + run.output;

        return listing (output.getParentDirectory()) == folderBefore ? juce::String() : "refused, but the folder changed";
    }

    if (run.exitCode != 0)
        return "ended with exit status " + juce::String (run.exitCode) + ": " + run.output;

    if (run.output.contains ("tarrock-render: warning: "))
        return {};

    const auto rendered = readWav (output);

    if (rendered.getNumChannels() != expected.getNumChannels() || rendered.getNumSamples() != expected.getNumSamples())
        return "rendered " + juce::String (rendered.getNumChannels()) + " x " + juce::String (rendered.getNumSamples())
             + " samples without a warning, expected " + juce::String (expected.getNumChannels()) + " x "
             + juce::String (expected.getNumSamples()) + ": " + run.output;

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::abs (rendered.getSample (channel, i) - expected.getSample (channel, i)) > tolerance)
                return "rendered other audio without a warning (channel " + juce::String (channel) + ", sample " + juce::String (i)
                     + ": " + juce::String (rendered.getSample (channel, i)) + " instead of " + juce::String (expected.getSample (channel, i))
                     + "): " + run.output;

    return {};
}
