/*
 * Checks the pictures and font embedded through BinaryData. Each picture row in the table drives
 * the parameterised tests: its PNG header bytes are read by hand, JUCE decodes it, its frame
 * arithmetic is checked, and the top and bottom frames of each strip are compared pixel by pixel.
 * The font is loaded as a typeface and must lay out visible glyphs. Finally the artwork generator
 * runs as a child process, and its output must equal both the embedded bytes and the committed
 * source files.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "support/ChildProcess.h"

#include <cstdint>

namespace
{

// One table row: the embedded bytes and size of a picture, plus the pixel size and frame layout
// the tests hold it to. The frames must tile the height exactly: knobStrip100 has 129 frames of
// 100 rows, which makes 12900.
struct Picture
{
    const char* file;
    const char* data;
    int size;
    int width;
    int height;
    int frames;     // equal frames (or button states) stacked vertically
    int frameHeight;
};

// Shared by the parameterised tests and by the generator test, which walks the same rows to
// compare files by name.
const Picture pictures[] {
    { "background.png",           BinaryData::background_png,           BinaryData::background_pngSize,           1100, 790,   1,   790 },
    { "knobStrip100.png",         BinaryData::knobStrip100_png,         BinaryData::knobStrip100_pngSize,         100,  12900, 129, 100 },
    { "knobStrip167.png",         BinaryData::knobStrip167_png,         BinaryData::knobStrip167_pngSize,         167,  21543, 129, 167 },
    { "selector5Strip.png",       BinaryData::selector5Strip_png,       BinaryData::selector5Strip_pngSize,       100,  500,   5,   100 },
    { "selector6Strip.png",       BinaryData::selector6Strip_png,       BinaryData::selector6Strip_pngSize,       167,  1002,  6,   167 },
    { "meterStrip250.png",        BinaryData::meterStrip250_png,        BinaryData::meterStrip250_pngSize,        250,  16254, 129, 126 },
    { "meterStripA.png",          BinaryData::meterStripA_png,          BinaryData::meterStripA_pngSize,          55,   14190, 129, 110 },
    { "meterStripB.png",          BinaryData::meterStripB_png,          BinaryData::meterStripB_pngSize,          55,   14190, 129, 110 },
    { "savePresetButton.png",     BinaryData::savePresetButton_png,     BinaryData::savePresetButton_pngSize,     28,   56,    2,   28 },
    { "deletePresetButton.png",   BinaryData::deletePresetButton_png,   BinaryData::deletePresetButton_pngSize,   28,   56,    2,   28 },
    { "previousPresetButton.png", BinaryData::previousPresetButton_png, BinaryData::previousPresetButton_pngSize, 28,   56,    2,   28 },
    { "nextPresetButton.png",     BinaryData::nextPresetButton_png,     BinaryData::nextPresetButton_pngSize,     28,   56,    2,   28 },
    { "toggle96.png",             BinaryData::toggle96_png,             BinaryData::toggle96_pngSize,             96,   196,   2,   98 },
    { "toggle49.png",             BinaryData::toggle49_png,             BinaryData::toggle49_pngSize,             49,   104,   2,   52 },
    { "radioButton100.png",       BinaryData::radioButton100_png,       BinaryData::radioButton100_pngSize,       100,  156,   2,   78 },
};

// Reads four bytes most-significant first, the byte order of PNG header fields. Casting through
// unsigned char keeps bytes above 0x7f from sign-extending into the higher bits.
std::uint32_t bigEndian32 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | std::uint32_t (b[3]);
}

// An unreadable or missing file gives an empty block, so a comparison with it fails instead of
// throwing.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

class ArtworkFiles : public testing::TestWithParam<Picture> {};

// Every picture is an 8-bit RGBA PNG of the exact size the editor lays out, and its frames or
// states divide its height evenly.
TEST_P (ArtworkFiles, DecodesAsEightBitRgbaWithItsExactSizeAndFrames)
{
    const auto& p = GetParam();
    // The signature (8 bytes) plus the IHDR chunk's length, type, 13-byte body and CRC (25 bytes)
    // make 33, which covers every fixed-offset read below.
    ASSERT_GT (p.size, 33);

    // Signature and IHDR: width, height, bit depth 8, colour type 6 (RGB with alpha).
    EXPECT_EQ (juce::MemoryBlock (p.data, 8), juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8));
    // Bytes 8 to 11 hold the first chunk's length and bytes 12 to 15 its type, so IHDR must come
    // first. Width follows at offset 16, height at 20, bit depth at 24 and colour type at 25.
    EXPECT_EQ (juce::String (p.data + 12, 4), "IHDR");
    EXPECT_EQ ((int) bigEndian32 (p.data + 16), p.width);
    EXPECT_EQ ((int) bigEndian32 (p.data + 20), p.height);
    EXPECT_EQ ((int) (unsigned char) p.data[24], 8);
    EXPECT_EQ ((int) (unsigned char) p.data[25], 6);

    const auto image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), p.width);
    EXPECT_EQ (image.getHeight(), p.height);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    // For example toggle96 gives 196 % 2 == 0 and 196 / 2 == 98.
    EXPECT_EQ (p.height % p.frames, 0);
    EXPECT_EQ (p.height / p.frames, p.frameHeight);
}

// Each instance is named after its file's stem, such as knobStrip100, because a dot is not allowed
// in a gtest name.
INSTANTIATE_TEST_SUITE_P (Editor, ArtworkFiles, testing::ValuesIn (pictures),
                          [] (const testing::TestParamInfo<Picture>& param) { return juce::String (param.param.file)
                                                             .upToFirstOccurrenceOf (".", false, false).toStdString(); });

// The film strips are not blank: the first and last frames of every strip differ (the knob
// turns, the needle swings, the bars light), and both states of every button differ.
TEST_P (ArtworkFiles, FirstAndLastFramesDiffer)
{
    const auto& p = GetParam();

    // A single-frame picture such as the background has no second frame to compare.
    if (p.frames < 2)
        GTEST_SKIP();

    const auto image = juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int differing = 0;

    // Each pixel of the top frame is compared with the same spot in the last frame, (frames - 1) *
    // frameHeight rows lower. For meterStrip250 that offset is 128 * 126 = 16128, so the last
    // frame ends at row 16254.
    for (int y = 0; y < p.frameHeight; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pixels.getPixelColour (x, y) != pixels.getPixelColour (x, y + (p.frames - 1) * p.frameHeight))
                ++differing;

    // Requiring more than 20 differing pixels keeps a stray pixel or two from passing as a real
    // change.
    EXPECT_GT (differing, 20);
}

TEST (PresetFont, IsATrueTypeFileThatLoadsAsATypeface)
{
    // 12 bytes is the TrueType offset table that precedes the table directory, so the four-byte
    // version read stays in range.
    ASSERT_GT (BinaryData::presetFont_ttfSize, 12);
    EXPECT_EQ (bigEndian32 (BinaryData::presetFont_ttf), 0x00010000u);  // TrueType outlines

    const auto face = juce::Typeface::createSystemTypefaceFor (BinaryData::presetFont_ttf,
                                                               (size_t) BinaryData::presetFont_ttfSize);
    ASSERT_NE (face, nullptr);

    juce::Font font (face);
    // A Font built from a typeface takes JUCE's default height of 14, and the width checks below
    // are made at that size.
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_GT (font.getStringWidthFloat ("Default"), 20.0f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Tarrock", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_FALSE (outline.isEmpty());
    // An empty or narrow outline would mean the font loaded but drew no glyphs for these
    // characters.
    EXPECT_GT (outline.getBounds().getWidth(), 30.0f);
}

// The generator renders the same bytes as the committed pictures and contact sheet.
TEST (ArtworkGenerator, ReproducesTheCommittedFilesByteForByte)
{
    // HOME is a fresh temporary folder that the test main removes.
    const auto out = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("artgen-output");
    ASSERT_TRUE (out.createDirectory());

    // Ended on every path: a timeout or a failed assertion leaves no generator running.
    const auto generator = runChildProcess ({ TARROCK_ARTGEN_PATH,
                                              out.getChildFile ("resources").getFullPathName(),
                                              out.getChildFile ("docs").getFullPathName() },
                                            childProcessTimeLimitMs);
    ASSERT_TRUE (generator.succeeded()) << generator.describe();

    const juce::File source (TARROCK_SOURCE_DIR);

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.file);
        const auto generated = fileBytes (out.getChildFile ("resources").getChildFile (p.file));
        // Matching both the embedded copy and the committed file shows that the build embedded the
        // committed picture and that the generator still produces it.
        EXPECT_EQ (generated, juce::MemoryBlock (p.data, (size_t) p.size));
        EXPECT_EQ (generated, fileBytes (source.getChildFile ("resources").getChildFile (p.file)));
    }

    // The contact sheet is not embedded, so it is compared only with its committed copy.
    EXPECT_EQ (fileBytes (out.getChildFile ("docs/editor-contact-sheet.png")),
               fileBytes (source.getChildFile ("docs/editor-contact-sheet.png")));
}

} // namespace
