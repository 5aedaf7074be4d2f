#include "InputReader.h"

#include "FlacFrames.h"
#include "OggVorbisReader.h"
#include "SampleDataLayout.h"

#include <cmath>
#include <iostream>

namespace
{
void warn (const juce::String& message)
{
    std::cerr << "tarrock-render: warning: " << message << std::endl;
}

/** Says that a header claims another number of samples than the file holds, and which are rendered. */
void warnAboutTheHeader (const juce::File& input, juce::int64 claimed, juce::int64 held)
{
    warn ("the header of " + input.getFileName() + " claims " + juce::String (claimed) + " samples; rendering the "
          + juce::String (held) + " the file holds");
}

/** Empty when a file of this many channels at this rate can be rendered, otherwise why not. */
juce::String unsupportedChannelsOrRate (const juce::File& input, juce::uint64 numChannels, double sampleRate)
{
    if (numChannels < 1 || numChannels > 2)
        return input.getFileName() + " has " + juce::String ((juce::int64) numChannels) + " channels; only mono and stereo are supported";

    if (sampleRate < 8000.0 || sampleRate > 384000.0)
        return input.getFileName() + " has a sample rate of "
             + (sampleRate == std::floor (sampleRate) && std::abs (sampleRate) < 1.0e15 ? juce::String ((juce::int64) sampleRate) : juce::String (sampleRate))
             + " Hz; 8000 to 384000 Hz are supported";

    return {};
}

/** Warns about the damage a FLAC file's decoder met: data it passed over, missing frames it gave
    silence for, frames out of their order. */
void warnAboutDamage (const juce::File& input, const FlacFrames& frames)
{
    const auto damaged = input.getFileName() + " is damaged: ";
    const auto rendering = "; rendering the " + juce::String (frames.delivered) + " samples it delivered";

    if (frames.errors > 0)
        warn (damaged + "its decoder met " + juce::String (frames.errors) + (frames.errors == 1 ? " error" : " errors")
              + " and passed over what it could not decode" + rendering);

    if (frames.missing > 0)
        warn (damaged + juce::String (frames.missing) + " samples are missing between its frames; rendering silence in their place");

    if (frames.framesOutOfSequence > 0)
        warn (damaged + juce::String (frames.framesOutOfSequence) + (frames.framesOutOfSequence == 1 ? " of its frames does" : " of its frames do")
              + " not follow on from the frame before (audio missing, repeated or out of order)" + rendering);
}

/** The first registered format that takes the file's extension and can read it, as
    AudioFormatManager::createReaderFor (File) picks it, reading through the watch's stream.
    Ogg Vorbis is read by the renderer's own reader, which may give the reason it cannot. */
std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& input, WatchedInput& watch, juce::String& whyNot)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto* format : formats)
    {
        if (! format->canHandleFile (input))
            continue;

        if (auto stream = watch.createStream())
        {
            if (dynamic_cast<juce::OggVorbisAudioFormat*> (format) != nullptr)
                return OggVorbisReader::open (std::move (stream), whyNot);

            if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (stream.release(), true) })
                return reader;
        }
    }

    return {};
}
} // namespace

InputReader InputReader::open (const juce::File& input, WatchedInput& watch)
{
    InputReader result;
    const auto cannotRead = [&] (const juce::String& reason)
    {
        result.reader.reset();
        result.error = "cannot read " + input.getFullPathName() + ": " + reason;
        return std::move (result);
    };
    const auto unsupported = "not a supported audio file (WAV, AIFF, FLAC, Ogg)";
    const auto decodable = "; only 8, 16, 24 and 32-bit integer and 32-bit floating-point samples can be read";

    // The framework's readers take the header's sizes and format as they are: check them against
    // the file first.
    const auto layout = SampleDataLayout::read (input);

    if (layout.problem.isNotEmpty())
        return cannotRead (layout.problem);

    if (const auto samples = layout.format.undecodable(); samples.isNotEmpty())
        return cannotRead ("its samples are " + samples + decodable);

    // As the header gives them: the framework's readers take some of these numbers as signed.
    if (const auto problem = layout.format.isKnown() ? unsupportedChannelsOrRate (input, layout.format.numChannels, layout.format.sampleRate)
                                                     : juce::String();
        problem.isNotEmpty())
    {
        result.error = problem;
        return result;
    }

    // A FLAC file is decoded once first: its frames must agree with the stream header the
    // framework's reader decodes them by, and only what the decoder delivers is rendered.
    const auto flac = juce::FlacAudioFormat().canHandleFile (input) ? FlacFrames::read (input) : FlacFrames();

    if (flac.problem.isNotEmpty())
        return cannotRead (flac.problem);

    juce::String whyNot;
    result.reader = createReader (input, watch, whyNot);
    auto& reader = result.reader;

    if (reader == nullptr)
        return cannotRead (whyNot.isNotEmpty() ? whyNot : unsupported);

    if (const auto problem = unsupportedChannelsOrRate (input, reader->numChannels, reader->sampleRate); problem.isNotEmpty())
    {
        result.error = problem;
        reader.reset();
        return result;
    }

    const auto format = reader->getFormatName();
    const auto isUncompressed = format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName();
    const auto isFlac = format == juce::FlacAudioFormat().getFormatName();
    const auto isOgg = format == juce::OggVorbisAudioFormat().getFormatName();

    // The uncompressed readers decode with the format the check read, or the file is not rendered.
    if (const auto& expected = layout.format;
        isUncompressed && (! expected.isKnown() || reader->numChannels != expected.numChannels
                           || reader->bitsPerSample != expected.bitsPerSample
                           || reader->usesFloatingPointData != (expected.coding == SampleFormat::Coding::floatingPoint)
                           || reader->sampleRate != std::floor (expected.sampleRate)))
        return cannotRead ("its header reads two ways (a damaged file)");

    // Uncompressed samples end where the file ends, whatever the header says.
    if (isUncompressed)
    {
        const auto framesHeld = layout.framesHeld();

        if (layout.claimedFrames > framesHeld && framesHeld > 0)
            warnAboutTheHeader (input, layout.claimedFrames, framesHeld);

        reader->lengthInSamples = framesHeld;
    }

    // Compressed samples end where the decoder stops delivering them, whatever the header says.
    if (isFlac)
    {
        if (! flac.opened)
            return cannotRead (unsupported);

        if (flac.delivered == 0)
            return cannotRead (flac.errors > 0 ? "its decoder met " + juce::String (flac.errors) + (flac.errors == 1 ? " error" : " errors")
                                                     + " and decoded none of its audio (a damaged file)"
                             : flac.metadataFillsTheFile ? "its metadata blocks take up all of the file, leaving no audio (a damaged file)"
                                                         : "it holds no audio (an empty or damaged file)");

        if (flac.claimed > 0 && flac.claimed != flac.delivered)
            warnAboutTheHeader (input, flac.claimed, flac.delivered);

        warnAboutDamage (input, flac);
        reader->lengthInSamples = flac.delivered;
    }

    // Ogg Vorbis samples end where the decoder stops delivering them, whatever the granule
    // positions say; the file's streams, pages and packets are checked as it is decoded.
    if (isOgg)
    {
        const auto scan = static_cast<OggVorbisReader&> (*reader).scan();

        if (scan.problem.isNotEmpty())
            return cannotRead (scan.problem);

        if (scan.damage.isNotEmpty())
            warn (input.getFileName() + " is damaged: " + scan.damage);
        else if (scan.claimed != reader->lengthInSamples)
            warnAboutTheHeader (input, scan.claimed, reader->lengthInSamples);
    }

    if (reader->lengthInSamples <= 0)
        return cannotRead ("it holds no audio (an empty or damaged file)");

    return result;
}
