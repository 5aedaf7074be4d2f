#include "InputReader.h"

#include "DecodedLength.h"
#include "OggVorbisReader.h"
#include "SampleDataLayout.h"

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

    if (const auto samples = layout.unsupportedSamples(); samples.isNotEmpty())
        return cannotRead ("its samples are " + samples + decodable);

    juce::String whyNot;
    result.reader = createReader (input, watch, whyNot);
    auto& reader = result.reader;

    if (reader == nullptr)
        return cannotRead (whyNot.isNotEmpty() ? whyNot : unsupported);

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        result.error = input.getFileName() + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported";
        reader.reset();
        return result;
    }

    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
    {
        result.error = input.getFileName() + " has a sample rate of " + juce::String (reader->sampleRate)
                     + " Hz; 8000 to 384000 Hz are supported";
        reader.reset();
        return result;
    }

    const auto format = reader->getFormatName();
    const auto isUncompressed = format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName();
    const auto isFlac = format == juce::FlacAudioFormat().getFormatName();
    const auto isOgg = format == juce::OggVorbisAudioFormat().getFormatName();

    // What the uncompressed readers go by in the end, whatever the chunks seemed to say.
    if (const auto samples = isUncompressed ? SampleDataLayout::unsupportedSamples ((int) reader->bitsPerSample, reader->usesFloatingPointData)
                                            : juce::String();
        samples.isNotEmpty())
        return cannotRead ("its samples are " + samples + decodable);

    // Uncompressed samples end where the file ends, whatever the header says.
    if (const auto bytesPerFrame = (juce::int64) (reader->numChannels * reader->bitsPerSample / 8);
        isUncompressed && layout.dataStart >= 0 && bytesPerFrame > 0)
    {
        const auto framesHeld = layout.availableBytes() / bytesPerFrame;

        if (reader->lengthInSamples > framesHeld)
            warnAboutTheHeader (input, reader->lengthInSamples, framesHeld);

        reader->lengthInSamples = juce::jlimit ((juce::int64) 0, framesHeld, reader->lengthInSamples);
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

    // Compressed samples end where the decoder stops delivering them, whatever the header says.
    if (isFlac)
    {
        const auto length = DecodedLength::ofFlac (input);

        if (! length.opened)
            return cannotRead (unsupported);

        if (length.claimed > 0 && length.claimed != length.delivered)
            warnAboutTheHeader (input, length.claimed, length.delivered);

        if (length.errors > 0)
            warn (input.getFileName() + " is damaged: its decoder met " + juce::String (length.errors)
                  + (length.errors == 1 ? " error" : " errors") + " and passed over what it could not decode; rendering the "
                  + juce::String (length.delivered) + " samples it delivered");

        reader->lengthInSamples = length.delivered;
    }

    if (reader->lengthInSamples <= 0)
        return cannotRead ("it holds no audio (an empty or damaged file)");

    return result;
}
