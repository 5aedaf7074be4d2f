// tarrock-render: runs TarrockV2's processor over a WAV file (or a built-in demonstration) and
// writes the result, the way a host would render it offline.

#include "CommandLineText.h"
#include "DemoSignal.h"
#include "InputReader.h"
#include "OfflineRenderer.h"
#include "OutOfMemory.h"
#include "ParameterAssignment.h"
#include "SignalCleanup.h"
#include "TemporaryOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>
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
    std::vector<std::string> files, assignments;   // as given: checked for UTF-8 before use
    int blockSize = 512, bits = 32;
    double demoRate = 48000.0;
    bool compensate = true, list = false, help = false, overwrite = false;
};

/** Prints a one-line error and gives the exit code. */
int fail (const juce::String& message, int exitCode = 1)
{
    std::cerr << "tarrock-render: error: " << CommandLineText::printable (message.toStdString()) << std::endl;
    return exitCode;
}

bool parseInteger (const std::string& text, int minimum, int maximum, int& result)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9)
        return false;

    result = std::stoi (text);
    return result >= minimum && result <= maximum;
}

/** Reads the arguments into options; returns an empty string or a one-line error. Only ASCII is
    compared here: the arguments are bytes that may be anything. */
std::string parseArguments (const std::vector<std::string>& args, Options& options)
{
    const auto quoted = [] (const std::string& value) { return "\"" + CommandLineText::printable (value) + "\""; };

    for (size_t i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        std::string value;

        if (arg == "--")
        {
            options.files.insert (options.files.end(), args.begin() + (std::ptrdiff_t) i + 1, args.end());
            break;
        }

        if (arg.rfind ("--", 0) == 0 && arg.find ('=') != std::string::npos)
        {
            value = arg.substr (arg.find ('=') + 1);
            arg = arg.substr (0, arg.find ('='));
        }

        const auto needsValue = arg == "--set" || arg == "--block" || arg == "--bits" || arg == "--demo-rate";

        if (needsValue && value.empty())
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";

            value = args[++i];
        }

        if (arg == "--set")
            options.assignments.push_back (value);
        else if (arg == "--block")
        {
            if (! parseInteger (value, 1, 65536, options.blockSize))
                return "--block must be a whole number from 1 to 65536, got " + quoted (value);
        }
        else if (arg == "--bits")
        {
            if (! parseInteger (value, 16, 32, options.bits) || (options.bits != 16 && options.bits != 24 && options.bits != 32))
                return "--bits must be 16, 24 or 32, got " + quoted (value);
        }
        else if (arg == "--demo-rate")
        {
            int rate = 0;

            if (! parseInteger (value, 8000, 384000, rate))
                return "--demo-rate must be a whole number of Hz from 8000 to 384000, got " + quoted (value);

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
        else if (arg.rfind ("-", 0) == 0 && arg != "-")
            return "unknown option " + CommandLineText::printable (arg) + " (--help lists the options)";
        else
            options.files.push_back (arg);
    }

    if (options.help || options.list)
        return {};

    if (options.files.empty())
        return "no output file given (--help shows the usage)";

    if (options.files.size() > 2)
        return "too many file arguments: expected [INPUT] OUTPUT.wav";

    return {};
}

/** The text an argument holds once it is known to be UTF-8. */
juce::String textOf (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
}

/** An empty string when every name the render uses is UTF-8 (the files given and, for a name that
    does not begin at the root, the current folder's), else a one-line error naming the first that
    is not. */
std::string checkNames (const Options& options)
{
    const auto notUtf8 = [] (const std::string& what, const std::string& name)
    {
        return what + " " + CommandLineText::printable (name) + " is not UTF-8 text; file names must be UTF-8";
    };

    const auto cwd = CommandLineText::currentFolder();

    for (size_t i = 0; i < options.files.size(); ++i)
    {
        const auto& name = options.files[i];
        const auto what = i + 1 == options.files.size() ? std::string ("the output name") : std::string ("the input name");
        const auto isRelative = name.empty() || name[0] != '/';

        if (isRelative && ! CommandLineText::isUtf8 (cwd))
            return "the current folder's name " + CommandLineText::printable (cwd)
                 + " is not UTF-8 text; give the files' full names in UTF-8";

        if (! CommandLineText::isUtf8 (name))
            return notUtf8 (what, isRelative ? cwd + "/" + name : name);
    }

    for (const auto& assignment : options.assignments)
        if (! CommandLineText::isUtf8 (assignment))
            return "the value of --set " + CommandLineText::printable (assignment) + " is not UTF-8 text";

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

int run (const std::vector<std::string>& args)
{
    Options options;

    if (const auto error = parseArguments (args, options); ! error.empty())
        return fail (textOf (error), 2);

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

    // Names the framework cannot hold are refused before anything is made from them.
    if (const auto error = checkNames (options); ! error.empty())
        return fail (textOf (error));

    // The current folder is asked for only where a name is relative to it (its own name may not
    // be UTF-8).
    const auto fileNamed = [] (const std::string& name)
    {
        return name.rfind ("/", 0) == 0 ? juce::File (textOf (name)) : juce::File::getCurrentWorkingDirectory().getChildFile (textOf (name));
    };

    const auto output = fileNamed (options.files.back());
    auto input = options.files.size() == 2 ? fileNamed (options.files.front()) : juce::File();

    if (! output.hasFileExtension ("wav"))
        return fail ("the output file must end in .wav: " + output.getFullPathName());

    if (! output.getParentDirectory().isDirectory())
        return fail ("the output folder does not exist: " + output.getParentDirectory().getFullPathName());

    if (output.isDirectory())
        return fail ("the output is a folder: " + output.getFullPathName());

    for (const auto& assignment : options.assignments)
        if (const auto error = ParameterAssignment::apply (processor, textOf (assignment)); error.isNotEmpty())
            return fail (error);

    const auto isDemo = input == juce::File();
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<WatchedInput> watch;
    std::optional<TemporaryOutput> demoInput;

    if (isDemo)
    {
        input = output.getSiblingFile (output.getFileNameWithoutExtension() + "-input.wav");

        for (const auto& file : { output, input })
            if (! options.overwrite && nameIsTaken (file))
                return fail (file.getFullPathName() + " exists; give --overwrite to replace it with the demonstration");

        // Rendered from its temporary file, which takes the input's name only with the output.
        const auto demo = DemoSignal::make (options.demoRate);
        demoInput.emplace (input);

        if (const auto error = writeWav (*demoInput, input, options.demoRate, demo.getNumChannels(), 32, [&] (auto& writer)
                                         { return writer.writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()) ? "" : "write failed"; });
            error.isNotEmpty())
            return fail ("could not write the demonstration: " + error);

        const auto& written = demoInput->getTemporaryFile();
        auto stream = std::make_unique<juce::FileInputStream> (written);

        if (stream->failedToOpen())
            return fail ("could not read the demonstration back from " + written.getFullPathName() + " ("
                         + stream->getStatus().getErrorMessage() + ")");

        reader.reset (juce::WavAudioFormat().createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return fail ("could not read the demonstration back from " + written.getFullPathName());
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

    // The report is made before the files take their names: nothing that could fail (memory, say)
    // comes after that.
    const auto rate = reader->sampleRate;
    const auto report = "input:   " + input.getFullPathName() + (isDemo ? " (demonstration)" : "") + "\n"
                      + "         " + juce::String (reader->numChannels) + " ch, " + juce::String (rate) + " Hz, "
                      + juce::String ((double) reader->lengthInSamples / rate, 3) + " s\n"
                      + "latency: " + juce::String (result.latencySamples) + " samples ("
                      + juce::String (1000.0 * result.latencySamples / rate, 2) + " ms), "
                      + (options.compensate ? "compensated" : "kept in the output") + "\n"
                      + "input    peak " + decibels (result.input.peak) + ", RMS " + decibels (result.input.rms()) + "\n"
                      + "output   peak " + decibels (result.output.peak) + ", RMS " + decibels (result.output.rms()) + "\n"
                      + "output:  " + output.getFullPathName() + " (" + juce::String (result.samplesWritten) + " samples)\n";
    const auto reportBytes = report.toStdString();

    // Both files are complete on disk: only now do they take their names, both or neither, with
    // no signal between the two.
    {
        const SignalCleanup::Hold hold;

        if (const auto error = demoInput.has_value() ? TemporaryOutput::commitBoth (*demoInput, rendered) : commit (rendered, output);
            error.isNotEmpty())
            return fail (error);
    }

    std::fwrite (reportBytes.data(), 1, reportBytes.size(), stdout);
    std::fflush (stdout);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    SignalCleanup::install();
    OutOfMemory::install();

    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return run (std::vector<std::string> (argv + 1, argv + argc));
    }
    catch (const std::bad_alloc&)
    {
        return fail ("out of memory");
    }
}
