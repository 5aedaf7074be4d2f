/*
 * Drives libFLAC's stream decoder through callbacks that share one Decoding state. readBytes feeds
 * the file only up to audioEnd, and useMetadata keeps each STREAMINFO block. useFrame checks every
 * frame against that block and tallies delivered, missing and out-of-sequence samples, while
 * countError tallies reported errors. read decodes the metadata first, to learn whether it used up
 * the file, then the audio. Finally it checks how many stream headers there were.
 */
#include "FlacFrames.h"

#include <FLAC/stream_decoder.h>

#include <cstring>
#include <memory>

namespace
{
struct Decoding
{
    juce::FileInputStream in;
    juce::int64 audioEnd = 0;         // where the decoder stops reading: before a trailing tag
    bool beginsAsFlac = false;        // "fLaC" first
    FlacFrames frames;
    int streamInfos = 0;
    FLAC__StreamMetadata_StreamInfo streamInfo {};
    // Starts at -1, so the first frame's decode position never matches it.
    juce::int64 lastFrameEnd = -1;    // where the decoder stood after the frame before
    juce::uint32 lastBlockSize = 0;   // and that frame's length
    juce::int64 nextSample = 0;       // where the frame after it should begin

    // Reads the first four bytes and possibly the ID3v1 tag, then rewinds so the decoder starts
    // from byte 0.
    explicit Decoding (const juce::File& file) : in (file)
    {
        audioEnd = in.getTotalLength();
        char start[4] {};
        beginsAsFlac = in.read (start, 4) == 4 && std::memcmp (start, "fLaC", 4) == 0;

        // An ID3v1 tag: the last 128 bytes, beginning with "TAG".
        if (char tag[3] {}; audioEnd >= 128 + 4 && in.setPosition (audioEnd - 128) && in.read (tag, 3) == 3
                            && std::memcmp (tag, "TAG", 3) == 0)
            audioEnd -= 128;

        in.setPosition (0);
    }
};

FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& decoding = *static_cast<Decoding*> (data);
    // Capped at 1 MiB per call, so the count fits the int passed to read.
    const auto wanted = (juce::int64) juce::jmin (*bytes, (size_t) 1 << 20);
    // Never reads past audioEnd, so a trailing tag never reaches the decoder.
    const auto available = juce::jlimit ((juce::int64) 0, wanted, decoding.audioEnd - decoding.in.getPosition());
    const auto read = available > 0 ? decoding.in.read (buffer, (int) available) : 0;
    *bytes = (size_t) juce::jmax (0, read);
    // Zero bytes read is reported as the end of the stream.
    return read > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* position, void* data)
{
    *position = (FLAC__uint64) static_cast<Decoding*> (data)->in.getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// The end is audioEnd, which excludes a trailing tag, rather than the file's length.
FLAC__bool isAtTheEnd (const FLAC__StreamDecoder*, void* data)
{
    auto& decoding = *static_cast<Decoding*> (data);
    return decoding.in.getPosition() >= decoding.audioEnd;
}

juce::String contradiction (const juce::String& inFrame, const juce::String& inHeader)
{
    return "a frame of it has " + inFrame + " where its stream header gives " + inHeader + " (a damaged file)";
}

juce::String channels (juce::uint32 n)  { return juce::String (n) + (n == 1 ? " channel" : " channels"); }

FLAC__StreamDecoderWriteStatus useFrame (const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
{
    auto& decoding = *static_cast<Decoding*> (data);
    auto& frames = decoding.frames;
    const auto& header = frame->header;
    const auto& info = decoding.streamInfo;

    // A file not starting with "fLaC" aborts here without a problem, leaving it for other readers.
    if (decoding.streamInfos == 0)
    {
        // Not a FLAC file, or one without its stream header: nothing the reader could decode.
        if (decoding.beginsAsFlac)
            frames.problem = "it has no stream header (STREAMINFO) before its audio (a damaged file)";

        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    // Only the first disagreement is recorded, checked in this order: channels, then sample size,
    // then rate.
    if (header.channels != info.channels)
        frames.problem = contradiction (channels (header.channels), channels (info.channels));
    else if (header.bits_per_sample != info.bits_per_sample)
        frames.problem = contradiction (juce::String (header.bits_per_sample) + "-bit samples", juce::String (info.bits_per_sample) + "-bit");
    else if (header.sample_rate != info.sample_rate)
        frames.problem = contradiction ("a sample rate of " + juce::String (header.sample_rate) + " Hz", juce::String (info.sample_rate) + " Hz");

    if (frames.problem.isNotEmpty())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    // Where frames are missing, the decoder gives silence in their place once it has read the
    // frame after them: the frame before this one was made up if this one took no more bytes.
    if (FLAC__uint64 end = 0; FLAC__stream_decoder_get_decode_position (decoder, &end))
    {
        // For example, a 4096-sample frame leaves the decode position at 5000. If the next frame
        // also reports 5000, that earlier frame was made-up silence, so 4096 is added to missing.
        if ((juce::int64) end == decoding.lastFrameEnd)
            frames.missing += decoding.lastBlockSize;

        decoding.lastFrameEnd = (juce::int64) end;
        decoding.lastBlockSize = header.blocksize;
    }

    // A header without a sample number gives -1. That counts as out of sequence unless the
    // previous frame also had none.
    const auto first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER ? (juce::int64) header.number.sample_number : -1;

    if (first != decoding.nextSample)
        ++frames.framesOutOfSequence;

    // nextSample starts at 0, so the first frame must begin at sample 0 to be in sequence.
    decoding.nextSample = first + header.blocksize;
    frames.delivered += header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void useMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
{
    auto& decoding = *static_cast<Decoding*> (data);

    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
    {
        // Each STREAMINFO overwrites the one before, so the last one wins, as with the reader. How
        // many there were is checked in read.
        ++decoding.streamInfos;
        decoding.streamInfo = metadata->data.stream_info;
        decoding.frames.claimed = (juce::int64) metadata->data.stream_info.total_samples;
    }
}

// Damaged frames are skipped (or given as silence), as in the framework's reader: counted.
void countError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    // Only counted; the decoder carries on past the damage.
    ++static_cast<Decoding*> (data)->frames.errors;
}
} // namespace

FlacFrames FlacFrames::read (const juce::File& file)
{
    Decoding decoding (file);
    auto& frames = decoding.frames;
    // Deletes the decoder on every return path.
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>
        decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);

    // No seek or length callbacks are given, so the decoder reads the stream straight through.
    if (! decoding.in.openedOk() || decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), readBytes, nullptr, tell, nullptr, isAtTheEnd,
                                             useFrame, useMetadata, countError, &decoding) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return frames;

    frames.opened = true;
    // If the decoder is already at the end of the stream after the metadata, there were no bytes
    // left for audio.
    FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
    frames.metadataFillsTheFile = FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;

    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());

    // Checked only when no frame was refused and the file starts as FLAC. Otherwise either the
    // frame problem stands, or the file is not FLAC at all.
    if (frames.problem.isEmpty() && decoding.beginsAsFlac)
    {
        if (decoding.streamInfos == 0)
            frames.problem = "its stream header (STREAMINFO) is missing or damaged (a damaged file)";
        else if (decoding.streamInfos > 1)
            frames.problem = "it has " + juce::String (decoding.streamInfos) + " stream headers (STREAMINFO); a FLAC file has one (a damaged file)";
    }

    return frames;
}
