/*
 * Presents OggVorbisDecoder as a juce::AudioFormatReader of 32-bit float samples. open reads the
 * first usable headers to learn the channels and rate, or explains why the file cannot be read.
 * scan decodes the whole file once to learn its length and damage, then starts over. readSamples
 * reads forward from position and rebuilds the decoder from the file's start whenever a read asks
 * for an earlier sample.
 */
#include "OggVorbisReader.h"

#include <cstring>

std::unique_ptr<OggVorbisReader> OggVorbisReader::open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot)
{
    // The input stream passes to the base reader, which owns it as input; the decoder reads
    // through that pointer.
    std::unique_ptr<OggVorbisReader> reader (new OggVorbisReader (stream.release()));

    if (reader->decoder->readHeaders())
    {
        reader->numChannels = (unsigned int) reader->decoder->numChannels();
        reader->sampleRate = reader->decoder->sampleRate();
        return reader;
    }

    // When the chain reports no problem and no damage (for example, no page was found), whyNot is
    // left as it was.
    const auto& chain = reader->decoder->chain();

    // Where no page is found, it is no Ogg file at all.
    if (chain.problem().isNotEmpty())
        whyNot = chain.problem();
    else if (chain.hasPages() && chain.damage.count() > 0)
        whyNot = "no Vorbis stream in it can be read (a damaged file: " + chain.damage.describe() + ")";

    return {};
}

OggVorbisReader::OggVorbisReader (juce::InputStream* stream)
    : juce::AudioFormatReader (stream, juce::OggVorbisAudioFormat().getFormatName())
{
    // The float samples are copied into the int* destination channels reinterpreted as float*.
    bitsPerSample = 32;
    usesFloatingPointData = true;
    decoder = std::make_unique<OggVorbisDecoder> (*input);
}

OggVorbisReader::Scan OggVorbisReader::scan()
{
    float** samples = nullptr;

    // Every ready sample is taken until the decoder reaches the end, so its counts are final.
    for (int n; (n = decoder->ready (samples)) > 0;)
        decoder->take (n);

    const auto& count = decoder->count();
    Scan result { decoder->chain().problem(), describe (decoder->chain().damage, count), count.claimed };

    // A last page whose granule position is 0 gives no length to anything that goes by it.
    if (result.problem.isEmpty() && count.claimed == 0 && count.delivered > 0)
        result.problem = "its header gives no length (a damaged file)";

    // Pages that claim audio, none of which decodes: refused with the reason in one line.
    if (const auto& damage = decoder->chain().damage; result.problem.isEmpty() && count.delivered == 0 && (damage.count() > 0 || count.claimed > 0))
        result.problem = "no audio in it can be decoded (a damaged file" + (damage.count() > 0 ? ": " + damage.describe() : juce::String()) + ")";

    // The length is the number of samples actually decoded, not what the granule positions claim.
    lengthInSamples = count.delivered;
    restart();
    return result;
}

juce::String OggVorbisReader::describe (const OggDamage& damage, const OggVorbisDecoder::Count& count) const
{
    const auto errors = damage.count();

    if (errors == 0)
        return {};

    // The missing length is also given in seconds to three decimals: 44,100 missing samples at
    // 44,100 Hz read "1.000 s".
    const auto missing = juce::String (count.missing) + (count.missing == 1 ? " sample (" : " samples (")
                       + juce::String ((double) count.missing / sampleRate, 3) + " s) of its audio"
                       + (count.missing == 1 ? " is missing" : " are missing");
    // Stray pages or unended streams hide how much audio was lost, so the count is given as a
    // lower bound.
    const auto whatIsMissing = count.missing > 0 ? (count.missingIsKnown ? missing : "at least " + missing)
                                                 : (count.missingIsKnown ? "none of its audio is missing"
                                                                         : "how much of its audio is missing is not known");

    return "its decoder met " + juce::String (errors) + (errors == 1 ? " error" : " errors") + " (" + damage.describe()
         + ") and passed over what it could not decode; rendering the " + juce::String (count.delivered)
         + " samples it delivered; " + whatIsMissing;
}

bool OggVorbisReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // The decoder only reads forward; an earlier sample means decoding again from the start.
    if (startSampleInFile < position)
        restart();

    int done = 0;
    float** samples = nullptr;

    while (done < numSamples)
    {
        const auto n = decoder->ready (samples);

        if (n <= 0)
            break;

        // Samples before the start of the read are passed over.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, startSampleInFile + done - position);
        // With position 100, a read starting at 150, done 0 and 80 samples ready, 50 are skipped
        // and up to 30 are copied; all 80 are taken, so position becomes 180.
        const auto count = juce::jmin (n - skip, numSamples - done);

        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destChannels[channel] != nullptr)
                std::memcpy (reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done,
                             samples[channel] + skip, (size_t) count * sizeof (float));

        // Skipped and copied samples are taken together, which keeps the decoder and position in
        // step.
        decoder->take (skip + count);
        position += skip + count;
        done += count;
    }

    // If the decoder ends early, the rest of the requested range is filled with zeros.
    for (int channel = 0; channel < numDestChannels; ++channel)
        if (destChannels[channel] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done,
                                                numSamples - done);

    // The file ended before the samples the scan found: it changed since.
    return done == numSamples || startSampleInFile + numSamples > lengthInSamples;
}

void OggVorbisReader::restart()
{
    // The new decoder's page reader moves the input back to byte 0 and reads the headers again.
    decoder.reset();
    decoder = std::make_unique<OggVorbisDecoder> (*input);
    decoder->readHeaders();
    position = 0;
}
