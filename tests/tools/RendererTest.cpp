#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/ChildProcess.h"

#include <cmath>
#include <memory>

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

    // Power off: the input comes back unchanged (with no delay to compensate in this case).
    const auto off = render ({ "--set=poweR power=off", "--no-latency-compensation", input.getFullPathName(), path ("off.wav") });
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
    const char* expectedMessage;
};

TEST_F (Renderer, RejectsBadInputWithOneLineAndNonZeroExit)
{
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("notes.txt").replaceWithText ("neither is this");
    const auto contents = [] (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    };
    const auto before = contents (input);

    const BadInput cases[] {
        { "missing input", { path ("missing.wav"), "OUT" }, "input file not found" },
        { "unreadable input", { path ("text.wav"), "OUT" }, "not a supported audio file" },
        { "unsupported format", { path ("notes.txt"), "OUT" }, "not a supported audio file" },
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
        EXPECT_FALSE (outputFile.exists());
        EXPECT_EQ (contents (input), before);
    }
}
} // namespace
