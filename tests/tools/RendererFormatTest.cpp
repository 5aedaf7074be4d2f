/*
 * Builds audio files byte by byte, WAV and AIFF sources out of chunks and FLAC streams out of
 * hand-made verbatim frames, then derives variants in which one chunk, metadata block or frame is
 * changed, and renders each to see whether the renderer's result matches the outcome the variant
 * requires. ChunkedSource::variants and FlacStream::variants produce the variants with their
 * outcomes; RendererFormat::renderEach writes each into the fixture's folder, runs the renderer,
 * classifies the run as refused, warned or exact, and compares. Each clean source is first decoded
 * with the framework's reader to give the expected audio. Further tests give fixed damaged files
 * that must be refused with one given line, reordered chunks that must render exactly, and FLAC
 * files followed by an ID3v1 tag.
 */
#include "RendererTestSupport.h"

// How the renderer reads the structure of WAV, AIFF and FLAC files: the one format description
// that the file's samples are decoded with, chunks and blocks out of the ordinary, damaged frames
// and tags.
namespace
{
// What a variant of a clean source must come to, beyond the renderer's promise for any input.
enum class Outcome
{
    any,       // the promise only: refused, warned, or exactly the audio
    refused,   // one line, exit status 1, nothing left
    warned,    // rendered with a warning
    exact      // rendered without a warning, exactly the expected audio
};

// The text goes into EXPECT_EQ, so a failure names both outcomes in words; Outcome::any falls
// through to the last return.
const char* describe (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::refused:  return "refused";
        case Outcome::warned:   return "rendered with a warning";
        case Outcome::exact:    return "rendered exactly, without a warning";
        case Outcome::any:      break;
    }

    return "anything the promise allows";
}

struct Variant
{
    // description goes into SCOPED_TRACE to name the source and the change; bytes is the whole
    // file as written to disk.
    std::string description, bytes;
    Outcome outcome = Outcome::any;
    int expectedFrames = -1;          // -1: all of the source
    juce::String expectedMessage {};  // where given: what the renderer says of it
};

//==============================================================================
// WAV and AIFF sources: chunks of known content, and every chunk changed in every way.

struct Chunk
{
    std::string id, body;
    // Picks the outcome rules in ChunkedSource::variants: the chunk describing the samples, the
    // chunk holding them, or any other.
    enum class Role { format, samples, other } role;
};

struct ChunkedSource
{
    const char* name;
    const char* extension;
    bool bigEndian;          // AIFF's sizes
    std::string form, type;  // "RIFF" and "WAVE", "FORM" and "AIFF"
    std::vector<Chunk> chunks;
    // Used to cut the samples chunk on a frame boundary: 4 for 16-bit stereo, 6 for 24-bit, 8 for
    // 32-bit float.
    int bytesPerFrame;
    bool framesClaimedByTheFormat;   // AIFF: the "COMM" chunk gives the number of frames

    // Every 32-bit size in the file's own byte order: little-endian for RIFF, big-endian for FORM.
    std::string size (juce::uint32 v) const  { return bigEndian ? bigEndian32 (v) : littleEndian32 (v); }

    // The declared size may differ from the body, so damaged chunks can be written; a pad byte
    // follows an odd body and is not counted in the size, so a 5-byte body declared as 5 takes 4 +
    // 4 + 5 + 1 = 14 bytes.
    std::string chunk (const Chunk& c, const std::string& body, juce::uint32 declared) const
    {
        return c.id + size (declared) + body + ((body.size() & 1) != 0 ? std::string (1, '\0') : std::string());
    }

    std::string whole (const Chunk& c) const  { return chunk (c, c.body, (juce::uint32) c.body.size()); }

    // The container's size counts its type and the chunks inside; bytes in outside come after the
    // container and are left out of that size.
    std::string file (const std::vector<std::string>& inside, const std::string& outside = {}) const
    {
        auto body = type;

        for (const auto& c : inside)
            body += c;

        return form + size ((juce::uint32) body.size()) + body + outside;
    }

    std::string clean() const
    {
        std::vector<std::string> inside;

        for (const auto& c : chunks)
            inside.push_back (whole (c));

        return file (inside);
    }

    std::vector<Variant> variants (int frames) const;
};

// For each chunk k and each of the nine changes, the list of whole chunks is built afresh, changed
// at position k and classified. With three chunks this gives 27 changes, less the two that leave
// the source as it was: 25 variants per source.
std::vector<Variant> ChunkedSource::variants (int frames) const
{
    enum class Change { cut, shortened, emptied, emptiedKeepingItsBody, repeated, movedToTheFront, movedToTheEnd,
                        leftOutside, emptiedWithItsBodyOutside };

    const struct
    {
        Change change;
        const char* description;
    } changes[] {
        { Change::cut, "cut to half its length, its size kept" },
        { Change::shortened, "shortened to half its length, its size too" },
        { Change::emptied, "emptied: size 0, no body" },
        { Change::emptiedKeepingItsBody, "given size 0, its body left in place" },
        { Change::repeated, "repeated" },
        { Change::movedToTheFront, "moved to the front" },
        { Change::movedToTheEnd, "moved after the other chunks" },
        { Change::leftOutside, "moved past the end of the file's container chunk" },
        { Change::emptiedWithItsBodyOutside, "given size 0 at the end of the container, its body after it" },
    };

    std::vector<Variant> variants;
    const auto last = chunks.size() - 1;

    for (size_t k = 0; k < chunks.size(); ++k)
    {
        const auto& c = chunks[k];
        // The samples chunk is halved on a frame boundary: 600 frames of 16-bit stereo give 300 *
        // 4 = 1200 bytes; other chunks keep half their body bytes.
        const auto half = c.role == Chunk::Role::samples ? (size_t) (frames / 2 * bytesPerFrame) : c.body.size() / 2;

        for (const auto& [change, description] : changes)
        {
            std::vector<std::string> inside;
            std::string outside;

            for (const auto& other : chunks)
                inside.push_back (whole (other));

            switch (change)
            {
                // The header still claims the whole body while only half follows, so the chunk
                // runs past its data; no pad byte is added.
                case Change::cut:                    inside[k] = c.id + size ((juce::uint32) c.body.size()) + c.body.substr (0, half); break;
                case Change::shortened:              inside[k] = chunk (c, c.body.substr (0, half), (juce::uint32) half); break;
                case Change::emptied:                inside[k] = chunk (c, {}, 0); break;
                case Change::emptiedKeepingItsBody:  inside[k] = chunk (c, c.body, 0); break;
                case Change::repeated:               inside.insert (inside.begin() + (long) k, inside[k]); break;
                // The rotation brings chunk k to the front and keeps the others in their order;
                // the next line moves it behind them instead.
                case Change::movedToTheFront:        std::rotate (inside.begin(), inside.begin() + (long) k, inside.begin() + (long) k + 1); break;
                case Change::movedToTheEnd:          std::rotate (inside.begin() + (long) k, inside.begin() + (long) k + 1, inside.end()); break;
                // The chunk is appended after the container, whose size then leaves it out.
                case Change::leftOutside:            outside = inside[k]; inside.erase (inside.begin() + (long) k); break;
                // A header of size 0 ends the container and the body follows outside it, where a
                // reader that ignored the size would find it.
                case Change::emptiedWithItsBodyOutside:
                    inside.erase (inside.begin() + (long) k);
                    inside.push_back (c.id + size (0));
                    outside = c.body;
                    break;
            }

            if ((change == Change::movedToTheFront && k == 0) || (change == Change::movedToTheEnd && k == last))
                continue;   // the source itself

            Variant v { std::string (name) + ": its \"" + c.id + "\" chunk " + description, file (inside, outside) };
            const auto isFormat = c.role == Chunk::Role::format, isSamples = c.role == Chunk::Role::samples;

            // Where the one description of the samples is plain, they render exactly; where the
            // reader could read another, the file is refused.
            switch (change)
            {
                // Only the order changes, and the one description of the samples is still plain.
                case Change::movedToTheFront:
                case Change::movedToTheEnd:
                    v.outcome = Outcome::exact;
                    break;

                // A second or outside copy of the format or of the samples gives the reader two
                // ways to read; another chunk changes nothing.
                case Change::repeated:
                case Change::leftOutside:
                    v.outcome = isFormat || isSamples ? Outcome::refused : Outcome::exact;
                    break;

                case Change::emptied:
                case Change::emptiedKeepingItsBody:
                case Change::emptiedWithItsBodyOutside:
                    v.outcome = isFormat ? Outcome::refused : Outcome::any;
                    break;

                // A shortened samples chunk in AIFF contradicts the frame count its "COMM" chunk
                // claims, hence a warning; in WAV it is just a shorter file that renders half the
                // frames exactly, 300 of 600.
                case Change::shortened:
                    v.outcome = isFormat ? Outcome::refused
                              : isSamples ? (framesClaimedByTheFormat ? Outcome::warned : Outcome::exact)
                                          : Outcome::any;
                    v.expectedFrames = isSamples && ! framesClaimedByTheFormat ? frames / 2 : -1;
                    break;

                // A cut samples chunk claims more bytes than the file holds, so reading runs short
                // of what it promised.
                case Change::cut:
                    v.outcome = isSamples ? Outcome::warned : Outcome::any;
                    break;
            }

            // An empty samples chunk leaves nothing to render, so it is refused, overriding the
            // any set above.
            if (isSamples && change == Change::emptied)
                v.outcome = Outcome::refused;

            variants.push_back (std::move (v));
        }
    }

    return variants;
}

// Builds the 16-byte format body: tag, channels, rate, bytes per second, bytes per frame, bits.
// For 24-bit stereo the frame is 2 * 24 / 8 = 6 bytes and 44100 * 6 = 264600 bytes per second. Tag
// 0xfffe adds 24 bytes, a 22 and its 22-byte extension, for 40 in all; otherwise an extra of 0 or
// more adds a size field, making 18 bytes.
std::string wavFormat (int tag, int bits, int channels, int extra = -1)
{
    const auto blockAlign = channels * bits / 8;
    auto format = littleEndian16 (tag) + littleEndian16 (channels) + littleEndian32 (44100)
                + littleEndian32 ((juce::uint32) (44100 * blockAlign)) + littleEndian16 (blockAlign) + littleEndian16 (bits);

    if (tag == 0xfffe)   // WAVE_FORMAT_EXTENSIBLE, PCM
        format += littleEndian16 (22) + littleEndian16 (bits) + littleEndian32 (3)
                + littleEndian32 (1) + std::string ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
    else if (extra >= 0)
        format += littleEndian16 (extra);

    return format;
}

// Gives 18 bytes: channels, frame count, bits and the 10-byte rate; an AIFF-C type adds itself and
// two zero bytes, 24 in all.
std::string aiffCommon (int channels, int frames, int bits, const std::string& type = {})
{
    // 44100 as an 80-bit extended float: exponent 15, the mantissa's top bit first.
    return bigEndian16 (channels) + bigEndian32 ((juce::uint32) frames) + bigEndian16 (bits)
         + bigEndian16 (0x400e) + bigEndian32 (44100u << 16) + bigEndian32 (0)
         + (type.empty() ? std::string() : type + std::string (2, '\0'));
}

// Five sources, each of three chunks: a format chunk, an unrelated chunk and the samples; the
// AIFF-C source puts its "FVER" chunk first, so its format chunk is no longer at the front.
std::vector<ChunkedSource> chunkedSources (int frames)
{
    using Role = Chunk::Role;
    const auto integers = [frames] (int bits, bool bigEndian) { return sampleBytes (2, frames, bits, Coding::integer, bigEndian); };
    const auto floats = [frames] (bool bigEndian) { return sampleBytes (2, frames, 32, Coding::floatingPoint, bigEndian); };
    // One "INAM" entry whose declared size of 5 is followed by 6 bytes, the sixth its pad, so the
    // "LIST" body is 18 bytes, an even size.
    const auto info = std::string ("INFO") + "INAM" + littleEndian32 (5) + std::string ("tone\0\0", 6);

    return {
        { "16-bit WAV", ".wav", false, "RIFF", "WAVE",
          { { "fmt ", wavFormat (1, 16, 2), Role::format }, { "LIST", info, Role::other }, { "data", integers (16, false), Role::samples } },
          4, false },
        { "24-bit extensible WAV", ".wav", false, "RIFF", "WAVE",
          { { "fmt ", wavFormat (0xfffe, 24, 2), Role::format }, { "cue ", littleEndian32 (0), Role::other },
            { "data", integers (24, false), Role::samples } },
          6, false },
        { "32-bit float WAV", ".wav", false, "RIFF", "WAVE",
          { { "fmt ", wavFormat (3, 32, 2, 0), Role::format }, { "fact", littleEndian32 ((juce::uint32) frames), Role::other },
            { "data", floats (false), Role::samples } },
          8, false },
        { "16-bit AIFF", ".aiff", true, "FORM", "AIFF",
          { { "COMM", aiffCommon (2, frames, 16), Role::format }, { "NAME", "tone", Role::other },
            { "SSND", bigEndian32 (0) + bigEndian32 (0) + integers (16, true), Role::samples } },
          4, true },
        { "32-bit float AIFF-C", ".aiff", true, "FORM", "AIFC",
          { { "FVER", bigEndian32 (0xa2805140), Role::other }, { "COMM", aiffCommon (2, frames, 32, "fl32"), Role::format },
            { "SSND", bigEndian32 (0) + bigEndian32 (0) + floats (true), Role::samples } },
          8, true },
    };
}

//==============================================================================
// FLAC sources, written frame by frame (verbatim subframes) so that every field can be changed.

juce::uint8 crc8 (const std::string& bytes)
{
    // The 8-bit checksum that ends each frame header built by FlacStream::frame: from zero, eight
    // shifts per byte, most significant bit first.
    juce::uint8 crc = 0;

    for (const auto c : bytes)
    {
        crc ^= (juce::uint8) c;

        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

juce::uint16 crc16 (const std::string& bytes)
{
    // The 16-bit checksum over a whole frame, header and subframes, computed the same way with a
    // 16-bit register.
    juce::uint16 crc = 0;

    for (const auto c : bytes)
    {
        crc ^= (juce::uint16) ((juce::uint8) c << 8);

        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }

    return crc;
}

struct FlacStream
{
    // frames is the number of samples per channel in the whole stream; each frame holds blockSize
    // of them, the last one fewer.
    int channels, bits, sampleRate, frames;
    static constexpr int blockSize = 256;

    int rateCode (int rate) const  { return rate == 44100 ? 9 : rate == 48000 ? 10 : 0; }
    int sizeCode (int b) const     { return b == 8 ? 1 : b == 16 ? 4 : b == 24 ? 6 : 0; }

    // A deterministic tone: 220 Hz on channel 0, 330 Hz on channel 1, its level swinging between
    // 0.08 and 0.4 of full scale; at 16 bits the peak is about 0.4 * 32767 = 13107.
    juce::int32 sample (int channel, int i) const
    {
        const auto x = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * channel) * i / sampleRate)
                     * (0.6 + 0.4 * std::sin (i * 0.0007));
        return (juce::int32) std::lround (x * (double) ((1 << (bits - 1)) - 1));
    }

    /** Frame number n, as a frame of these channels, sample size and rate (by default the stream's). */
    std::string frame (int n, int frameChannels = 0, int frameBits = 0, int frameRate = 0) const
    {
        frameChannels = frameChannels > 0 ? frameChannels : channels;
        frameBits = frameBits > 0 ? frameBits : bits;
        frameRate = frameRate > 0 ? frameRate : sampleRate;
        const auto start = n * blockSize;
        // The last frame holds the rest: 1000 samples give three frames of 256 and one of 1000 -
        // 768 = 232.
        const auto count = juce::jmin (blockSize, frames - start);

        // Sync bytes, then the block-size and rate codes, channels - 1 with the sample-size code,
        // and the frame number in a single byte, which holds up to the four frames these streams
        // have.
        std::string header { (char) 0xff, (char) 0xf8,
                             (char) (((count == blockSize ? 8 : 6) << 4) | rateCode (frameRate)),
                             (char) (((frameChannels - 1) << 4) | (sizeCode (frameBits) << 1)),
                             (char) n };

        // The short-block code chosen above announces this one byte holding count - 1, e.g. 231
        // for 232 samples.
        if (count != blockSize)
            header += (char) (count - 1);

        header += (char) crc8 (header);
        auto bytes = header;

        for (int channel = 0; channel < frameChannels; ++channel)
        {
            bytes += '\x02';   // a verbatim subframe

            for (int i = start; i < start + count; ++i)
            {
                // The same signal at another size: scaled to it.
                const auto v = (juce::uint32) (sample (channel % channels, i) * (1 << juce::jmax (0, frameBits - bits))
                                               / (1 << juce::jmax (0, bits - frameBits)));

                // Big-endian, frameBits / 8 bytes of the two's-complement value, e.g. three bytes
                // for 24 bits.
                for (int b = frameBits / 8 - 1; b >= 0; --b)
                    bytes += (char) (v >> (8 * b));
            }
        }

        // The checksum covers the header with its checksum byte and every subframe, and is
        // appended high byte first.
        const auto crc = crc16 (bytes);
        return bytes + (char) (crc >> 8) + (char) crc;
    }

    // Rounded up: 1000 samples give (1000 + 255) / 256 = 4 frames, and 900 give 4 as well.
    int numFrames() const  { return (frames + blockSize - 1) / blockSize; }

    // A 34-byte body: smallest and largest block, six zero bytes, then rate, channels - 1, bits -
    // 1 and the sample count packed into 64 bits, then 16 zero bytes. Each argument left at 0 or
    // -1 takes the stream's own value, so a variant changes exactly one field.
    std::string streamInfo (int infoChannels = 0, int infoBits = 0, int infoRate = 0, juce::int64 total = -1, int maxBlock = blockSize) const
    {
        infoChannels = infoChannels > 0 ? infoChannels : channels;
        infoBits = infoBits > 0 ? infoBits : bits;
        infoRate = infoRate > 0 ? infoRate : sampleRate;
        const auto count = (juce::uint64) (total >= 0 ? total : frames);
        const auto packed = ((juce::uint64) infoRate << 44) | ((juce::uint64) (infoChannels - 1) << 41)
                          | ((juce::uint64) (infoBits - 1) << 36) | count;
        return bigEndian16 (blockSize) + bigEndian16 (maxBlock) + std::string (6, '\0')
             + bigEndian32 ((juce::uint32) (packed >> 32)) + bigEndian32 ((juce::uint32) packed) + std::string (16, '\0');
    }

    // One header byte with the last-block flag 0x80 and the type, then a 24-bit big-endian length;
    // declared lets a length disagree with the body.
    static std::string block (int type, const std::string& body, bool isLast, int declared = -1)
    {
        const auto length = (juce::uint32) (declared >= 0 ? declared : (int) body.size());
        return std::string (1, (char) ((isLast ? 0x80 : 0) | type)) + (char) (length >> 16) + (char) (length >> 8) + (char) length + body;
    }

    static std::string comment()
    {
        const std::string vendor ("tarrock test"), field ("TITLE=tone");
        return littleEndian32 ((juce::uint32) vendor.size()) + vendor + littleEndian32 (1) + littleEndian32 ((juce::uint32) field.size()) + field;
    }

    std::vector<std::string> blocks() const
    {
        // STREAMINFO, VORBIS_COMMENT and PADDING in this order, the order blockNames in variants
        // relies on; only PADDING is marked last.
        return { block (0, streamInfo(), false), block (4, comment(), false), block (1, std::string (16, '\0'), true) };
    }

    std::vector<std::string> allFrames() const
    {
        std::vector<std::string> all;

        for (int n = 0; n < numFrames(); ++n)
            all.push_back (frame (n));

        return all;
    }

    static std::string file (const std::vector<std::string>& blocks, const std::vector<std::string>& frames)
    {
        std::string bytes ("fLaC");

        for (const auto& b : blocks)
            bytes += b;

        for (const auto& f : frames)
            bytes += f;

        return bytes;
    }

    std::string clean() const  { return file (blocks(), allFrames()); }

    std::vector<Variant> variants() const;
};

// XOR with 0x5a changes four bits, so the byte always differs from before; the copy is returned,
// the argument is left as it was.
std::string flipped (std::string bytes, size_t at)
{
    bytes[at] = (char) (bytes[at] ^ 0x5a);
    return bytes;
}

// "TAG" and a title padded with zero bytes to 128, the fixed size of an ID3v1 tag.
std::string id3v1()
{
    auto tag = std::string ("TAG") + "tone";
    tag.resize (128, '\0');
    return tag;
}

// Three blocks with eight changes each, seven STREAMINFO contradictions, nine changes per frame
// and five tails: 24 + 7 + 36 + 5 = 72 variants for a four-frame stream.
std::vector<Variant> FlacStream::variants() const
{
    const auto name = juce::String (bits) + "-bit " + (channels == 1 ? "mono" : "stereo") + " FLAC: ";
    const auto blockNames = { "STREAMINFO", "VORBIS_COMMENT", "PADDING" };
    std::vector<Variant> variants;
    const auto add = [&] (const juce::String& description, const std::string& bytes, Outcome outcome = Outcome::any, const juce::String& message = {})
    {
        variants.push_back ({ (name + description).toStdString(), bytes, outcome, -1, message });
    };

    // Every metadata block damaged, cut, dropped, repeated, or given another size or last-block flag.
    for (size_t b = 0; b < blocks().size(); ++b)
    {
        const auto blockName = juce::String (*(blockNames.begin() + b)) + " ";
        // Every edit starts from freshly built blocks and frames, so no change carries over to the
        // next variant.
        const auto edited = [&] (const std::function<void (std::vector<std::string>&)>& edit)
        {
            auto changed = blocks();
            edit (changed);
            return file (changed, allFrames());
        };

        // The middle of the body: for STREAMINFO's 34 bytes, index 4 + 17 = 21.
        add (blockName + "with a byte of its body flipped", edited ([b] (auto& bl) { bl[b] = flipped (bl[b], 4 + (bl[b].size() - 4) / 2); }));
        add (blockName + "with its first byte of body flipped", edited ([b] (auto& bl) { bl[b] = flipped (bl[b], 4); }));
        // Index 3 is the low byte of the 24-bit length: STREAMINFO's 34 becomes 35.
        add (blockName + "with its size one too large", edited ([b] (auto& bl) { bl[b][3] = (char) (bl[b][3] + 1); }));
        add (blockName + "with its size one too small", edited ([b] (auto& bl) { bl[b][3] = (char) (bl[b][3] - 1); }));
        add (blockName + "cut to half, its size kept", edited ([b] (auto& bl) { bl[b].resize (4 + (bl[b].size() - 4) / 2); }));
        add (blockName + "dropped", edited ([b] (auto& bl) { bl.erase (bl.begin() + (long) b); }));
        add (blockName + "repeated", edited ([b] (auto& bl) { bl.insert (bl.begin() + (long) b, bl[b]); }));
        add (blockName + "with its last-block flag flipped", edited ([b] (auto& bl) { bl[b][0] = (char) (bl[b][0] ^ 0x80); }));
    }

    // A stream header that contradicts the frames, or gives another count.
    const auto withInfo = [&] (const std::string& info) { auto bl = blocks(); bl[0] = block (0, info, false); return file (bl, allFrames()); };
    // The other size is 8 for a 16-bit stream and 16 for a 24-bit one.
    add ("STREAMINFO of another sample size", withInfo (streamInfo (0, bits == 16 ? 8 : 16)));
    add ("STREAMINFO of another channel count", withInfo (streamInfo (channels == 1 ? 2 : 1)));
    add ("STREAMINFO of another sample rate", withInfo (streamInfo (0, 0, sampleRate == 44100 ? 48000 : 44100)));
    // A count of 0 gives no total, and all frames must still render exactly.
    add ("STREAMINFO without a sample count", withInfo (streamInfo (0, 0, 0, 0)), Outcome::exact);
    add ("STREAMINFO claiming more samples", withInfo (streamInfo (0, 0, 0, frames + 100)), Outcome::warned);
    add ("STREAMINFO claiming fewer samples", withInfo (streamInfo (0, 0, 0, frames - 100)), Outcome::warned);
    // The header's largest block becomes 64 while every full frame holds 256 samples.
    add ("STREAMINFO with a smaller largest block", withInfo (streamInfo (0, 0, 0, -1, blockSize / 4)));

    // Every frame damaged, cut, dropped, repeated, or of another format than the stream header's.
    for (int n = 0; n < numFrames(); ++n)
    {
        const auto frameName = "frame " + juce::String (n) + " ";
        const auto edited = [&] (const std::function<void (std::vector<std::string>&)>& edit)
        {
            auto changed = allFrames();
            edit (changed);
            return file (blocks(), changed);
        };

        // Byte 2 holds the block-size and rate codes, so the header's checksum no longer matches.
        add (frameName + "with a header byte flipped", edited ([n] (auto& f) { f[(size_t) n] = flipped (f[(size_t) n], 2); }), Outcome::warned);
        add (frameName + "with a sample byte flipped", edited ([n] (auto& f) { f[(size_t) n] = flipped (f[(size_t) n], f[(size_t) n].size() / 2); }), Outcome::warned);
        // The last byte is the low byte of the frame's 16-bit checksum.
        add (frameName + "with its checksum flipped", edited ([n] (auto& f) { f[(size_t) n] = flipped (f[(size_t) n], f[(size_t) n].size() - 1); }), Outcome::warned);
        add (frameName + "cut to half", edited ([n] (auto& f) { f[(size_t) n].resize (f[(size_t) n].size() / 2); }), Outcome::warned);
        // The decoder gives silence for a missing frame between others, and does not say so.
        const auto length = juce::jmin (blockSize, frames - n * blockSize);
        // Only a middle frame must be named in the message: for 1000 samples, dropping frame 1
        // leaves 256 samples missing.
        add (frameName + "dropped", edited ([n] (auto& f) { f.erase (f.begin() + n); }), Outcome::warned,
             n == 0 || n == numFrames() - 1 ? juce::String() : juce::String (length) + " samples are missing between its frames; rendering silence in their place");
        add (frameName + "repeated", edited ([n] (auto& f) { f.insert (f.begin() + n, f[(size_t) n]); }), Outcome::warned);
        add (frameName + "of another channel count", edited ([&, n] (auto& f) { f[(size_t) n] = frame (n, channels == 1 ? 2 : 1); }));
        add (frameName + "of another sample size", edited ([&, n] (auto& f) { f[(size_t) n] = frame (n, 0, bits == 16 ? 24 : 16); }));
        add (frameName + "at another sample rate", edited ([&, n] (auto& f) { f[(size_t) n] = frame (n, 0, 0, sampleRate == 44100 ? 48000 : 44100); }));
    }

    // Tags after the last frame are not damage; other bytes there are.
    const auto lastFrameDamaged = [&]
    {
        auto f = allFrames();
        f.back() = flipped (f.back(), f.back().size() / 2);
        return file (blocks(), f);
    };

    // A clean stream with a tag after it must render exactly, without a warning.
    add ("an ID3v1 tag after the last frame", clean() + id3v1(), Outcome::exact);
    add ("an ID3v1 tag after a damaged last frame", lastFrameDamaged() + id3v1(), Outcome::warned);
    add ("an ID3v1 tag after a cut last frame", clean().substr (0, clean().size() - 10) + id3v1(), Outcome::warned);
    add ("100 stray bytes after the last frame", clean() + std::string (100, 'x'), Outcome::warned);
    // The same 128 bytes as a tag but without its "TAG" start, so they still count as stray bytes.
    add ("128 stray bytes after the last frame", clean() + std::string (128, 'x'), Outcome::warned);
    return variants;
}

//==============================================================================

class RendererFormat : public Renderer
{
protected:
    /** Renders each variant with the plug-in off, and checks it against the promise, its required
        outcome and, for lossless sources, that whatever it renders is the start of the source. */
    void renderEach (const std::vector<Variant>& variants, const char* extension, const juce::AudioBuffer<float>& source, bool prefixOfSource)
    {
        // Each variant is written under the same name, and both files are deleted at the end, so
        // every run finds the folder as the last one left it.
        for (const auto& v : variants)
        {
            SCOPED_TRACE (v.description);
            const auto file = folder.getChildFile (juce::String ("variant") + extension);
            const auto output = folder.getChildFile ("out.wav");
            writeBytes (file, v.bytes);
            const auto before = listing (folder);

            const auto run = renderWithRoomFor1MiB ({ "--set", "poweR power=off", file.getFullPathName(), output.getFullPathName() });

            auto expected = source;

            // setSize keeps the existing samples and drops the rest: 600 frames become the 300
            // that a shortened WAV "data" chunk holds.
            if (v.expectedFrames >= 0)
                expected.setSize (source.getNumChannels(), v.expectedFrames, true);

            // An empty string from brokenPromise is the pass; any text it gives is the broken part
            // shown in the failure.
            EXPECT_EQ (brokenPromise (run, output, before, expected), "");

            const auto warned = run.output.contains ("tarrock-render: warning: ");
            // Exit status 1 counts as refused; any other run is exact without a warning line,
            // warned with one.
            const auto outcome = run.exitCode == 1 ? Outcome::refused : ! warned ? Outcome::exact : Outcome::warned;

            if (v.expectedMessage.isNotEmpty())
            {
                EXPECT_TRUE (run.output.contains (v.expectedMessage)) << run.output;
            }

            if (v.outcome != Outcome::any)
            {
                EXPECT_EQ (juce::String (describe (outcome)), juce::String (describe (v.outcome))) << run.output;
            }

            if (run.exitCode == 0 && prefixOfSource)
            {
                EXPECT_TRUE (startsTheSource (readWav (output), source)) << run.output;
            }

            output.deleteFile();
            file.deleteFile();
        }
    }

    // Channel counts must match, and the rendered audio may be no longer than the source; each
    // sample is compared exactly, so no rounding is allowed, and an empty render passes.
    static bool startsTheSource (const juce::AudioBuffer<float>& rendered, const juce::AudioBuffer<float>& source)
    {
        if (rendered.getNumChannels() != source.getNumChannels() || rendered.getNumSamples() > source.getNumSamples())
            return false;

        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (rendered.getSample (channel, i) != source.getSample (channel, i))
                    return false;

        return true;
    }

    /** The clean source as the framework's reader decodes it: the test signal, at its level. */
    juce::AudioBuffer<float> decodedSource (const std::string& bytes, const char* extension, int frames)
    {
        const auto file = folder.getChildFile (juce::String ("source") + extension);
        writeBytes (file, bytes);
        auto buffer = decoded (file);
        file.deleteFile();
        EXPECT_EQ (buffer.getNumSamples(), frames);
        // A level above 0.3 keeps a source read as silence or near silence from passing as the
        // expected audio.
        EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.3f);
        return buffer;
    }
};

// The class of faults: for every variant of a clean WAV or AIFF file (every chunk cut, shortened,
// emptied, repeated, moved before or after the samples, or left outside the file's container),
// the renderer refuses it, warns, or renders exactly the source; what it renders is never
// anything but the start of the source.
TEST_F (RendererFormat, EveryChunkOfAWavOrAiffFileChangedRendersTheSourceOrSaysWhyNot)
{
    // 600 frames make a 2400-byte samples chunk for 16-bit stereo, halved by the variants to 1200.
    const auto frames = 600;

    for (const auto& source : chunkedSources (frames))
    {
        SCOPED_TRACE (source.name);
        const auto audio = decodedSource (source.clean(), source.extension, frames);
        renderEach (source.variants (frames), source.extension, audio, true);
    }
}

// The same for FLAC: every metadata block and every frame damaged, cut, dropped, repeated, or
// contradicting the stream header, and bytes after the last frame: an ID3v1 tag is not damage.
TEST_F (RendererFormat, EveryBlockAndFrameOfAFlacFileChangedRendersTheSourceOrSaysWhyNot)
{
    // Two streams of four frames each, the last holding 232 and 132 samples; the second is mono,
    // 24-bit, at 48 kHz.
    for (const FlacStream& stream : { FlacStream { 2, 16, 44100, 1000 }, FlacStream { 1, 24, 48000, 900 } })
    {
        SCOPED_TRACE (juce::String (stream.bits) + "-bit FLAC");
        const auto audio = decodedSource (stream.clean(), ".flac", stream.frames);
        // False: a dropped middle frame is expected to render silence in its place, which a check
        // of the source's start would reject.
        renderEach (stream.variants(), ".flac", audio, false);
    }
}

// A format description that the framework's reader would read otherwise than the check, or at an
// offset outside the samples, is refused with its true reason; sizes are given unsigned.
TEST_F (RendererFormat, RefusesFormatDescriptionsWithTheirTrueReason)
{
    const auto frames = 1000;
    const auto samples = sampleBytes (2, frames, 16, Coding::integer, false);
    // The float format gets no extra field, so both bodies are 16 bytes.
    const auto format16 = wavFormat (1, 16, 2), formatFloat = wavFormat (3, 32, 2);
    const auto wav = [] (const std::string& chunks, const std::string& after = {})
    {
        const auto body = "WAVE" + chunks;
        return "RIFF" + littleEndian32 ((juce::uint32) body.size()) + body + after;
    };
    const auto wavChunk = [] (const char* id, const std::string& body) { return id + littleEndian32 ((juce::uint32) body.size()) + body; };
    const auto data = wavChunk ("data", samples);

    const auto aiffSamples = sampleBytes (2, frames, 16, Coding::integer, true);
    // The "SSND" size counts its 8-byte offset and block-size fields; the offset is written as the
    // unsigned bits of a signed value, so -40 is stored as its 32-bit two's complement.
    const auto aiff = [&] (const std::string& common, juce::int32 offset, const std::string& more = {})
    {
        const auto body = "AIFF" + ("COMM" + bigEndian32 ((juce::uint32) common.size()) + common) + more
                        + "SSND" + bigEndian32 ((juce::uint32) aiffSamples.size() + 8) + bigEndian32 ((juce::uint32) offset)
                        + bigEndian32 (0) + aiffSamples;
        return "FORM" + bigEndian32 ((juce::uint32) body.size()) + body;
    };
    // 18 bytes, the length declared as "COMM"'s size by the lambda above.
    const auto common16 = aiffCommon (2, frames, 16);

    const FlacStream flac { 2, 16, 44100, 1000 };
    // Each FLAC case changes exactly one thing against the stream: its header's sample size, frame
    // 1's channels or frame 2's rate.
    auto flac8BitHeader = flac.blocks();
    flac8BitHeader[0] = FlacStream::block (0, flac.streamInfo (0, 8), false);
    auto flacMonoFrame = flac.allFrames();
    flacMonoFrame[1] = flac.frame (1, 1);
    auto flac48kFrame = flac.allFrames();
    flac48kFrame[2] = flac.frame (2, 0, 0, 48000);

    const struct
    {
        const char* description;
        std::string bytes;
        const char* extension;
        juce::String expectedMessage;
    } cases[] {
        { "an empty \"fmt \" chunk after the samples, followed by a float format", wav (wavChunk ("fmt ", format16) + data + "fmt " + littleEndian32 (0) + formatFloat),
          ".wav", "its \"fmt \" chunk is 0 bytes long, too short for a format (a damaged file)" },
        { "an empty \"fmt \" chunk ending the RIFF chunk, a mono 8 kHz format after it",
          wav (wavChunk ("fmt ", format16) + data + "fmt " + littleEndian32 (0), littleEndian16 (1) + littleEndian16 (1) + littleEndian32 (8000)
                                                                              + littleEndian32 (16000) + littleEndian16 (2) + littleEndian16 (16)),
          ".wav", "its \"fmt \" chunk is 0 bytes long" },
        { "a 14-byte \"fmt \" chunk", wav (wavChunk ("fmt ", format16.substr (0, 14)) + data), ".wav", "its \"fmt \" chunk is 14 bytes long" },
        { "an extensible \"fmt \" chunk of 18 bytes", wav (wavChunk ("fmt ", wavFormat (0xfffe, 16, 2).substr (0, 18)) + data), ".wav",
          "its \"fmt \" chunk is 18 bytes long, too short for the format it names (40 bytes)" },
        { "a 16-bit format, the samples, then a float format", wav (wavChunk ("fmt ", format16) + data + wavChunk ("fmt ", formatFloat)),
          ".wav", "it has 2 \"fmt \" chunks; a WAV file has one (a damaged file)" },
        { "no \"fmt \" chunk", wav (data), ".wav", "it has no \"fmt \" chunk (a damaged file)" },
        { "two \"data\" chunks", wav (wavChunk ("fmt ", format16) + data + data), ".wav", "it has 2 \"data\" chunks" },
        { "a frame size other than the channels' samples", wav (wavChunk ("fmt ", format16.substr (0, 12) + littleEndian16 (8) + littleEndian16 (16)) + data),
          ".wav", "its \"fmt \" chunk gives 8 bytes per frame, but 2 channels of 16 bits take 4 (a damaged file)" },
        { "a 40000-bit WAV", wav (wavChunk ("fmt ", format16.substr (0, 14) + littleEndian16 (40000)) + data), ".wav",
          "its samples are 40000-bit integers" },
        { "a WAV of 65535 channels", wav (wavChunk ("fmt ", littleEndian16 (1) + littleEndian16 (65535) + format16.substr (4)) + data), ".wav",
          "65535 channels" },
        { "a WAV at 4294967295 Hz", wav (wavChunk ("fmt ", format16.substr (0, 4) + littleEndian32 (0xffffffff) + format16.substr (8)) + data), ".wav",
          "has a sample rate of 4294967295" },
        { "an empty unknown chunk before the format and samples", wav (wavChunk ("junk", {}) + wavChunk ("fmt ", format16) + data), ".wav",
          "its chunks end at an empty \"junk\" chunk, with no format or audio before it (a damaged file)" },
        { "an AIFF sample offset of -1000000", aiff (common16, -1000000), ".aiff",
          "its \"SSND\" chunk gives a negative offset (-1000000) for its samples (a damaged file)" },
        { "an AIFF sample offset of -40", aiff (common16, -40), ".aiff", "its \"SSND\" chunk gives a negative offset (-40) for its samples" },
        { "an AIFF sample offset past the samples' chunk", aiff (common16, (juce::int32) aiffSamples.size() + 2), ".aiff",
          "its \"SSND\" chunk gives an offset (4002) past its end (a damaged file)" },
        { "AIFF samples of 50000 bits", aiff (aiffCommon (2, frames, 50000), 0), ".aiff", "its samples are 50000-bit integers" },
        { "an AIFF of 65535 channels", aiff (aiffCommon (65535, frames, 16), 0), ".aiff", "has 65535 channels" },
        { "two \"COMM\" chunks", aiff (common16, 0, "COMM" + bigEndian32 (18) + aiffCommon (1, frames, 32)), ".aiff",
          "it has 2 \"COMM\" chunks; an AIFF file has one (a damaged file)" },
        { "a short \"COMM\" chunk", aiff (common16.substr (0, 8), 0), ".aiff", "its \"COMM\" chunk is 8 bytes long, too short for a format" },
        { "an AIFF-C version it does not know", aiff (common16, 0, "FVER" + bigEndian32 (4) + bigEndian32 (7)), ".aiff",
          "its \"FVER\" chunk gives an AIFF-C version it does not know (0x7)" },
        { "FLAC: 16-bit frames, a stream header of 8 bits", FlacStream::file (flac8BitHeader, flac.allFrames()), ".flac",
          "a frame of it has 16-bit samples where its stream header gives 8-bit (a damaged file)" },
        { "FLAC: a mono frame in a stereo stream", FlacStream::file (flac.blocks(), flacMonoFrame), ".flac",
          "a frame of it has 1 channel where its stream header gives 2 channels (a damaged file)" },
        { "FLAC: a 48 kHz frame in a 44.1 kHz stream", FlacStream::file (flac.blocks(), flac48kFrame), ".flac",
          "a frame of it has a sample rate of 48000 Hz where its stream header gives 44100 Hz (a damaged file)" },
    };

    // The output name is shared; none of these runs may leave it behind.
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile (juce::String ("in") + c.extension);
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = renderWithRoomFor1MiB ({ file.getFullPathName(), output.getFullPathName() });

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.expectedMessage)) << run.output;
        // A refusal is exactly one line of output.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        // Nothing is left in the folder, not even a partial output.
        EXPECT_EQ (listing (folder), before);
        file.deleteFile();
    }
}

// One format chunk anywhere describes the samples: after them in a WAV file, before the format
// chunk in an AIFF file (where chunks may come in any order), they render exactly.
TEST_F (RendererFormat, RendersTheSamplesOfAFormatChunkThatFollowsThem)
{
    const auto frames = 22050;
    const auto samples = sampleBytes (2, frames, 16, Coding::integer, true);
    const auto common = "COMM" + bigEndian32 (18) + aiffCommon (2, frames, 16);
    // The size counts the 8 bytes of offset and block size ahead of the 22050 * 4 sample bytes.
    const auto sound = "SSND" + bigEndian32 ((juce::uint32) samples.size() + 8) + bigEndian32 (0) + bigEndian32 (0) + samples;
    // The container's size counts the chunks and the 4 bytes of "AIFF".
    const auto aiff = [] (const std::string& chunks) { return "FORM" + bigEndian32 ((juce::uint32) chunks.size() + 4) + "AIFF" + chunks; };

    const struct
    {
        const char* name;
        std::string bytes, clean;
    } cases[] {
        { "data-first.wav", WavParts (bytesOf (input)).dataFirst(), bytesOf (input) },
        { "ssnd-first.aiff", aiff (sound + common), aiff (common + sound) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto output = folder.getChildFile ("out.wav");
        // The expected audio comes from the clean order, decoded by the framework's reader; the
        // reordered file then takes its place under the same name.
        writeBytes (file, c.clean);
        const auto expected = decoded (file);
        ASSERT_EQ (expected.getNumSamples(), frames);
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = render ({ "--set", "poweR power=off", file.getFullPathName(), output.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        // No line may contain "warning", not only the renderer's own prefixed ones.
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
        EXPECT_EQ (brokenPromise (run, output, before, expected), "");
        output.deleteFile();
        file.deleteFile();
    }
}

// A FLAC file as its encoder writes it, with an ID3v1 tag after its last frame, renders all of
// its samples without a word; damage before the tag is still damage.
TEST_F (RendererFormat, AnId3v1TagAfterAFlacFileIsNotDamage)
{
    // A stream as the framework's FLAC writer makes it, 44100 samples long, in contrast to the
    // hand-made frames of FlacStream.
    const auto flac = encoded (juce::FlacAudioFormat(), 44100);
    ASSERT_FALSE (flac.empty());
    const auto clean = folder.getChildFile ("clean.flac");
    writeBytes (clean, flac);
    const auto expected = decoded (clean);
    ASSERT_EQ (expected.getNumSamples(), 44100);

    const struct
    {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] {
        { "tagged.flac", flac + id3v1(), false },
        { "damaged-tagged.flac", damagedInTheMiddle (flac, 100) + id3v1(), true },
        { "cut-tagged.flac", flac.substr (0, flac.size() - 200) + id3v1(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        writeBytes (file, c.bytes);
        const auto output = folder.getChildFile ("out.wav");
        const auto before = listing (folder);

        const auto run = render ({ "--set", "poweR power=off", file.getFullPathName(), output.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        // A warning naming the file must appear for exactly the damaged cases, never for the clean
        // tagged one.
        EXPECT_EQ (run.output.contains ("tarrock-render: warning: " + juce::String (c.name)), c.damaged) << run.output;
        EXPECT_EQ (brokenPromise (run, output, before, expected), "");
        output.deleteFile();
        file.deleteFile();
    }
}
} // namespace
