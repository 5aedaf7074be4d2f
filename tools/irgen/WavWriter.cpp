/*
 * Turns an impulse response into a complete WAV file image in one pass. It first works out the
 * block alignment, the data size and its padding from the format. It then appends the RIFF header,
 * the "fmt " chunk (extended when the format asks for it), and the "data" chunk with
 * frame-interleaved samples. Every multi-byte field and sample goes through putBytes, least
 * significant byte first.
 */
#include "WavWriter.h"

namespace irgen
{

namespace
{
    // Keeps only the low numBytes bytes, so a 24-bit sample of -1 (0xffffffff) goes out as three
    // 0xff bytes.
    void putBytes (std::vector<uint8_t>& out, uint32_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.push_back ((uint8_t) ((value >> (8 * i)) & 0xff));
    }

    // Copies exactly four characters, so tag must hold at least four.
    void putTag (std::vector<uint8_t>& out, const char* tag)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back ((uint8_t) tag[i]);
    }
}

std::vector<uint8_t> makeWavFile (const ImpulseResponseFormat& format,
                                  const std::vector<std::vector<int32_t>>& channels)
{
    // Assumes whole bytes: 24-bit stereo gives 3 bytes per sample and a blockAlign of 6.
    const auto bytesPerSample = (uint32_t) format.bitsPerSample / 8;
    const auto blockAlign = bytesPerSample * (uint32_t) format.channels;
    const auto dataSize = blockAlign * (uint32_t) format.frames;
    const auto fmtSize = format.extensible ? 40u : 16u;
    // The pad byte is counted in the RIFF size but not in the data chunk's own size. For example,
    // 24-bit mono with 3 frames gives a dataSize of 9, padded to 10.
    const auto paddedDataSize = dataSize + (dataSize & 1u);

    std::vector<uint8_t> out;
    out.reserve (12 + 8 + fmtSize + 8 + paddedDataSize);

    putTag (out, "RIFF");
    // Counts everything after this field: "WAVE" (4), each chunk header (8) and the chunk bodies.
    putBytes (out, 4 + 8 + fmtSize + 8 + paddedDataSize, 4);
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    putBytes (out, fmtSize, 4);
    putBytes (out, format.extensible ? 0xfffeu : 1u, 2);
    putBytes (out, (uint32_t) format.channels, 2);
    putBytes (out, (uint32_t) format.sampleRate, 4);
    putBytes (out, (uint32_t) format.sampleRate * blockAlign, 4);
    putBytes (out, blockAlign, 2);
    putBytes (out, (uint32_t) format.bitsPerSample, 2);

    if (format.extensible)
    {
        // KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00aa00389b71.
        static constexpr uint8_t pcmSubFormat[16] { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // 22 = 2 (valid bits) + 4 (mask) + 16 (sub-format), which takes the chunk from 16 to 40
        // bytes.
        putBytes (out, 22, 2);                                   // extension size
        putBytes (out, (uint32_t) format.bitsPerSample, 2);      // valid bits
        putBytes (out, format.channelMask, 4);

        for (auto byte : pcmSubFormat)
            out.push_back (byte);
    }

    putTag (out, "data");
    putBytes (out, dataSize, 4);

    // channels must hold format.channels vectors of at least format.frames samples each.
    for (int n = 0; n < format.frames; ++n)
        for (int c = 0; c < format.channels; ++c)
            putBytes (out, (uint32_t) channels[(size_t) c][(size_t) n], (int) bytesPerSample);

    if ((dataSize & 1u) != 0)
        out.push_back (0);

    return out;
}

} // namespace irgen
