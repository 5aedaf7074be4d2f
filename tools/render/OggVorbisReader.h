#pragma once

#include "OggVorbisDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** The renderer's reader of Ogg Vorbis files, in place of the framework's (which decodes with
    libvorbisfile, whose seeking loses links of a chain that are one page long). It decodes the
    file from its start, link after link, with OggVorbisDecoder; scan decodes the whole file once
    before the render, to learn the exact number of samples it delivers, what is damaged and
    whether the file can be rendered at all. Reads are meant to follow one another: a read that
    goes back starts decoding again from the file's start. Renderer's main thread.
*/
class OggVorbisReader final : public juce::AudioFormatReader
{
public:
    /** Opens the stream (owned by the reader); nullptr when no Vorbis stream of it can be read,
        with the reason where one is known. */
    static std::unique_ptr<OggVorbisReader> open (std::unique_ptr<juce::InputStream> stream, juce::String& whyNot);

    struct Scan
    {
        juce::String problem;     // why the file cannot be rendered; empty when it can
        juce::String damage;      // what is damaged and how much audio is missing; empty when intact
        juce::int64 claimed = 0;  // what the granule positions say the file holds
    };

    /** Decodes the whole file once and sets the length to the samples it delivers. */
    Scan scan();

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit OggVorbisReader (juce::InputStream* stream);

    void restart();
    juce::String describe (const OggDamage&, const OggVorbisDecoder::Count&) const;

    std::unique_ptr<OggVorbisDecoder> decoder;
    juce::int64 position = 0;   // of the decoder's next sample
};
