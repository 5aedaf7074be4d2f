/*
 * Tests of the renderer's command line, each in the Renderer fixture's fresh folder, where in.wav
 * holds a 2-channel, 22050-sample test signal at 44100 Hz. Runs go through render when the
 * arguments fit in juce strings, and through renderRaw when a name is raw bytes or the child must
 * change folder first. The tests check the exit status, the single "tarrock-render: error: " line,
 * the latency printed after "latency: ", and the length and samples of each written file. Refused
 * runs must leave the folder's listing exactly as it was. Table-driven tests name each case with
 * SCOPED_TRACE and remove whatever a case created before the next one runs.
 */
#include "RendererRawRun.h"

// The command line: what is rendered with which parameters, and what is refused before anything is read.
namespace
{
TEST_F (Renderer, RendersAFileWithItsLengthAndCompensatedLatency)
{
    // latencyFrom takes the integer after "latency: " in the output; with the default block size
    // the plug-in reports 517 samples.
    const auto compensated = render ({ input.getFullPathName(), path ("out.wav") });
    ASSERT_EQ (compensated.exitCode, 0) << compensated.output;
    EXPECT_EQ (latencyFrom (compensated.output), 517) << compensated.output;
    EXPECT_TRUE (compensated.output.contains ("input    peak")) << compensated.output;
    EXPECT_TRUE (compensated.output.contains ("output   peak")) << compensated.output;

    // The uncompensated render is kept only for comparison. Both renders keep the input's 22050
    // samples, so compensation shifts the audio without changing the file's length.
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

    // a[i] is compared with b[i + 517] for i from 0 to 21532; the last 517 samples of a have no
    // later counterpart in b, so they are not compared.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i + 517 < 22050; ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i + 517)));

    EXPECT_LT (largest, 1.0e-5f);

    // Another block size: the same length; the latency follows the block size.
    const auto small = render ({ "--block", "64", input.getFullPathName(), path ("small.wav") });
    ASSERT_EQ (small.exitCode, 0) << small.output;
    // The reported latency depends on the block size: 133 samples here against 517 with the
    // default.
    EXPECT_EQ (latencyFrom (small.output), 133);
    EXPECT_EQ (readWav (folder.getChildFile ("small.wav")).getNumSamples(), 22050);
}

TEST_F (Renderer, SetsFloatBoolAndChoiceParameters)
{
    // The default render is the reference for the gain ratio below.
    ASSERT_EQ (render ({ input.getFullPathName(), path ("default.wav") }).exitCode, 0);
    const auto louder = render ({ "--set", "knob8=0", input.getFullPathName(), path ("louder.wav") });
    ASSERT_EQ (louder.exitCode, 0) << louder.output;

    // The output gain is the last stage: +10 dB on every sample once its ramp has ended.
    const auto quiet = readWav (folder.getChildFile ("default.wav"));
    const auto loud = readWav (folder.getChildFile ("louder.wav"));
    // +10 dB in amplitude is 10^(10/20) = 10^0.5 ≈ 3.162, and an RMS ratio equals the amplitude
    // ratio when one gain scales every sample. The first 2000 samples are skipped so that the gain
    // ramp is excluded.
    EXPECT_NEAR (rms (loud, 2000, 22050) / rms (quiet, 2000, 22050), std::pow (10.0, 0.5), 1.0e-3);

    // Power off: the input comes back unchanged once the renderer has taken out the delay that
    // the plug-in reports (a bypassed block is delayed by it too).
    const auto off = render ({ "--set=poweR power=off", input.getFullPathName(), path ("off.wav") });
    // The option and its assignment are joined in one argument as --set=ID=VALUE, and this ID
    // contains a space.
    ASSERT_EQ (off.exitCode, 0) << off.output;
    const auto original = readWav (input);
    const auto passed = readWav (folder.getChildFile ("off.wav"));
    ASSERT_EQ (passed.getNumSamples(), original.getNumSamples());

    // The comparison is exact, with no tolerance. ASSERT stops at the first mismatch, so a broken
    // bypass reports one sample rather than thousands.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            ASSERT_EQ (passed.getSample (c, i), original.getSample (c, i));

    // A choice by its text, or by its index.
    const auto fourTimes = render ({ "--set", "os=4x", input.getFullPathName(), path ("os.wav") });
    ASSERT_EQ (fourTimes.exitCode, 0) << fourTimes.output;
    // Oversampling adds its own delay on top of the 517 samples.
    EXPECT_GT (latencyFrom (fourTimes.output), 517);
    EXPECT_EQ (readWav (folder.getChildFile ("os.wav")).getNumSamples(), 22050);

    // The choices are off, 2x, 4x and 8x, so the zero-based index 2 is 4x and must give the same
    // latency as the text form.
    const auto byIndex = render ({ "--set", "os=2", input.getFullPathName(), path ("os2.wav") });
    EXPECT_EQ (latencyFrom (byIndex.output), latencyFrom (fourTimes.output));
}

TEST_F (Renderer, RendersTheDemonstrationWithoutAnInputFile)
{
    // With only an output name the renderer renders a demonstration signal, which it also writes
    // beside the output as demo-input.wav.
    const auto run = render ({ "--set", "knob1=12", "--set", "knob2=15", path ("demo.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto demo = readWav (folder.getChildFile ("demo-input.wav"));
    const auto rendered = readWav (folder.getChildFile ("demo.wav"));
    EXPECT_EQ (demo.getNumChannels(), 2);
    // The demonstration lasts at least 3 seconds at 48000 Hz, and its peak stays within full
    // scale.
    EXPECT_GE (demo.getNumSamples(), 48000 * 3);
    EXPECT_EQ (rendered.getNumSamples(), demo.getNumSamples());
    EXPECT_GT (rms (rendered, 0, rendered.getNumSamples()), 0.001);
    EXPECT_LE (demo.getMagnitude (0, demo.getNumSamples()), 1.0f);
}

// Describes one refused command line: a label for the trace, the arguments with placeholders, and
// a substring the error line must contain.
struct BadInput
{
    const char* description;
    juce::StringArray arguments;   // "IN" stands for the test input, "OUT" for a new output file
    juce::String expectedMessage;
};

TEST_F (Renderer, RejectsBadInputWithOneLineAndNonZeroExit)
{
    // Each file fails in its own way: text named .wav, a non-audio file, a folder named .wav, a
    // FIFO and a link to it. listing records the FIFO as a special file without opening it.
    folder.getChildFile ("text.wav").replaceWithText ("this is not audio");
    folder.getChildFile ("notes.txt").replaceWithText ("neither is this");
    folder.getChildFile ("folder.wav").createDirectory();
    ASSERT_EQ (::mkfifo (path ("fifo.wav").toRawUTF8(), 0600), 0);
    link ("fifo.wav", folder.getChildFile ("to-fifo.wav"));
    // One snapshot serves every case, so no case may leave an output, a temporary file or any
    // other change behind.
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
        // never.wav must still be absent after each case.
        const auto outputFile = folder.getChildFile ("never.wav");
        juce::StringArray arguments;

        for (const auto& argument : c.arguments)
            arguments.add (argument == "IN" ? input.getFullPathName() : argument == "OUT" ? outputFile.getFullPathName() : argument);

        const auto run = render (arguments);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        // The output is trimmed so that the final newline does not count as a second, empty line.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: ")) << run.output;
        EXPECT_EQ (listing (folder), before);
    }
}

TEST_F (Renderer, NeverWritesOverItsInputUnderAnotherName)
{
    // prepare builds the links or copies a case needs before the snapshot is taken. inputName and
    // outputName are relative to the folder.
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

    // sub must exist for "./sub/../in.wav" to resolve. It is made before the original snapshot, so
    // the cleanup below keeps it.
    folder.getChildFile ("sub").createDirectory();
    const auto original = listing (folder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.prepare();
        // This snapshot is taken after prepare, so the links a case made are part of what must
        // stay unchanged.
        const auto before = listing (folder);

        // The output is joined as a plain string instead of through getChildFile, so "./sub/../"
        // and link names reach the renderer as written.
        const auto run = render ({ folder.getChildFile (c.inputName).getFullPathName(), folder.getFullPathName() + "/" + c.outputName });

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
        EXPECT_EQ (listing (folder), before);

        // Entries absent from the original listing are removed. Later cases make mid.wav and
        // top.wav again, and create_symlink throws when the name already exists.
        for (const auto& entry : before)
            if (original.count (entry.first) == 0)
                std::filesystem::remove_all ((folder.getFullPathName() + "/" + entry.first).toStdString());
    }
}

// "--" ends the options, so that a file name may begin with "-".
TEST_F (Renderer, TakesTheNamesAfterTwoDashesAsFiles)
{
    // The copy's name begins with '-'.
    input.copyFileTo (folder.getChildFile ("-x.wav"));
    const auto inFolder = [&] (const juce::StringArray& arguments)
    {
        // In sh -c, $0 is the folder and "$@" is the renderer followed by the arguments, so cd
        // makes the relative names resolve in the folder and exec replaces the shell with the
        // renderer.
        juce::StringArray command { "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.getFullPathName(), TARROCK_RENDER_PATH };
        command.addArray (arguments);
        return runChildProcess (command, childProcessTimeLimitMs);
    };

    const auto withoutDashes = inFolder ({ "-x.wav", "-y.wav" });
    // An unknown option ends with exit status 2, whereas the refusals of names elsewhere end with
    // 1.
    EXPECT_EQ (withoutDashes.exitCode, 2);
    EXPECT_TRUE (withoutDashes.output.contains ("unknown option -x.wav")) << withoutDashes.output;

    const auto run = inFolder ({ "--", "-x.wav", "-y.wav" });
    ASSERT_TRUE (run.succeeded()) << run.describe();
    EXPECT_EQ (readWav (folder.getChildFile ("-y.wav")).getNumSamples(), 22050);
}

// File names are bytes; the renderer takes those that are UTF-8, under exactly their bytes, and
// refuses any other with one line that says so (never another reason, nothing left behind). Every
// role a name has: the input, the output, and the demonstration's output (whose input name is made
// from it).
TEST_F (Renderer, TakesUtf8NamesAndRefusesOthersWithTheirReason)
{
    // Each case pairs a name with whether it is valid UTF-8. The invalid cases cover stray and
    // missing continuation bytes, overlong forms, surrogates, code points above U+10FFFF and bytes
    // that are never used.
    const struct
    {
        const char* description;
        std::string name;   // a name in the test's folder, without ".wav"
        bool isUtf8;
    } names[] {
        { "a stray continuation byte in the middle", "o\x80x", false },
        { "a stray continuation byte first", "\x80o", false },
        { "a stray continuation byte last", "o\x80", false },
        { "Latin-1", "caf\xe9", false },
        { "Latin-1 before the extension's dot, which it would swallow", "\xe9", false },
        { "a lead byte without its continuation", "o\xe2\x82x", false },
        { "an overlong '/'", "a\xc0\xaf" "b", false },
        { "an overlong '.' in three bytes", "o\xe0\x80\xae" "x", false },
        { "a UTF-16 surrogate", "x\xed\xa0\x80", false },
        { "beyond U+10FFFF", "x\xf4\x90\x80\x80", false },
        { "a byte that is never UTF-8", "x\xff", false },
        { "precomposed accents", "caf\xc3\xa9", true },
        { "a combining accent", "cafe\xcc\x81", true },
        { "CJK", "\xe4\xb8\xad\xe6\x96\x87", true },
        { "four-byte characters", "\xf0\x9f\x8e\xb5 \xf4\x8f\xbf\xbf", true },
    };

    enum Role { inputName, outputName, demonstrationName };
    const auto roleName = [] (Role r) { return r == inputName ? "input" : r == outputName ? "output" : "demonstration"; };
    const auto base = folder.getFullPathName().toStdString() + "/";

    for (const auto& n : names)
    {
        for (const auto role : { inputName, outputName, demonstrationName })
        {
            SCOPED_TRACE (std::string (n.description) + ", as the " + roleName (role) + " name");
            // The name stays a std::string of raw bytes, because a juce::String cannot hold the
            // invalid ones.
            const auto name = base + n.name + ".wav";
            std::vector<std::string> arguments;

            if (role == inputName)
            {
                // For the input role the file must exist under the odd name. copy_file fails if
                // that name already exists, which is one reason for the cleanup at the end of each
                // pass.
                ASSERT_TRUE (std::filesystem::copy_file (input.getFullPathName().toStdString(), name));
                arguments = { name, base + "out.wav" };
            }
            else if (role == outputName)
                arguments = { input.getFullPathName().toStdString(), name };
            else
                arguments = { "--demo-rate", "8000", name };

            const auto before = listing (folder);
            // renderRaw passes the bytes through to the renderer's argv unchanged.
            const auto run = renderRaw (arguments);
            const auto lines = linesOf (run.output);

            if (! n.isUtf8)
            {
                EXPECT_EQ (run.exitCode, 1) << run.output;
                ASSERT_EQ (lines.size(), 1u) << run.output;
                // The demonstration's name is its output name, so that role is reported as "the
                // output name".
                const auto subject = role == inputName ? "the input name " : "the output name ";
                // rfind with position 0 answers 0 only when the line starts with the prefix, which
                // is the folder's full name here.
                EXPECT_EQ (lines[0].rfind ("tarrock-render: error: " + std::string (subject) + base, 0), 0u) << run.output;
                EXPECT_TRUE (juce::String (lines[0]).endsWith (" is not UTF-8 text; file names must be UTF-8")) << run.output;
                // The error line must itself be valid UTF-8, so the renderer has to print the bad
                // bytes in an escaped form; the next test shows one as \x80.
                EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (run.output.data(), (int) run.output.size())) << run.output;
                EXPECT_EQ (listing (folder), before);
            }
            else
            {
                EXPECT_EQ (run.exitCode, 0) << run.output;
                const auto written = role == inputName ? base + "out.wav" : name;
                // A demonstration at --demo-rate 8000 lasts 8 seconds: 8 × 8000 = 64000 samples.
                // The input copy keeps its 22050 samples.
                const auto length = role == demonstrationName ? 8 * 8000 : 22050;
                EXPECT_EQ (readWav (juce::File (juce::String::fromUTF8 (written.data(), (int) written.size()))).getNumSamples(), length);

                if (role == demonstrationName)
                {
                    // The demonstration's input file is named from the output name, with
                    // "-input.wav" in place of ".wav".
                    EXPECT_TRUE (std::filesystem::exists (base + n.name + "-input.wav"));
                }
            }

            // Every entry except in.wav is removed after each role, so the next role starts from
            // the same folder.
            for (const auto& entry : std::filesystem::directory_iterator (base))
                if (entry.path().filename() != "in.wav")
                    std::filesystem::remove (entry.path());
        }
    }
}

// A name given relative to a current folder whose own name is not UTF-8 is refused the same way;
// a full name in UTF-8 works from there.
TEST_F (Renderer, RefusesRelativeNamesInAFolderWhoseNameIsNotUtf8)
{
    // The folder's name ends in the byte 0x80, which is not valid UTF-8 on its own.
    const auto odd = folder.getFullPathName().toStdString() + "/d\x80";
    ASSERT_TRUE (std::filesystem::create_directory (odd));
    // The step runs in the child before the renderer starts. If chdir fails, the child exits with
    // 126, which the expectations below would catch.
    const auto inOddFolder = [&] { return ::chdir (odd.c_str()) == 0; };
    const auto before = listing (folder);

    // The relative "out.wav" would be resolved against the odd current folder, so it is refused.
    const auto relative = renderRaw ({ input.getFullPathName().toStdString(), "out.wav" }, inOddFolder);
    EXPECT_EQ (relative.exitCode, 1) << relative.output;
    // The invalid byte is printed as the four characters \x80, which keeps the message valid
    // UTF-8.
    EXPECT_EQ (relative.output, "tarrock-render: error: the current folder's name " + folder.getFullPathName().toStdString()
                                    + "/d\\x80 is not UTF-8 text; give the files' full names in UTF-8\n");
    EXPECT_EQ (listing (folder), before);

    // From the same current folder, a full UTF-8 output name is accepted and out.wav lands in the
    // test folder.
    const auto full = renderRaw ({ input.getFullPathName().toStdString(), path ("out.wav").toStdString() }, inOddFolder);
    EXPECT_EQ (full.exitCode, 0) << full.output;
    EXPECT_EQ (readWav (folder.getChildFile ("out.wav")).getNumSamples(), 22050);
}

} // namespace
