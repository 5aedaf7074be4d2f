#include "RendererRawRun.h"

// What the renderer reads: the sizes and formats a file claims, checked against what it holds.
namespace
{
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
// and an existing one stays as it was. The renderer is stopped (SIGSTOP) as soon as its output's
// temporary file appears, and is known to be still rendering then (the file holds less than the
// samples); the input is changed while it stands still, and then it goes on. An attempt in which
// the renderer had already written all its samples when it stopped does not count, and is made
// again with a longer input.
TEST_F (Renderer, AnInputThatChangesWhileItIsRenderedLeavesNoOutput)
{
    const auto longInput = folder.getChildFile ("long.wav");
    const auto output = folder.getChildFile ("out.wav");

    const struct
    {
        const char* description;
        int cutToPercent;   // 0: rewritten in place instead
        bool outputExists;
    } cases[] {
        { "cut short", 5, false },
        { "cut short, over an existing output", 60, true },
        { "rewritten in place", 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto changed = false;

        for (auto seconds = 1; seconds <= 256 && ! changed; seconds *= 2)
        {
            const auto numSamples = 44100 * seconds;
            writeWav (longInput, testSignal (2, numSamples, 44100.0), 44100.0, 16);

            // An hour old: a rewrite gets another modification time whatever the clock's grain.
            const timespec anHourAgo[2] { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
            ::utimensat (AT_FDCWD, longInput.getFullPathName().toRawUTF8(), anHourAgo, 0);

            const auto size = longInput.getSize();
            const auto cutTo = size * c.cutToPercent / 100;
            output.deleteFile();

            if (c.outputExists)
                writeBytes (output, "an earlier render");

            auto before = listing (folder);
            before.erase ("long.wav");

            FolderWatch watch (folder);
            auto child = startRaw ({ longInput.getFullPathName().toStdString(), output.getFullPathName().toStdString() });
            ASSERT_GT (child.pid, 0);

            ASSERT_TRUE (watch.waitFor ([&] { return temporaryFileSize (folder) >= 0 || output.getSize() > 100; }));
            ::kill (child.pid, SIGSTOP);
            int status = 0;
            ASSERT_EQ (::waitpid (child.pid, &status, WUNTRACED), child.pid);

            // Still rendering: not all of its samples (4 bytes each) are written yet.
            if (! WIFSTOPPED (status) || temporaryFileSize (folder) < 0 || temporaryFileSize (folder) >= (juce::int64) numSamples * 2 * 4)
            {
                ::kill (child.pid, SIGCONT);
                finishRaw (child);
                continue;
            }

            if (c.cutToPercent > 0)
                ::truncate (longInput.getFullPathName().toRawUTF8(), (off_t) cutTo);
            else
                std::fstream (longInput.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary)
                    .seekp (size - 2000).write (std::string (1000, '\x11').data(), 1000);

            changed = true;
            ::kill (child.pid, SIGCONT);
            const auto run = finishRaw (child);

            EXPECT_EQ (run.exitCode, 1) << run.output;
            EXPECT_EQ (run.output, "tarrock-render: error: " + longInput.getFullPathName().toStdString()
                                   + (c.cutToPercent > 0 ? " was cut short while it was rendered (it held " + std::to_string (size)
                                                               + " bytes, now " + std::to_string (cutTo) + ")\n"
                                                         : std::string (" changed while it was rendered\n")));
            auto after = listing (folder);
            after.erase ("long.wav");
            EXPECT_EQ (after, before);
        }

        EXPECT_TRUE (changed) << "the renderer was never caught while it rendered";
    }
}

} // namespace
