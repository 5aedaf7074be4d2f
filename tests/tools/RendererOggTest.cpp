#include "RendererTestSupport.h"

#include <regex>

// What the renderer reads from Ogg Vorbis files: every link of a chain, exactly the samples
// libvorbisfile gives for each link on its own, and a word for every page that is damaged.
namespace
{
/** The buffer as an Ogg Vorbis file of one stream, written by the framework's own writer at the
    given quality (0 to 10). */
std::string oggOf (const juce::AudioBuffer<float>& buffer, double sampleRate = 44100.0, int quality = 0)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 16, {}, quality));

        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The test signal with noise: it takes many more bytes, and so pages, than the signal alone. */
juce::AudioBuffer<float> noisy (int numSamples)
{
    auto buffer = testSignal (2, numSamples, 44100.0);
    juce::Random random (numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.addSample (channel, i, 0.2f * (random.nextFloat() - 0.5f));

    return buffer;
}

juce::AudioBuffer<float> silence (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    return buffer;
}

struct Page
{
    size_t start, size;
};

/** Where the pages of an intact Ogg file lie. */
std::vector<Page> pagesOf (const std::string& ogg)
{
    std::vector<Page> pages;

    for (size_t at = 0; at + 27 <= ogg.size();)
    {
        const auto numSegments = (size_t) (juce::uint8) ogg[at + 26];
        auto size = 27 + numSegments;

        for (size_t i = 0; i < numSegments; ++i)
            size += (juce::uint8) ogg[at + 27 + i];

        pages.push_back ({ at, size });
        at += size;
    }

    return pages;
}

juce::int64 granuleOf (const std::string& ogg, const Page& page)
{
    juce::int64 granule = 0;

    for (int i = 7; i >= 0; --i)
        granule = (granule << 8) | (juce::uint8) ogg[page.start + 6 + (size_t) i];

    return granule;
}

/** The pages that hold audio: the ones after the headers, whose granule positions are not 0. */
int audioPagesOf (const std::string& ogg)
{
    const auto pages = pagesOf (ogg);
    return (int) std::count_if (pages.begin(), pages.end(), [&] (const Page& p) { return granuleOf (ogg, p) > 0; });
}

/** The page with its checksum made anew. */
std::string withChecksum (const std::string& ogg, const Page& page)
{
    return withOggChecksum (ogg, page.start, page.start + page.size);
}

/** The samples one after another. */
juce::AudioBuffer<float> joined (const std::vector<juce::AudioBuffer<float>>& parts)
{
    auto total = 0;

    for (const auto& part : parts)
        total += part.getNumSamples();

    juce::AudioBuffer<float> all (parts.front().getNumChannels(), total);
    auto at = 0;

    for (const auto& part : parts)
    {
        for (int channel = 0; channel < all.getNumChannels(); ++channel)
            all.copyFrom (channel, at, part, channel, 0, part.getNumSamples());

        at += part.getNumSamples();
    }

    return all;
}

/** What libvorbisfile (the framework's Ogg reader) decodes from the file's bytes. */
juce::AudioBuffer<float> libvorbisfileDecodes (const juce::File& folder, const std::string& ogg)
{
    const auto file = folder.getNonexistentChildFile ("reference", ".ogg", false);
    writeBytes (file, ogg);
    auto buffer = decoded (file);
    file.deleteFile();
    return buffer;
}

/** A page of a stream of another kind than Vorbis, with its checksum. */
std::string otherStreamPage (juce::uint32 serial, long number, int flags, const std::string& packet)
{
    const auto header = std::string ("OggS") + '\0' + (char) flags + littleEndian64 (0) + littleEndian32 (serial)
                      + littleEndian32 ((juce::uint32) number) + littleEndian32 (0) + (char) 1 + (char) packet.size();
    const auto page = header + packet;
    return withChecksum (page, { 0, page.size() });
}

/** Renders the input with the plug-in off: the output is the input. */
Run renderUnprocessed (const juce::File& input, const juce::File& output)
{
    return render ({ "--set", "poweR power=off", input.getFullPathName(), output.getFullPathName() });
}

std::string renderedCount (const juce::String& output, const char* before)
{
    std::smatch match;
    const auto text = output.toStdString();
    return std::regex_search (text, match, std::regex (std::string (before))) ? match[1].str() : std::string();
}

// What a render says about the audio it delivered and the audio that is missing: the count it
// renders is the output's, and what it says is missing never makes the file hold fewer samples
// than it does (exactly its samples, where it knows how many are missing).
juce::String untrueCounts (const Run& run, int rendered, int held)
{
    if (! run.output.contains ("tarrock-render: warning: "))
        return {};

    if (const auto delivered = renderedCount (run.output, "rendering the ([0-9]+) samples it delivered"); ! delivered.empty()
        && std::stoll (delivered) != rendered)
        return "says it renders " + juce::String (delivered) + " samples, but renders " + juce::String (rendered) + ": " + run.output;

    const auto atLeast = run.output.contains ("at least ");

    if (const auto missing = renderedCount (run.output, "([0-9]+) samples? \\([0-9.]+ s\\) of its audio (are|is) missing"); ! missing.empty())
    {
        const auto total = rendered + std::stoll (missing);

        if (atLeast ? total > held : total != held)
            return "says " + juce::String (missing) + " samples are missing with " + juce::String (rendered) + " rendered, but the file held "
                 + juce::String (held) + ": " + run.output;
    }

    if (run.output.contains ("none of its audio is missing") && rendered != held)
        return "says no audio is missing, but renders " + juce::String (rendered) + " of " + juce::String (held) + ": " + run.output;

    return {};
}

// A clean file of one stream renders exactly what libvorbisfile decodes from it.
TEST_F (Renderer, DecodesACleanOggFileAsLibvorbisfileDoes)
{
    const struct
    {
        int channels, numSamples;
        double sampleRate;
    } cases[] {
        { 2, 1, 44100.0 }, { 1, 300, 44100.0 }, { 2, 882, 44100.0 }, { 2, 4097, 48000.0 },
        { 1, 30000, 8000.0 }, { 2, 100000, 96000.0 }, { 2, 66150, 22050.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.numSamples) + " samples at " + juce::String (c.sampleRate));
        const auto file = folder.getChildFile ("clean.ogg");
        writeBytes (file, oggOf (testSignal (c.channels, c.numSamples, c.sampleRate), c.sampleRate));
        const auto expected = decoded (file);
        ASSERT_EQ (expected.getNumSamples(), c.numSamples);

        const auto run = renderUnprocessed (file, folder.getChildFile ("out.wav"));

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
        EXPECT_EQ (brokenPromise (run, folder.getChildFile ("out.wav"), {}, expected), juce::String());
    }
}

// A chain renders every link whole, each as libvorbisfile decodes it as a file of its own: links
// of one page (a silent intro, short tones), very short and empty links, and long ones.
TEST_F (Renderer, RendersEveryLinkOfAChainedOggFile)
{
    const auto tone = [] (int numSamples) { return testSignal (2, numSamples, 44100.0); };
    const auto empty = silence (2, 0);

    const struct
    {
        const char* description;
        std::vector<juce::AudioBuffer<float>> links;
        int onePageLinks;   // how many of the links hold one page of audio
    } cases[] {
        { "a silent intro of one page, then a tone", { silence (2, 220500), noisy (44100) }, 1 },
        { "three short tones of one page each", { tone (13000), tone (13000), tone (13000) }, 3 },
        { "882 samples, then two seconds", { tone (882), noisy (88200) }, 1 },
        { "a tone of one page, then an empty link", { tone (13000), empty }, 1 },
        { "an empty link, then a tone", { empty, noisy (44100) }, 0 },
        { "two links of several pages", { noisy (88200), noisy (66150) }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        std::string chain;
        std::vector<juce::AudioBuffer<float>> expected;
        auto onePageLinks = 0;

        for (const auto& link : c.links)
        {
            const auto ogg = oggOf (link);
            ASSERT_FALSE (ogg.empty());
            onePageLinks += audioPagesOf (ogg) == 1 ? 1 : 0;
            chain += ogg;
            expected.push_back (libvorbisfileDecodes (folder, ogg));
            ASSERT_EQ (expected.back().getNumSamples(), link.getNumSamples());
        }

        ASSERT_EQ (onePageLinks, c.onePageLinks);
        const auto file = folder.getChildFile ("chain.ogg");
        writeBytes (file, chain);
        const auto before = listing (folder);

        const auto run = renderUnprocessed (file, folder.getChildFile ("out.wav"));

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
        EXPECT_EQ (brokenPromise (run, folder.getChildFile ("out.wav"), before, joined (expected)), juce::String());
        folder.getChildFile ("out.wav").deleteFile();
    }
}

// Streams that would be rendered only in part, and a file none of whose audio decodes, are refused
// with the reason in one line; a stream of another kind beside the Vorbis stream (metadata, say)
// is no audio, and the Vorbis stream renders whole.
TEST_F (Renderer, RendersAnOggFileWholeOrRefusesIt)
{
    const auto first = oggOf (testSignal (2, 30000, 44100.0));
    const auto second = oggOf (testSignal (2, 20000, 44100.0));
    const auto firstPages = pagesOf (first), secondPages = pagesOf (second);

    // Both streams' first pages, then their other pages in turn, as Ogg multiplexes streams.
    auto multiplexed = first.substr (0, firstPages[0].size) + second.substr (0, secondPages[0].size);

    for (size_t i = 1; i < std::max (firstPages.size(), secondPages.size()); ++i)
        for (const auto* ogg : { &first, &second })
            if (const auto& pages = ogg == &first ? firstPages : secondPages; i < pages.size())
                multiplexed += ogg->substr (pages[i].start, pages[i].size);

    const auto opusLink = otherStreamPage (77, 0, 0x02, "OpusHead\x01\x02") + otherStreamPage (77, 1, 0x04, "OpusTags");
    const auto metadataFirst = otherStreamPage (99, 0, 0x02, std::string ("fishead\0", 8));
    const auto metadataLast = otherStreamPage (99, 1, 0x04, std::string ("fisbone\0", 8));
    const auto withMetadata = metadataFirst + first.substr (0, firstPages[1].start) + metadataLast + first.substr (firstPages[1].start);

    auto onePageDamaged = oggOf (testSignal (2, 6000, 44100.0));
    ASSERT_EQ (audioPagesOf (onePageDamaged), 1);
    onePageDamaged.back() ^= 0x01;

    const struct
    {
        const char* description;
        std::string bytes;
        juce::String refusal;   // empty: renders the first stream whole
    } cases[] {
        { "its one page of audio damaged", onePageDamaged,
          "no audio in it can be decoded (a damaged file: 1 page fails its checksum, 1 stream ends without its last page)" },
        { "two Vorbis streams multiplexed", multiplexed,
          "it holds Vorbis streams that play at the same time (multiplexed); only one Vorbis stream at a time can be rendered" },
        { "a Vorbis link, then a link of another codec", first + opusLink,
          "it holds a stream that is not Vorbis (it begins \"OpusHead\"); only Ogg Vorbis can be rendered" },
        { "another codec only", opusLink, "it holds a stream that is not Vorbis (it begins \"OpusHead\")" },
        { "a Vorbis stream with a metadata stream beside it", withMetadata, {} },
    };

    const auto expected = libvorbisfileDecodes (folder, first);
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile ("in.ogg");
        writeBytes (file, c.bytes);
        const auto before = listing (folder);

        const auto run = renderUnprocessed (file, output);

        if (c.refusal.isEmpty())
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_FALSE (run.output.contains ("warning")) << run.output;
            EXPECT_EQ (brokenPromise (run, output, before, expected), juce::String());
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << run.output;
            EXPECT_TRUE (run.output.startsWith ("tarrock-render: error: cannot read " + file.getFullPathName() + ": " + c.refusal)) << run.output;
            EXPECT_EQ (brokenPromise (run, output, before, expected), juce::String());
        }

        output.deleteFile();
    }
}

// Damage says what it is and how much audio it costs.
TEST_F (Renderer, SaysWhatIsDamagedInAnOggFileAndHowMuchAudioIsMissing)
{
    const auto source = oggOf (noisy (44100), 44100.0, 5);
    const auto pages = pagesOf (source);
    ASSERT_GE (pages.size(), 6u);
    const auto& firstAudio = pages[2];
    const auto& middle = pages[pages.size() / 2 + 1];
    const auto& last = pages.back();

    auto firstAudioFlipped = source;
    firstAudioFlipped[firstAudio.start + 60] = (char) (firstAudioFlipped[firstAudio.start + 60] ^ 0x01);

    const struct
    {
        const char* description;
        std::string bytes;
        const char* says;
        const char* missing;
    } cases[] {
        { "a byte of the first audio page flipped", firstAudioFlipped, "(1 page fails its checksum, 1 page is missing)", " are missing" },
        { "a page in the middle dropped", source.substr (0, middle.start) + source.substr (middle.start + middle.size),
          "(1 page is missing)", " are missing" },
        { "cut inside its last page", source.substr (0, last.start + last.size / 2),
          "(the file ends inside a page, 1 stream ends without its last page)", "how much of its audio is missing is not known" },
        { "bytes between two pages", source.substr (0, middle.start) + "some bytes" + source.substr (middle.start),
          "(10 bytes are no Ogg page)", "none of its audio is missing" },
    };

    const auto expected = libvorbisfileDecodes (folder, source);
    const auto output = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile ("damaged.ogg");
        writeBytes (file, c.bytes);

        const auto run = renderUnprocessed (file, output);

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("tarrock-render: warning: damaged.ogg is damaged: its decoder met ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_TRUE (run.output.trim().endsWith (c.missing) || run.output.contains (juce::String (c.missing) + "\n")) << run.output;
        EXPECT_EQ (untrueCounts (run, readWav (output).getNumSamples(), expected.getNumSamples()), juce::String());
    }

    // A tag after the last page is no audio, and no damage.
    const auto file = folder.getChildFile ("tagged.ogg");
    writeBytes (file, source + "TAG" + std::string (125, ' '));
    const auto run = renderUnprocessed (file, output);
    EXPECT_FALSE (run.output.contains ("warning")) << run.output;
    EXPECT_EQ (brokenPromise (run, output, {}, expected), juce::String());
}

// Every page of a short file, and of a chain whose first link is one page of audio, damaged in
// turn: each variant is refused, or warned about, or renders exactly the source's audio, and a
// warning's counts are true.
TEST_F (Renderer, KeepsItsPromiseForEveryDamagedOggPage)
{
    const auto shortFile = oggOf (noisy (20000), 44100.0, 5);
    const auto onePageLink = oggOf (testSignal (2, 6000, 44100.0));
    const auto secondLink = oggOf (noisy (13000), 44100.0, 5);
    ASSERT_EQ (audioPagesOf (onePageLink), 1);
    ASSERT_GE (audioPagesOf (shortFile), 3);
    ASSERT_GE (audioPagesOf (secondLink), 2);

    const struct
    {
        const char* name;
        std::string ogg;
        juce::AudioBuffer<float> expected;
    } sources[] {
        { "a short file", shortFile, libvorbisfileDecodes (folder, shortFile) },
        { "a chain whose first link is one page", onePageLink + secondLink,
          joined ({ libvorbisfileDecodes (folder, onePageLink), libvorbisfileDecodes (folder, secondLink) }) },
    };

    const struct
    {
        const char* name;
        std::function<std::string (const std::string&, const Page&)> damage;
    } kinds[] {
        { "a body byte flipped", [] (std::string ogg, const Page& p) { ogg[p.start + p.size - 1] ^= 0x10; return ogg; } },
        { "the checksum", [] (std::string ogg, const Page& p) { ogg[p.start + 22] ^= 0x01; return ogg; } },
        { "the capture pattern", [] (std::string ogg, const Page& p) { ogg[p.start] = 'P'; return ogg; } },
        { "the page dropped", [] (const std::string& ogg, const Page& p) { return ogg.substr (0, p.start) + ogg.substr (p.start + p.size); } },
        { "the serial number, with a good checksum", [] (std::string ogg, const Page& p)
          { ogg[p.start + 14] ^= 0x55; return withChecksum (ogg, p); } },
    };

    const auto output = folder.getChildFile ("out.wav");
    const auto file = folder.getChildFile ("damaged.ogg");

    for (const auto& source : sources)
    {
        const auto pages = pagesOf (source.ogg);

        for (size_t i = 0; i < pages.size(); ++i)
        {
            for (const auto& kind : kinds)
            {
                SCOPED_TRACE (juce::String (source.name) + ", page " + juce::String ((int) i) + " of " + juce::String ((int) pages.size())
                              + ": " + kind.name);
                writeBytes (file, kind.damage (source.ogg, pages[i]));
                output.deleteFile();
                const auto before = listing (folder);

                const auto run = renderUnprocessed (file, output);

                EXPECT_EQ (brokenPromise (run, output, before, source.expected), juce::String());

                if (run.exitCode == 0)
                {
                    EXPECT_TRUE (run.output.contains ("warning: damaged.ogg is damaged: ")) << run.output;
                    EXPECT_EQ (untrueCounts (run, readWav (output).getNumSamples(), source.expected.getNumSamples()), juce::String());
                }
            }
        }
    }
}

} // namespace
