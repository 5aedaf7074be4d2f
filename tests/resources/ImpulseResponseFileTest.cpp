/*
 * Checks the embedded tape impulse responses against a table of their expected formats. The
 * parameterised tests walk the RIFF chunks by hand to verify each header field. They then let
 * JUCE's WAV reader decode the first samples and match them to a hand decode, and use a direct
 * Fourier sum to check peak level, channel balance, the silent tail and treble roll-off. One plain
 * test pairs each type's two speeds to compare treble loss. Another runs the generator as a child
 * process and compares its output byte for byte with the embedded files.
 */
#include <BinaryData.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// The WAVE format tags: 1 is plain PCM, and 0xfffe is the extensible header that carries a
// sub-format.
constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatExtensible = 0xfffe;

// The format every embedded impulse response must have: the tape model loads them by these names
// and sizes, and its output gains assume these rates and lengths.
struct ExpectedResponse
{
    const char* name;
    const char* data;
    int size;
    // The slow/fast pairing test uses these to confirm it has picked the right rows.
    int type, speed;
    uint16_t formatTag;
    int channels, sampleRate, bits, frames;
    // Read only for extensible rows; plain PCM rows have no mask field and hold 0.
    uint32_t channelMask;
};

// Rows go type by type, speed 0 before speed 1. SlowerTapeLosesMoreTreble indexes 2 * type and 2 *
// type + 1 and depends on this order.
const ExpectedResponse expectedResponses[] {
    { "irType0Speed0.wav", BinaryData::irType0Speed0_wav, BinaryData::irType0Speed0_wavSize, 0, 0, formatPcm,        2, 44100, 24,  5836, 0 },
    { "irType0Speed1.wav", BinaryData::irType0Speed1_wav, BinaryData::irType0Speed1_wavSize, 0, 1, formatPcm,        2, 44100, 24,  3620, 0 },
    { "irType1Speed0.wav", BinaryData::irType1Speed0_wav, BinaryData::irType1Speed0_wavSize, 1, 0, formatExtensible, 1, 96000, 16,  1024, 4 },
    { "irType1Speed1.wav", BinaryData::irType1Speed1_wav, BinaryData::irType1Speed1_wavSize, 1, 1, formatPcm,        2, 44100, 24,  7588, 0 },
    { "irType2Speed0.wav", BinaryData::irType2Speed0_wav, BinaryData::irType2Speed0_wavSize, 2, 0, formatPcm,        2, 96000, 24, 47060, 0 },
    { "irType2Speed1.wav", BinaryData::irType2Speed1_wav, BinaryData::irType2Speed1_wavSize, 2, 1, formatPcm,        2, 96000, 24, 48828, 0 },
    { "irType3Speed0.wav", BinaryData::irType3Speed0_wav, BinaryData::irType3Speed0_wavSize, 3, 0, formatPcm,        2, 96000, 24, 33012, 0 },
    { "irType3Speed1.wav", BinaryData::irType3Speed1_wav, BinaryData::irType3Speed1_wavSize, 3, 1, formatPcm,        2, 96000, 24, 31160, 0 },
    { "irType4Speed0.wav", BinaryData::irType4Speed0_wav, BinaryData::irType4Speed0_wavSize, 4, 0, formatPcm,        2, 44100, 16, 22200, 0 },
    { "irType4Speed1.wav", BinaryData::irType4Speed1_wav, BinaryData::irType4Speed1_wavSize, 4, 1, formatPcm,        2, 44100, 24, 19081, 0 },
};

// Builds a little-endian value from 1 to 4 bytes, starting at the last byte so the first byte ends
// up least significant. For example, 0x44 0xac 0x00 0x00 gives 0xac44, which is 44100.
uint32_t readLE (const uint8_t* p, int numBytes)
{
    uint32_t value = 0;

    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | p[i];

    return value;
}

// The "fmt " and "data" chunks of a RIFF/WAVE file, found by walking its chunks.
struct WavChunks
{
    // A null pointer means the chunk was not found, and the tests assert both are set before
    // reading through them.
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
};

WavChunks findChunks (const uint8_t* bytes, size_t size)
{
    WavChunks chunks;
    // Skips the 12-byte RIFF header: the "RIFF" tag, the size and the "WAVE" tag.
    size_t pos = 12;

    while (pos + 8 <= size)
    {
        const auto chunkSize = readLE (bytes + pos + 4, 4);
        const auto* body = bytes + pos + 8;

        // A later chunk with the same tag replaces an earlier one, and each branch keeps the other
        // chunk's fields.
        if (std::memcmp (bytes + pos, "fmt ", 4) == 0)
            chunks = { body, chunkSize, chunks.data, chunks.dataSize };
        else if (std::memcmp (bytes + pos, "data", 4) == 0)
            chunks = { chunks.fmt, chunks.fmtSize, body, chunkSize };

        // RIFF pads an odd-sized body with one byte, so the walk advances by the size rounded up
        // to even: a 13-byte body moves pos by 8 + 13 + 1 = 22.
        pos += 8 + chunkSize + (chunkSize & 1);
    }

    return chunks;
}

// One channel's samples as fractions of full scale.
std::vector<double> getChannel (const ExpectedResponse& r, int channel)
{
    const auto chunks = findChunks (reinterpret_cast<const uint8_t*> (r.data), (size_t) r.size);
    const auto bytesPerSample = r.bits / 8;
    // Full scale is 2^(bits - 1): 8388608 at 24 bits and 32768 at 16, so each sample lands in [-1,
    // 1).
    const auto fullScale = (double) (int64_t { 1 } << (r.bits - 1));
    std::vector<double> samples;

    for (int n = 0; n < r.frames; ++n)
    {
        // Frames are interleaved, so for 24-bit stereo, frame 10 of channel 1 starts at byte (10 *
        // 2 + 1) * 3 = 63.
        const auto* p = chunks.data + (n * r.channels + channel) * bytesPerSample;
        const auto shift = 32 - r.bits;
        // Shifting the value to the top of 32 bits and then arithmetically back sign-extends it: a
        // 24-bit 0xffffff becomes 0xffffff00 and then -1.
        const auto value = (int32_t) (readLE (p, bytesPerSample) << shift) >> shift;
        samples.push_back (value / fullScale);
    }

    return samples;
}

// The gain of a channel at one frequency, by a direct discrete Fourier sum.
double gainDbAt (const std::vector<double>& samples, double sampleRate, double hz)
{
    const auto w = 2.0 * 3.141592653589793 * hz / sampleRate;
    double re = 0.0, im = 0.0;

    for (size_t n = 0; n < samples.size(); ++n)
    {
        re += samples[n] * std::cos (w * (double) n);
        im -= samples[n] * std::sin (w * (double) n);
    }

    // 10 * log10 of the squared magnitude equals 20 * log10 of the magnitude; a single unit
    // impulse gives 0 dB at every frequency.
    return 10.0 * std::log10 (re * re + im * im);
}

class ImpulseResponseFileTest : public testing::TestWithParam<ExpectedResponse> {};

TEST_P (ImpulseResponseFileTest, HeaderMatchesTheModelsTable)
{
    const auto& r = GetParam();
    const auto* bytes = reinterpret_cast<const uint8_t*> (r.data);

    // 44 bytes is the smallest canonical WAV: a 12-byte RIFF header, 24 bytes of fmt chunk and an
    // 8-byte data header.
    ASSERT_GT (r.size, 44);
    ASSERT_EQ (0, std::memcmp (bytes, "RIFF", 4));
    // The RIFF size field counts everything after the first 8 bytes.
    EXPECT_EQ ((uint32_t) r.size, readLE (bytes + 4, 4) + 8) << "the loader is given the whole file";
    ASSERT_EQ (0, std::memcmp (bytes + 8, "WAVE", 4));

    const auto chunks = findChunks (bytes, (size_t) r.size);
    ASSERT_NE (chunks.fmt, nullptr);
    ASSERT_NE (chunks.data, nullptr);

    const auto blockAlign = (uint32_t) (r.channels * r.bits / 8);
    // A plain PCM fmt body is 16 bytes; the extensible form adds cbSize, valid bits, channel mask
    // and sub-format, for 40 bytes.
    EXPECT_EQ (r.formatTag == formatExtensible ? 40u : 16u, chunks.fmtSize);
    EXPECT_EQ (r.formatTag, readLE (chunks.fmt, 2));
    EXPECT_EQ ((uint32_t) r.channels, readLE (chunks.fmt + 2, 2));
    EXPECT_EQ ((uint32_t) r.sampleRate, readLE (chunks.fmt + 4, 4));
    // The byte rate is rate times bytes per frame, for example 44100 * 6 = 264600 for 24-bit
    // stereo.
    EXPECT_EQ ((uint32_t) r.sampleRate * blockAlign, readLE (chunks.fmt + 8, 4));
    EXPECT_EQ (blockAlign, readLE (chunks.fmt + 12, 2));
    EXPECT_EQ ((uint32_t) r.bits, readLE (chunks.fmt + 14, 2));
    EXPECT_EQ (blockAlign * (uint32_t) r.frames, chunks.dataSize);

    // The extension holds cbSize at 16, valid bits at 18, the channel mask at 20 and the 16-byte
    // sub-format at 24.
    if (r.formatTag == formatExtensible && chunks.fmtSize == 40)
    {
        static constexpr uint8_t pcmSubFormat[16] { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        EXPECT_EQ (22u, readLE (chunks.fmt + 16, 2));
        EXPECT_EQ ((uint32_t) r.bits, readLE (chunks.fmt + 18, 2));
        EXPECT_EQ (r.channelMask, readLE (chunks.fmt + 20, 4));
        EXPECT_EQ (0, std::memcmp (chunks.fmt + 24, pcmSubFormat, 16));
    }
}

TEST_P (ImpulseResponseFileTest, JuceReadsTheWholeResponse)
{
    const auto& r = GetParam();
    juce::WavAudioFormat wav;
    // The stream reads the embedded bytes in place without copying them, and the reader takes
    // ownership of the stream.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (r.data, (size_t) r.size, false), true));

    ASSERT_NE (reader, nullptr);
    EXPECT_EQ ((unsigned int) r.channels, reader->numChannels);
    EXPECT_EQ ((double) r.sampleRate, reader->sampleRate);
    EXPECT_EQ ((unsigned int) r.bits, reader->bitsPerSample);
    EXPECT_EQ ((juce::int64) r.frames, reader->lengthInSamples);
    EXPECT_FALSE (reader->usesFloatingPointData);

    // The first samples as JUCE decodes them agree with our own reading of the data chunk.
    juce::AudioBuffer<float> buffer (r.channels, 64);
    // Reads the first 64 frames into the buffer; the flag for the reader's right channel is set
    // only for stereo files.
    ASSERT_TRUE (reader->read (&buffer, 0, 64, 0, true, r.channels > 1));

    for (int c = 0; c < r.channels; ++c)
    {
        const auto samples = getChannel (r, c);

        for (int n = 0; n < 64; ++n)
            EXPECT_FLOAT_EQ ((float) samples[(size_t) n], buffer.getSample (c, n)) << "channel " << c << " sample " << n;
    }
}

// The model convolves without normalisation, and each response's gain makes up for the rest of
// its tape model (checked on the models themselves): each response must stay clear of full scale,
// have both channels at the same gain at 1 kHz, fade out to silence, and roll off its treble.
TEST_P (ImpulseResponseFileTest, ResponseIsATapePlayback)
{
    const auto& r = GetParam();
    // Channel 0's gain at 1 kHz is the reference, and each channel must match it within 0.05 dB.
    const auto referenceDb = gainDbAt (getChannel (r, 0), r.sampleRate, 1000.0);

    for (int c = 0; c < r.channels; ++c)
    {
        const auto samples = getChannel (r, c);
        double peak = 0.0;

        for (auto x : samples)
            peak = std::max (peak, std::abs (x));

        EXPECT_LT (peak, 0.95) << "channel " << c;
        // The last sample must be exactly zero, not merely small.
        EXPECT_EQ (0.0, samples.back()) << "channel " << c;
        EXPECT_NEAR (referenceDb, gainDbAt (samples, r.sampleRate, 1000.0), 0.05) << "channel " << c;
        // The gain at 18 kHz must be at least 1 dB below the gain at 5 kHz; both frequencies lie
        // below Nyquist even at 44.1 kHz.
        EXPECT_LT (gainDbAt (samples, r.sampleRate, 18000.0), gainDbAt (samples, r.sampleRate, 5000.0) - 1.0)
            << "channel " << c;
    }

    if (r.channels == 2)
    {
        const auto left = getChannel (r, 0), right = getChannel (r, 1);
        // The two channels must differ, but only slightly: their gap at 15 kHz must fall between
        // 0.01 and 1.5 dB.
        const auto hfDifference = gainDbAt (left, r.sampleRate, 15000.0) - gainDbAt (right, r.sampleRate, 15000.0);
        EXPECT_NE (left, right);
        EXPECT_GT (std::abs (hfDifference), 0.01);
        EXPECT_LT (std::abs (hfDifference), 1.5);
    }
}

INSTANTIATE_TEST_SUITE_P (Embedded, ImpulseResponseFileTest, testing::ValuesIn (expectedResponses),
                          [] (const testing::TestParamInfo<ExpectedResponse>& testInfo)
                          {
                              return juce::String (testInfo.param.name).upToFirstOccurrenceOf (".", false, false).toStdString();
                          });

TEST (ImpulseResponseFiles, SlowerTapeLosesMoreTreble)
{
    // Five types with two speeds each cover all ten rows.
    for (int type = 0; type < 5; ++type)
    {
        const auto& slow = expectedResponses[2 * type];
        const auto& fast = expectedResponses[2 * type + 1];
        ASSERT_EQ (0, slow.speed);
        ASSERT_EQ (1, fast.speed);

        // Relative to each file's own gain at 1 kHz, which differs from model to model.
        const auto slowLeft = getChannel (slow, 0), fastLeft = getChannel (fast, 0);
        // The slow file's drop from 1 kHz to 15 kHz must be at least 2 dB deeper than the fast
        // file's drop.
        EXPECT_LT (gainDbAt (slowLeft, slow.sampleRate, 15000.0) - gainDbAt (slowLeft, slow.sampleRate, 1000.0),
                   gainDbAt (fastLeft, fast.sampleRate, 15000.0) - gainDbAt (fastLeft, fast.sampleRate, 1000.0) - 2.0)
            << "type " << type;
    }
}

TEST (ImpulseResponseFiles, GeneratorReproducesTheEmbeddedFilesByteForByte)
{
    // createTempFile only yields an unused name, and the next line turns that name into a folder.
    const auto folder = juce::File::createTempFile ("irgen");
    ASSERT_TRUE (folder.createDirectory());

    // Ended on every path: a timeout or a failed assertion leaves no generator running.
    const auto generator = runChildProcess ({ TARROCK_IRGEN_PATH, folder.getFullPathName() }, childProcessTimeLimitMs);
    ASSERT_TRUE (generator.succeeded()) << generator.describe();

    for (const auto& r : expectedResponses)
    {
        juce::MemoryBlock generated;
        ASSERT_TRUE (folder.getChildFile (r.name).loadFileAsData (generated)) << r.name;
        // matches compares both the size and every byte.
        EXPECT_TRUE (generated.matches (r.data, (size_t) r.size)) << r.name << " differs from the embedded file";
    }

    folder.deleteRecursively();
}

} // namespace
