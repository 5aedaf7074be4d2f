#include "EditorTestSupport.h"

#include "editor/EditorLayout.h"

#include <BinaryData.h>

#include <cstdlib>
#include <limits>
#include <vector>

using namespace editortest;

using EditorWindow = EditorTest;

TEST_F (EditorWindow, CreateEditorReturnsTheFilmStripWindow)
{
    auto editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NE (editor->resizableCorner, nullptr);   // the corner resizer of setResizable (true, true)
}

TEST_F (EditorWindow, FirstOpeningWithoutSettingsIsThreeQuartersAndStoresIt)
{
    ASSERT_FALSE (settingsFile().exists());

    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 825);
        EXPECT_EQ (editor->getHeight(), 592);
    }

    EXPECT_EQ (storedSizeRatio(), 0.75);
}

TEST_F (EditorWindow, StoredRatioSetsTheOpeningSize)
{
    struct Case { double ratio; int width, height; };

    for (const auto& c : { Case { 1.0, 1100, 790 }, Case { 0.5, 550, 395 }, Case { 1.5, 1650, 1185 },
                           Case { 0.75, 825, 592 } })
    {
        SCOPED_TRACE (c.ratio);
        storeSizeRatio (c.ratio);
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }
}

// A damaged settings file may hold any value: the window still opens within its limits, so it
// is seen and stores a usable ratio again.
TEST_F (EditorWindow, AStoredRatioBeyondTheLimitsOpensWithinThem)
{
    struct Case { juce::var stored; int width, height; };

    for (const auto& c : { Case { 0.0, 550, 395 }, Case { -2.0, 550, 395 }, Case { 0.3, 550, 395 },
                           Case { 1.7, 1650, 1185 }, Case { 1.0e300, 1650, 1185 },
                           Case { std::numeric_limits<double>::quiet_NaN(), 825, 592 },
                           Case { "wide", 825, 592 } })
    {
        SCOPED_TRACE (c.stored.toString());

        {
            juce::PropertiesFile file (EditorSettings::options());
            file.setValue ("sizeRatio", c.stored);
            ASSERT_TRUE (file.save());
        }

        {
            auto editor = openEditor();
            EXPECT_EQ (editor->getWidth(), c.width);
            EXPECT_EQ (editor->getHeight(), c.height);
        }

        EXPECT_EQ (storedSizeRatio(), (double) ((float) c.width / 1100.0f));
    }
}

TEST_F (EditorWindow, ResizingKeepsTheAspectRatioAndTheLimits)
{
    auto editor = openEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1100.0 / 790.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 550);
    EXPECT_EQ (constrainer->getMinimumHeight(), 395);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1650);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1185);

    struct Case { int width, height; };

    // Requests as a host or the corner makes them: too big, too small, off the ratio.
    for (const auto& c : { Case { 3000, 3000 }, Case { 100, 50 }, Case { 1000, 400 }, Case { 700, 900 },
                           Case { 1100, 790 }, Case { 1650, 1185 }, Case { 550, 395 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setBoundsConstrained ({ 0, 0, c.width, c.height });

        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, 550);
        EXPECT_LE (w, 1650);
        EXPECT_GE (h, 395);
        EXPECT_LE (h, 1185);
        EXPECT_NEAR ((double) w / (double) h, 1100.0 / 790.0, 0.005);
    }
}

namespace
{
/** The scale the window stores for a width, and the height that follows from it. */
double storedScaleOf (int width) { return (double) ((float) width / 1100.0f); }
int heightOf (int width) { return (int) (790.0 * storedScaleOf (width)); }

/** The stored scale, as the settings file's text gives it back: the window's scale in single
    precision (the text may drop the double's last digits). */
float storedScale() { return (float) storedSizeRatio(); }
float scaleOf (int width) { return (float) width / 1100.0f; }
}

// The stored scale is the width in single precision, which lies a fraction of a pixel below the
// exact ratio for about half of all widths: the window must still reopen at the width it was
// left at, open after open, not creep down a pixel each time.
TEST_F (EditorWindow, ReopensAtTheWidthItWasLeftAtEveryTime)
{
    for (const auto width : { 550, 551, 560, 700, 770, 825, 899, 900, 1000, 1099, 1100, 1237, 1300, 1649, 1650 })
    {
        SCOPED_TRACE (width);
        const auto height = heightOf (width);

        {
            auto editor = openEditor();
            editor->setSize (width, height);
        }

        // The settings file keeps its form: the width's scale in single precision.
        EXPECT_EQ (storedScale(), scaleOf (width));

        for (int opening = 0; opening < 10; ++opening)
        {
            auto editor = openEditor();
            ASSERT_EQ (editor->getWidth(), width) << "opening " << opening;
            ASSERT_EQ (editor->getHeight(), height) << "opening " << opening;
        }

        EXPECT_EQ (storedScale(), scaleOf (width));
    }

    // The same from a value typed into the settings file: the first opening stores the size it
    // opened at, and every later one opens at it again, the height included.
    for (const auto* typed : { "0.7", " 0.7", "0.701", "0.75", "1.2345", "abc", "", "0.7x" })
    {
        SCOPED_TRACE (juce::String ("\"") + typed + "\"");
        storeSizeRatio (typed);

        const auto first = openEditor()->getBounds();

        for (int opening = 0; opening < 10; ++opening)
            ASSERT_EQ (openEditor()->getBounds().toString(), first.toString()) << "opening " << opening;

        EXPECT_EQ (storedScale(), scaleOf (first.getWidth()));
    }
}

namespace
{
/** A value of "sizeRatio" as a hand-edited or damaged file may hold it, and the width the window
    opens at: 1100 x the number it holds, rounded, within 550 to 1650; 825 where it holds none. */
struct StoredText
{
    juce::String text;
    int width;
};

int widthFor (const juce::String& number)
{
    return juce::jlimit (550, 1650, juce::roundToInt (1100.0 * std::strtod (number.toRawUTF8(), nullptr)));
}

std::vector<StoredText> storedTexts()
{
    std::vector<StoredText> table;

    // Every scale of three decimals a user might type, as "0.7" and as "0.700".
    for (int thousandths = 500; thousandths <= 1500; ++thousandths)
    {
        const auto shortest = juce::String (thousandths / 1000.0);
        const auto padded = juce::String (thousandths / 1000.0, 3);
        table.push_back ({ shortest, widthFor (shortest) });

        if (padded != shortest)
            table.push_back ({ padded, widthFor (padded) });
    }

    // Other ways to write a number, and numbers beyond the limits.
    for (const auto* number : { " 0.7", "0.7 ", "  0.7  ", "+0.7", ".7", "7e-1", "0.70000000001", "1", "1.5", "0.5",
                                "0.3", "0", "-1", "2", "1e300", "0.8181818127632141" })
        table.push_back ({ number, widthFor (number) });

    // Text that holds no number: as a missing value.
    for (const auto* text : { "abc", "", " ", "0.7x", "x0.7", "0,7", "0.7 0.8", "--0.7", "0x1p-1", "nan", "inf", "-inf" })
        table.push_back ({ text, 825 });

    return table;
}
}

// Whatever the settings file holds, the window opens at a size of the panel's shape within the
// limits, stores it, and opens at that same size again.
TEST_F (EditorWindow, EveryStoredValueOpensAtASizeItKeeps)
{
    for (const auto& [text, width] : storedTexts())
    {
        SCOPED_TRACE ("\"" + text + "\"");
        storeSizeRatio (text);

        for (int opening = 0; opening < 2; ++opening)
        {
            auto editor = openEditor();
            ASSERT_EQ (editor->getWidth(), width) << "opening " << opening;
            ASSERT_EQ (editor->getHeight(), heightOf (width)) << "opening " << opening;
        }

        ASSERT_EQ (storedScale(), scaleOf (width));
    }
}

// Every width the window can have, as the settings file stores it: the window opens at that
// width and stores the same scale again.
TEST_F (EditorWindow, EveryStoredWidthReopensAsItWas)
{
    for (int width = 550; width <= 1650; ++width)
    {
        storeSizeRatio (storedScaleOf (width));

        {
            auto editor = openEditor();
            ASSERT_EQ (editor->getWidth(), width);
            ASSERT_EQ (editor->getHeight(), heightOf (width));
        }

        ASSERT_EQ (storedScale(), scaleOf (width)) << width;
    }
}

namespace
{
/** A window size and the panel's scale in it. */
struct ScaleCase
{
    juce::Point<int> size;
    float scale;
};

// Where the window keeps the panel's aspect ratio (the height truncated or rounded, as the
// constructor and the constrainer make it) the width sets the scale, exactly as ever; a window of
// another shape shows the panel at the largest scale that fits, within 0.5 to 1.5.
const ScaleCase scaleCases[] {
    { { 1100, 790 }, 1.0f }, { { 825, 592 }, 0.75f }, { { 1650, 1185 }, 1.5f }, { { 550, 395 }, 0.5f },
    { { 1000, 718 }, 1000.0f / 1100.0f }, { { 900, 646 }, 900.0f / 1100.0f },
    { { 1100, 900 }, 1.0f },                    // taller: the width still decides
    { { 1000, 878 }, 1000.0f / 1100.0f },
    { { 1300, 925 }, 925.0f / 790.0f },         // wider: the height decides
    { { 1100, 789 }, 789.0f / 790.0f },         // a whole pixel short of the panel's height
    { { 1900, 1380 }, 1.5f }, { { 3000, 1000 }, 1000.0f / 790.0f },
    { { 400, 300 }, 0.5f }, { { 0, 0 }, 0.5f }  // too small for the panel: its smallest scale
};
}

TEST_F (EditorWindow, EveryChildSitsAtItsBaseRectangleScaledToFitTheWindow)
{
    auto editor = openEditor();

    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (c.size.toString());
        editor->setSize (c.size.x, c.size.y);

        const auto children = placedChildren (*editor);
        ASSERT_EQ (children.size(), 26u);

        for (const auto& child : children)
        {
            SCOPED_TRACE (child.name);
            EXPECT_EQ (child.component->getBounds(), child.base);
            EXPECT_TRUE (child.component->getTransform() == juce::AffineTransform::scale (c.scale));
            EXPECT_EQ (child.component->getParentComponent(), editor.get());
        }

        // The stored ratio is the panel's scale (kept as text, to 16 digits: back to the same float).
        auto* settings = editor->appProperties.getCommonSettings (true);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ ((float) settings->getDoubleValue ("sizeRatio"), c.scale);
    }
}

TEST_F (EditorWindow, AtThreeQuartersKnob1CoversItsScaledRectangle)
{
    auto editor = openEditor();
    ASSERT_EQ (editor->getWidth(), 825);

    const auto& knob1 = *editor->knobSliders[0];
    const auto area = editor->getLocalArea (&knob1, knob1.getLocalBounds().toFloat());
    EXPECT_EQ (area, juce::Rectangle<float> (279.75f, 429.0f, 75.0f, 75.0f));
}

TEST_F (EditorWindow, ChildrenStackInTheOrderTheyWereAdded)
{
    auto editor = openEditor();
    auto& e = *editor;

    std::vector<juce::Component*> expected;

    for (int knob : { 1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11 })
        expected.push_back (e.knobSliders[(size_t) (knob - 1)].get());

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &e.gainReductionMeter, &e.levelMeter, &e.presetBox, &e.savePresetButton, &e.deletePresetButton,
             &e.previousPresetButton, &e.nextPresetButton, &e.eqButton, &e.compButton, &e.powerButton,
             &e.typeButtons[0], &e.typeButtons[1], &e.typeButtons[2], &e.typeButtons[3], &e.oversamplingBox })
        expected.push_back (c);

    expected.push_back (e.resizableCorner.get());   // JUCE's corner resizer, on top of all

    ASSERT_EQ (e.getNumChildComponents(), (int) expected.size());

    for (int i = 0; i < e.getNumChildComponents(); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[(size_t) i]) << "child " << i;

    // Where children overlap the later one takes the mouse (design coordinates at scale 1).
    editor->setSize (1100, 790);
    editor->setVisible (true);
    EXPECT_EQ (editor->getComponentAt (420, 575), &e.typeButtons[0]);       // top edge of Knob1
    EXPECT_EQ (editor->getComponentAt (484, 550), &e.typeButtons[1]);       // right end of type A
    EXPECT_EQ (editor->getComponentAt (484, 750), &e.previousPresetButton); // right end of presetBox
    auto* atMeterEdge = editor->getComponentAt (550, 358);                  // bottom strip of the needle
    EXPECT_TRUE (atMeterEdge == &e.levelMeter || e.levelMeter.isParentOf (atMeterEdge));
}

TEST_F (EditorWindow, PaintDrawsThePanelAtItsScaleOnThePanelColour)
{
    auto editor = openEditor();
    const auto background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    const auto panelColour = juce::Colour (0xff323e44).getARGB();

    // The window, and the area the picture covers: the whole window where it keeps the aspect
    // ratio (825 x 592 for a panel of 825 x 592.5), else the panel at its scale, at the top left.
    struct Case { juce::Point<int> size, picture; };

    for (const auto& c : { Case { { 1100, 790 }, { 1100, 790 } }, Case { { 825, 592 }, { 825, 592 } },
                           Case { { 1100, 900 }, { 1100, 790 } }, Case { { 1300, 925 }, { 1288, 925 } },
                           Case { { 1000, 878 }, { 1000, 718 } }, Case { { 1900, 1380 }, { 1650, 1185 } },
                           Case { { 400, 300 }, { 550, 395 } } })
    {
        SCOPED_TRACE (c.size.toString());
        editor->setSize (c.size.x, c.size.y);

        juce::Image canvas (juce::Image::ARGB, c.size.x, c.size.y, true);
        {
            juce::Graphics g (canvas);
            editor->paint (g);
        }

        ASSERT_TRUE (editor->backgroundImage.isValid());
        EXPECT_EQ (editor->backgroundImage.getWidth(), 1100);

        const auto at = [&canvas] (int x, int y) { return canvas.getPixelAt (x, y).getARGB(); };

        // The picture's corners (dark screws' plate, never the panel colour) at the area's corners.
        const auto right = juce::jmin (c.picture.x, c.size.x) - 1, bottom = juce::jmin (c.picture.y, c.size.y) - 1;

        for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (right, 0), juce::Point<int> (0, bottom),
                               juce::Point<int> (right, bottom) })
        {
            EXPECT_EQ (juce::Colour (at (p.x, p.y)).getAlpha(), 255) << p.toString();
            EXPECT_NE (at (p.x, p.y), panelColour) << p.toString();
        }

        // Beside and below it, only the panel colour.
        for (int y = 0; y < c.size.y; y += 7)
            for (int x = c.picture.x; x < c.size.x; ++x)
                ASSERT_EQ (at (x, y), panelColour) << x << ", " << y;

        for (int y = c.picture.y; y < c.size.y; ++y)
            for (int x = 0; x < c.size.x; x += 7)
                ASSERT_EQ (at (x, y), panelColour) << x << ", " << y;

        if (c.size == c.picture && c.size.x == 1100)
        {
            // 1:1: the picture itself, opaque.
            for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (550, 395), juce::Point<int> (1099, 789),
                                   juce::Point<int> (200, 700) })
                EXPECT_EQ (at (p.x, p.y), background.getPixelAt (p.x, p.y).getARGB()) << p.toString();
        }
    }
}

// Under JUCE's LV2 wrapper the host sets the window's size: the wrapper asks the editor to fill
// its own window (setBoundsConstrained with the wrapper's area in the editor's coordinates), and
// the editor takes that size as it is and fits the panel inside. A drag of the corner still keeps
// the ratio.
TEST_F (EditorWindow, UnderTheLv2WrapperTheWindowTakesTheHostsSize)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    GuipluginAudioProcessor lv2Processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (lv2Processor.wrapperType, juce::AudioProcessor::wrapperType_LV2);

    std::unique_ptr<juce::AudioProcessorEditor> editor (lv2Processor.createEditor());
    auto& window = dynamic_cast<GuipluginAudioProcessorEditor&> (*editor);
    juce::Component wrapper;
    wrapper.addAndMakeVisible (window);

    // What the wrapper's resized() does with the host's size.
    const auto hostResizes = [&] (int width, int height)
    {
        wrapper.setSize (width, height);
        const auto area = window.getLocalArea (&wrapper, wrapper.getLocalBounds());
        window.setBoundsConstrained ({ area.getWidth(), area.getHeight() });
    };

    for (const auto& c : scaleCases)
    {
        SCOPED_TRACE (c.size.toString());
        hostResizes (c.size.x, c.size.y);

        EXPECT_EQ (window.getBounds(), wrapper.getLocalBounds());
        EXPECT_TRUE (window.knobSliders[0]->getTransform() == juce::AffineTransform::scale (c.scale));
    }

    // A host that scales its plug-in windows (the scale-factor option): twice 1300 x 925.
    window.setScaleFactor (2.0f);
    hostResizes (2600, 1850);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (1300, 925));
    EXPECT_TRUE (window.knobSliders[0]->getTransform() == juce::AffineTransform::scale (925.0f / 790.0f));
    window.setScaleFactor (1.0f);

    // The corner: from the host's 1900 x 1380, dragged to 1300 x 800 and to 3000 x 3000.
    hostResizes (1900, 1380);
    auto* constrainer = window.getConstrainer();

    for (const auto& target : { juce::Rectangle<int> (1300, 800), juce::Rectangle<int> (3000, 3000) })
    {
        SCOPED_TRACE (target.toString());
        constrainer->resizeStart();
        constrainer->setBoundsForComponent (&window, target, false, false, true, true);
        constrainer->resizeEnd();

        EXPECT_LE (window.getWidth(), 1650);
        EXPECT_LE (window.getHeight(), 1185);
        EXPECT_NEAR ((double) window.getWidth() / (double) window.getHeight(), 1100.0 / 790.0, 0.005);
    }

    wrapper.removeChildComponent (&window);
    lv2Processor.editorBeingDeleted (editor.get());
}

// The plug-in keeps its settings where JUCE puts "TarrockV2" settings for all users; only the
// test programs move them into a folder of their own.
TEST (EditorSettingsFile, ThePlugInsOptionsAndTheTestFolder)
{
    const auto testFolder = EditorSettings::folderInUse();
    ASSERT_NE (testFolder, juce::File());
    EXPECT_TRUE (settingsFile().isAChildOf (testFolder));

    EditorSettings::useFolder ({});
    const auto o = EditorSettings::options();
    EditorSettings::useFolder (testFolder);

    EXPECT_EQ (o.applicationName, "TarrockV2");
    EXPECT_EQ (o.filenameSuffix, "settings");
    EXPECT_TRUE (o.folderName.isEmpty());
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_TRUE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, nullptr);

   #if JUCE_LINUX
    EXPECT_EQ (o.getDefaultFile().getFullPathName(), "/var/.TarrockV2/TarrockV2.settings");
   #endif
}
