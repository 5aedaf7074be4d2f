// tarrock-render: runs TarrockV2's processor over a WAV file (or a built-in demonstration) and
// writes the result, the way a host would render it offline.

#include "DecodedLength.h"
#include "DemoSignal.h"
#include "OfflineRenderer.h"
#include "ParameterAssignment.h"
#include "SampleDataLayout.h"
#include "SignalCleanup.h"
#include "TemporaryOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* usage =
    "usage: tarrock-render [options] [INPUT] OUTPUT.wav\n"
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
    "  --help                      show this text\n";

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

/** Writes a WAV file through a TemporaryOutput: the target is replaced only when every byte,
    the header, the flush and the close were written. Returns an empty string or the error. */
juce::String writeWav (const juce::File& file, double sampleRate, int numChannels, int bits,
                       const std::function<juce::String (juce::AudioFormatWriter&)>& writeSamples)
{
    TemporaryOutput output (file);

    if (! output.isOpen())
        return "cannot create a file in " + file.getParentDirectory().getFullPathName();

    auto stream = output.createStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));

    if (writer == nullptr)
        return "cannot write " + file.getFullPathName();

    stream.release();   // now owned by the writer

    if (const auto error = writeSamples (*writer); error.isNotEmpty())
        return output.getStatus().failed() ? "cannot write " + file.getFullPathName() + " (" + output.getStatus().getErrorMessage() + ")"
                                           : error;

    writer.reset();   // completes the header

    if (const auto result = output.commit(); result.failed())
        return "cannot write " + file.getFullPathName() + " (" + result.getErrorMessage() + ")";

    return {};
}

/** True when both names lead to the same file, through any links in the path. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0
        && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/** Says that a header claims another number of samples than the file holds, and which are rendered. */
void warnAboutTheHeader (const juce::File& input, juce::int64 claimed, juce::int64 held)
{
    std::cerr << "tarrock-render: warning: the header of " << input.getFileName() << " claims "
              << claimed << " samples; rendering the " << held << " the file holds" << std::endl;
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

    if (isDemo)
    {
        input = output.getSiblingFile (output.getFileNameWithoutExtension() + "-input.wav");

        for (const auto& file : { output, input })
            if (! options.overwrite && nameIsTaken (file))
                return fail (file.getFullPathName() + " exists; give --overwrite to replace it with the demonstration");

        const auto demo = DemoSignal::make (options.demoRate);

        if (const auto error = writeWav (input, options.demoRate, demo.getNumChannels(), 32, [&] (auto& writer)
                                         { return writer.writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()) ? "" : "write failed"; });
            error.isNotEmpty())
            return fail ("could not write the demonstration: " + error);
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
    }

    const auto cannotRead = [&] (const juce::String& reason)
    {
        return fail ("cannot read " + input.getFullPathName() + ": " + reason);
    };
    const auto unsupported = "not a supported audio file (WAV, AIFF, FLAC, Ogg)";

    // The framework's readers take the header's sizes as they are: check them against the file.
    const auto layout = SampleDataLayout::read (input);

    if (layout.problem.isNotEmpty())
        return cannotRead (layout.problem);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));

    if (reader == nullptr)
        return cannotRead (unsupported);

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail (input.getFileName() + " has " + juce::String (reader->numChannels)
                     + " channels; only mono and stereo are supported");

    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return fail (input.getFileName() + " has a sample rate of " + juce::String (reader->sampleRate)
                     + " Hz; 8000 to 384000 Hz are supported");

    const auto format = reader->getFormatName();
    const auto isUncompressed = format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName();
    const auto isFlac = format == juce::FlacAudioFormat().getFormatName();
    const auto isOgg = format == juce::OggVorbisAudioFormat().getFormatName();

    // Uncompressed samples end where the file ends, whatever the header says.
    if (const auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
        isUncompressed && layout.dataStart >= 0 && bytesPerFrame > 0)
    {
        const auto framesHeld = layout.availableBytes() / bytesPerFrame;

        if (reader->lengthInSamples > framesHeld)
            warnAboutTheHeader (input, reader->lengthInSamples, framesHeld);

        reader->lengthInSamples = juce::jlimit ((juce::int64) 0, framesHeld, reader->lengthInSamples);
    }

    // Compressed samples end where the decoder stops delivering them, whatever the header says.
    if (isFlac || isOgg)
    {
        const auto length = isFlac ? DecodedLength::ofFlac (input) : DecodedLength::ofOggVorbis (input);

        if (! length.opened)
            return cannotRead (unsupported);

        // The framework's Ogg reader reads in pieces no longer than its header's count: with
        // none, it would give silence only.
        if (isOgg && reader->lengthInSamples == 0 && length.delivered > 0)
            return cannotRead ("its header gives no length (a damaged file)");

        if (length.claimed > 0 && length.claimed != length.delivered)
            warnAboutTheHeader (input, length.claimed, length.delivered);

        reader->lengthInSamples = length.delivered;
    }

    if (reader->lengthInSamples <= 0)
        return cannotRead ("it holds no audio (an empty or damaged file)");

    OfflineRenderer::Result result;

    if (const auto error = writeWav (output, reader->sampleRate, (int) reader->numChannels, options.bits, [&] (auto& writer)
                                     {
                                         ProgressBar progress;
                                         OfflineRenderer renderer (processor, options.blockSize, options.compensate);
                                         return renderer.render (*reader, writer, std::ref (progress), result);
                                     });
        error.isNotEmpty())
        return fail (error);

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
} // namespace

int main (int argc, char** argv)
{
    SignalCleanup::install();
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    return run (args);
}
