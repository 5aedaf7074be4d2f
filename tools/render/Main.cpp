// tarrock-render: runs TarrockV2's processor over a WAV file (or a built-in demonstration) and
// writes the result, the way a host would render it offline.

#include "DemoSignal.h"
#include "InputReader.h"
#include "OfflineRenderer.h"
#include "ParameterAssignment.h"
#include "SignalCleanup.h"
#include "TemporaryOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* usage =
    "usage: tarrock-render [options] [--] [INPUT] OUTPUT.wav\n"
    "\n"
    "Renders INPUT (WAV, AIFF, FLAC or Ogg; mono or stereo) through TarrockV2 into OUTPUT.wav.\n"
    "Without INPUT, renders a built-in demonstration and writes it beside OUTPUT as\n"
    "<OUTPUT name>-input.wav; then neither file may exist yet unless --overwrite is given.\n"
    "\n"
    "options:\n"
    "  --set ID=VALUE              set a parameter before rendering, in its own units: a number\n"
    "                              in its range, on/off for switches, the choice text for \"os\"\n"
    "                              (off, 2x, 4x, 8x); may be repeated\n"
    "  --block N                   block size in samples (default 512)\n"
    "  --no-latency-compensation   keep the plug-in's delay in the output\n"
    "  --bits 16|24|32             output sample format (default 32: floating point)\n"
    "  --demo-rate HZ              sample rate of the demonstration (default 48000)\n"
    "  --overwrite                 let the demonstration replace existing files\n"
    "  --list                      list the parameters and exit\n"
    "  --help                      show this text\n"
    "  --                          end of the options: the names after it are files\n";

struct Options
{
    juce::StringArray files, assignments;
    int blockSize = 512, bits = 32;
    double demoRate = 48000.0;
    bool compensate = true, list = false, help = false, overwrite = false;
};

/** Prints a one-line error and gives the exit code. */
int fail (const juce::String& message, int exitCode = 1)
{
    std::cerr << "tarrock-render: error: " << message << std::endl;
    return exitCode;
}

bool parseInteger (const juce::String& text, int minimum, int maximum, int& result)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    result = text.getIntValue();
    return result >= minimum && result <= maximum;
}

juce::String parseArguments (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;

        if (arg == "--")
        {
            while (++i < args.size())
                options.files.add (args[i]);

            break;
        }

        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto needsValue = arg == "--set" || arg == "--block" || arg == "--bits" || arg == "--demo-rate";

        if (needsValue && value.isEmpty())
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";

            value = args[++i];
        }

        if (arg == "--set")
            options.assignments.add (value);
        else if (arg == "--block")
        {
            if (! parseInteger (value, 1, 65536, options.blockSize))
                return "--block must be a whole number from 1 to 65536, got \"" + value + "\"";
        }
        else if (arg == "--bits")
        {
            if (! parseInteger (value, 16, 32, options.bits) || (options.bits != 16 && options.bits != 24 && options.bits != 32))
                return "--bits must be 16, 24 or 32, got \"" + value + "\"";
        }
        else if (arg == "--demo-rate")
        {
            int rate = 0;

            if (! parseInteger (value, 8000, 384000, rate))
                return "--demo-rate must be a whole number of Hz from 8000 to 384000, got \"" + value + "\"";

            options.demoRate = rate;
        }
        else if (arg == "--no-latency-compensation")
            options.compensate = false;
        else if (arg == "--overwrite")
            options.overwrite = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg.startsWith ("-") && arg != "-")
            return "unknown option " + arg + " (--help lists the options)";
        else
            options.files.add (arg);
    }

    if (options.help || options.list)
        return {};

    if (options.files.isEmpty())
        return "no output file given (--help shows the usage)";

    if (options.files.size() > 2)
        return "too many file arguments: expected [INPUT] OUTPUT.wav";

    return {};
}

juce::String decibels (double level)
{
    return level > 0.0 ? juce::String (20.0 * std::log10 (level), 2) + " dBFS" : juce::String ("-inf dBFS");
}

/** A progress bar on the terminal (standard error), drawn only when that is a terminal. */
struct ProgressBar
{
    bool enabled = isatty (fileno (stderr)) != 0;
    int lastPercent = -1;

    void operator() (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);

        if (! enabled || percent == lastPercent)
            return;

        lastPercent = percent;
        const auto filled = percent * 40 / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ')
                  << "] " << percent << "%" << std::flush;
    }

    ~ProgressBar()
    {
        if (enabled && lastPercent >= 0)
            std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
    }
};

juce::String cannotCreateIn (const TemporaryOutput& output, const juce::File& file)
{
    return "cannot create a file in " + file.getParentDirectory().getFullPathName() + " (" + output.getStatus().getErrorMessage() + ")";
}

juce::String cannotWrite (const juce::File& file, const juce::Result& result)
{
    return "cannot write " + file.getFullPathName() + " (" + result.getErrorMessage() + ")";
}

/** Writes a WAV file into a TemporaryOutput and finishes it (flushed and closed, not yet in the
    target's place). Returns an empty string or the error. */
juce::String writeWav (TemporaryOutput& output, const juce::File& file, double sampleRate, int numChannels, int bits,
                       const std::function<juce::String (juce::AudioFormatWriter&)>& writeSamples)
{
    if (! output.isOpen())
        return cannotCreateIn (output, file);

    auto stream = output.createStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));

    if (writer == nullptr)
        return "cannot write " + file.getFullPathName();

    stream.release();   // now owned by the writer

    if (const auto error = writeSamples (*writer); error.isNotEmpty())
        return output.getStatus().failed() ? cannotWrite (file, output.getStatus()) : error;

    writer.reset();   // completes the header

    if (const auto result = output.finish(); result.failed())
        return cannotWrite (file, result);

    return {};
}

/** Moves a finished TemporaryOutput into its target's place. Returns an empty string or the error. */
juce::String commit (TemporaryOutput& output, const juce::File& file)
{
    const auto result = output.commit();
    return result.failed() ? cannotWrite (file, result) : juce::String();
}

/** True when both names lead to the same file, through any links in the path. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/** True when anything, a dangling link included, has this name. */
bool nameIsTaken (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

int run (const juce::StringArray& args)
{
    Options options;

    if (const auto error = parseArguments (args, options); error.isNotEmpty())
        return fail (error, 2);

    if (options.help)
    {
        std::cout << usage;
        return 0;
    }

    GuipluginAudioProcessor processor;

    if (options.list)
    {
        std::cout << "parameters (ID, name, values, default):\n"
                  << ParameterAssignment::describe (processor).joinIntoString ("\n") << std::endl;
        return 0;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto output = cwd.getChildFile (options.files[options.files.size() - 1]);
    auto input = options.files.size() == 2 ? cwd.getChildFile (options.files[0]) : juce::File();

    if (! output.hasFileExtension ("wav"))
        return fail ("the output file must end in .wav: " + output.getFullPathName());

    if (! output.getParentDirectory().isDirectory())
        return fail ("the output folder does not exist: " + output.getParentDirectory().getFullPathName());

    if (output.isDirectory())
        return fail ("the output is a folder: " + output.getFullPathName());

    for (const auto& assignment : options.assignments)
        if (const auto error = ParameterAssignment::apply (processor, assignment); error.isNotEmpty())
            return fail (error);

    const auto isDemo = input == juce::File();
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<WatchedInput> watch;
    std::optional<TemporaryOutput> demoInput;
    auto demoInputIsNew = false;

    if (isDemo)
    {
        input = output.getSiblingFile (output.getFileNameWithoutExtension() + "-input.wav");

        for (const auto& file : { output, input })
            if (! options.overwrite && nameIsTaken (file))
                return fail (file.getFullPathName() + " exists; give --overwrite to replace it with the demonstration");

        // Rendered from its temporary file, which takes the input's name only with the output.
        const auto demo = DemoSignal::make (options.demoRate);
        demoInputIsNew = ! nameIsTaken (input);
        demoInput.emplace (input);

        if (const auto error = writeWav (*demoInput, input, options.demoRate, demo.getNumChannels(), 32, [&] (auto& writer)
                                         { return writer.writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()) ? "" : "write failed"; });
            error.isNotEmpty())
            return fail ("could not write the demonstration: " + error);

        reader.reset (juce::WavAudioFormat().createReaderFor (demoInput->getTemporaryFile().createInputStream().release(), true));

        if (reader == nullptr)
            return fail ("could not read the demonstration back from " + demoInput->getTemporaryFile().getFullPathName());
    }
    else
    {
        struct stat info {};

        if (::stat (input.getFullPathName().toRawUTF8(), &info) != 0)
            return fail ("input file not found: " + input.getFullPathName());

        // A FIFO or device would block the reader or never end; a folder holds no audio.
        if (! S_ISREG (info.st_mode))
            return fail ("the input is not a regular file: " + input.getFullPathName());

        if (isSameFile (input, output))
            return fail ("the output would overwrite the input: " + input.getFullPathName());

        watch = std::make_unique<WatchedInput> (input);
        auto opened = InputReader::open (input, *watch);

        if (opened.reader == nullptr)
            return fail (opened.error);

        reader = std::move (opened.reader);
    }

    // The input must stay as it was while it is rendered: a read that ends early stops at once.
    const auto checkInput = [&] { return watch != nullptr ? watch->check (WatchedInput::Check::cheap) : juce::String(); };

    OfflineRenderer::Result result;
    TemporaryOutput rendered (output);

    if (const auto error = writeWav (rendered, output, reader->sampleRate, (int) reader->numChannels, options.bits, [&] (auto& writer)
                                     {
                                         ProgressBar progress;
                                         OfflineRenderer renderer (processor, options.blockSize, options.compensate);

                                         if (const auto e = renderer.render (*reader, writer, std::ref (progress), result, checkInput); e.isNotEmpty())
                                             return e;

                                         return watch != nullptr ? watch->check (WatchedInput::Check::thorough) : juce::String();
                                     });
        error.isNotEmpty())
        return fail (error);

    // Both files are complete on disk: only now do they take their names, with no signal
    // between the two.
    {
        const SignalCleanup::Hold hold;

        if (demoInput.has_value())
            if (const auto error = commit (*demoInput, input); error.isNotEmpty())
                return fail ("could not write the demonstration: " + error);

        if (const auto error = commit (rendered, output); error.isNotEmpty())
        {
            if (demoInputIsNew)
                input.deleteFile();

            return fail (error);
        }
    }

    const auto rate = reader->sampleRate;
    std::cout << "input:   " << input.getFullPathName() << (isDemo ? " (demonstration)" : "") << "\n"
              << "         " << (int) reader->numChannels << " ch, " << rate << " Hz, "
              << juce::String ((double) reader->lengthInSamples / rate, 3) << " s\n"
              << "latency: " << result.latencySamples << " samples ("
              << juce::String (1000.0 * result.latencySamples / rate, 2) << " ms), "
              << (options.compensate ? "compensated" : "kept in the output") << "\n"
              << "input    peak " << decibels (result.input.peak) << ", RMS " << decibels (result.input.rms()) << "\n"
              << "output   peak " << decibels (result.output.peak) << ", RMS " << decibels (result.output.rms()) << "\n"
              << "output:  " << output.getFullPathName() << " (" << result.samplesWritten << " samples)" << std::endl;
    return 0;
}
/** Where memory runs out on a thread of the framework or the plug-in, the exception ends the
    program here: with the same one-line error as on the main thread, the unfinished files
    removed. Anything else ends it as before (an abort, whose handler removes them too). */
[[noreturn]] void endOnUncaughtException()
{
    try
    {
        if (std::current_exception())
            std::rethrow_exception (std::current_exception());
    }
    catch (const std::bad_alloc&)
    {
        SignalCleanup::removeFiles();
        static const char message[] = "tarrock-render: error: out of memory\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
        ::_exit (1);
    }
    catch (...)
    {
    }

    std::abort();
}
} // namespace

int main (int argc, char** argv)
{
    SignalCleanup::install();
    std::set_terminate (endOnUncaughtException);

    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::CharPointer_UTF8 (argv[i]));

        return run (args);
    }
    catch (const std::bad_alloc&)
    {
        return fail ("out of memory");
    }
}
