#include "DecodedLength.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace
{
FLAC__StreamDecoderWriteStatus countFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const*, void* length)
{
    static_cast<DecodedLength*> (length)->delivered += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* length)
{
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<DecodedLength*> (length)->claimed = (juce::int64) metadata->data.stream_info.total_samples;
}

// Damaged frames are skipped (or given as silence), as in the framework's reader: counted.
void countError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* length)
{
    ++static_cast<DecodedLength*> (length)->errors;
}
} // namespace

DecodedLength DecodedLength::ofFlac (const juce::File& file)
{
    DecodedLength length;
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)>
        decoder (FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);

    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), countFrame, readStreamInfo,
                                           countError, &length) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return length;

    length.opened = true;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    return length;
}
