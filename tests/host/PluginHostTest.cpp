#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorLayout.h"
#include "editor/EditorSettings.h"
#include "processor/PluginProcessor.h"
#include "tests/host/Lilv.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TemporaryHome.h"
#include "PluginWindowDriver.h"

#include <BinaryData.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

// A small plug-in host: JUCE's own VST3 and LV2 hosting code, run inside a JUCE application on
// its message thread (X11 and the event loop set up as in a real host), loading the bundles that
// this build produced.

namespace
{
// Parameter names in host order (the IDs knob2, knob4, knob3, ... os).
const juce::StringArray hostOrder { "Threshold", "Low Cut", "Low Gain", "Mid Gain", "High Gain",
                                    "Drive", "Dry/Wet", "Output Gain", "Ratio", "Attack", "Release",
                                    "Main Power", "Comp on/off", "EQ on/off", "Type A ", "Type B ",
                                    "Type C ", "Type D ", "OverSampling" };

enum class Order { host, unordered };

void checkInstance (juce::AudioPluginInstance& instance, Order order)
{
    EXPECT_EQ (instance.getName(), "TarrockV2");

    // The 19 parameters, plus the bypass switch that the format wrapper adds.
    const auto& params = instance.getParameters();
    ASSERT_EQ (params.size(), hostOrder.size() + 1);

    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (100));

    if (order == Order::host)
    {
        for (int i = 0; i < hostOrder.size(); ++i)
            EXPECT_EQ (names[i], hostOrder[i]) << "parameter " << i;

        EXPECT_EQ (names[hostOrder.size()], "Bypass");
    }
    else
    {
        // LV2 parameters are properties without an order; the host lists them by URI.
        for (const auto& name : hostOrder)
            EXPECT_TRUE (names.contains (name)) << name;

        EXPECT_TRUE (names.contains ("Bypass"));
    }

    // It runs a block in the host's hands without complaint.
    instance.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

TEST (PluginHost, LoadsTheVst3Bundle)
{
    juce::VST3PluginFormat format;
    const auto binary = juce::File (TARROCK_VST3_BINARY);
    const auto bundle = binary.getParentDirectory().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "TarrockV2");
    EXPECT_EQ (found[0]->manufacturerName, "Sorvane");
    EXPECT_FALSE (found[0]->isInstrument);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    checkInstance (*instance, Order::host);
}

TEST (PluginHost, LoadsTheLv2Bundle)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File (TARROCK_LV2_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                    false, false);
    ASSERT_TRUE (uris.contains (TARROCK_LV2_URI)) << uris.joinIntoString (", ");

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TARROCK_LV2_URI);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "TarrockV2");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    checkInstance (*instance, Order::unordered);
}

/** A scale point of an LV2 parameter's menu, as a host reads it through lilv. */
struct MenuEntry
{
    juce::String label;
    float value;
};

std::vector<MenuEntry> readMenu (const juce::String& parameterUri, float& minimum, float& maximum)
{
    auto* world = lilv_world_new();
    const auto uri = [world] (const juce::String& text) { return lilv_new_uri (world, text.toRawUTF8()); };

    auto* bundle = uri (juce::URL (juce::File (TARROCK_LV2_BUNDLE)).toString (false) + "/");
    auto* plugin = uri (TARROCK_LV2_URI);
    lilv_world_load_bundle (world, bundle);
    lilv_world_load_resource (world, plugin);    // the data files that the manifest points to

    auto* parameter = uri (parameterUri);
    auto* scalePoint = uri ("http://lv2plug.in/ns/lv2core#scalePoint");
    auto* value = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    auto* label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* lv2Minimum = uri ("http://lv2plug.in/ns/lv2core#minimum");
    auto* lv2Maximum = uri ("http://lv2plug.in/ns/lv2core#maximum");

    const auto number = [world] (const LilvNode* subject, const LilvNode* predicate)
    {
        auto* node = lilv_world_get (world, subject, predicate, nullptr);
        const auto result = node != nullptr ? lilv_node_as_float (node) : std::numeric_limits<float>::quiet_NaN();
        lilv_node_free (node);
        return result;
    };

    minimum = number (parameter, lv2Minimum);
    maximum = number (parameter, lv2Maximum);

    std::vector<MenuEntry> entries;
    auto* points = lilv_world_find_nodes (world, parameter, scalePoint, nullptr);

    for (auto* i = lilv_nodes_begin (points); ! lilv_nodes_is_end (points, i); i = lilv_nodes_next (points, i))
    {
        const auto* point = lilv_nodes_get (points, i);
        auto* text = lilv_world_get (world, point, label, nullptr);
        entries.push_back ({ text != nullptr ? juce::String (lilv_node_as_string (text)) : juce::String(),
                             number (point, value) });
        lilv_node_free (text);
    }

    lilv_nodes_free (points);

    for (auto* node : { bundle, plugin, parameter, scalePoint, value, label, lv2Minimum, lv2Maximum })
        lilv_node_free (node);

    lilv_world_free (world);
    return entries;
}

TEST (PluginHost, EachLv2OversamplingMenuEntrySelectsItsFactor)
{
    // The latency that each oversampling choice reports, from the processor itself.
    std::map<juce::String, int> expectedLatency;

    for (int os = 0; os < 4; ++os)
    {
        GuipluginAudioProcessor reference;
        auto* choice = reference.treeState->getParameter ("os");
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) os));
        reference.setPlayConfigDetails (2, 2, 48000.0, 256);
        reference.prepareToPlay (48000.0, 256);
        expectedLatency[reference.oversamplingChoices[os]] = reference.getLatencySamples();
    }

    float minimum = 0.0f, maximum = 0.0f;
    const auto menu = readMenu (juce::String (TARROCK_LV2_URI) + ":os", minimum, maximum);
    ASSERT_EQ (menu.size(), 4u);
    EXPECT_EQ (minimum, 0.0f);
    EXPECT_EQ (maximum, 3.0f);

    juce::LV2PluginFormat format;
    const auto bundleFolder = juce::File (TARROCK_LV2_BUNDLE).getParentDirectory().getFullPathName();
    format.searchPathsForPlugins (juce::FileSearchPath (bundleFolder), false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TARROCK_LV2_URI);
    ASSERT_EQ (found.size(), 1);

    for (const auto& entry : menu)
    {
        SCOPED_TRACE (testing::Message() << entry.label << " = " << entry.value);
        ASSERT_EQ (expectedLatency.count (entry.label), 1u);

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
        ASSERT_NE (instance, nullptr) << error;

        juce::AudioProcessorParameter* oversampling = nullptr;
        for (auto* p : instance->getParameters())
            if (p->getName (100) == "OverSampling")
                oversampling = p;

        ASSERT_NE (oversampling, nullptr);

        // The host sends the entry's value (the framework's host maps its 0..1 over the range).
        oversampling->setValue ((entry.value - minimum) / (maximum - minimum));

        instance->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }

        EXPECT_EQ (instance->getLatencySamples(), expectedLatency[entry.label]);
        instance->releaseResources();
    }
}

//==============================================================================
// The plug-in's own window, opened the way a host opens it: the host's editor component on the
// desktop embeds the plug-in's X window. The mouse works through the X server (XTest), as a user's
// does, and the host's parameters must follow.

/** Runs processBlock on a host audio thread until destroyed (LV2 passes the window's parameter
    changes to the host through its ports). */
class HostAudio
{
public:
    explicit HostAudio (juce::AudioPluginInstance& p) : instance (p)
    {
        instance.prepareToPlay (48000.0, 256);
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running)
            {
                buffer.clear();
                instance.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));   // the pace of a 256-sample callback
            }
        });
    }

    ~HostAudio()
    {
        running = false;
        thread.join();
        instance.releaseResources();
    }

private:
    juce::AudioPluginInstance& instance;
    std::atomic<bool> running { true };
    std::thread thread;
};

float parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p->getValue();

    ADD_FAILURE() << "no parameter " << name;
    return -1.0f;
}

/** The host's side of one open plug-in window. */
struct OpenWindow
{
    explicit OpenWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpUntil ([this] { return pluginWindowSize().x > 10; });
    }

    ~OpenWindow()
    {
        if (editor != nullptr)
            settle();

        // What the host's window posted to itself runs before it goes: JUCE's embedding component
        // posts work that holds a plain pointer to itself when the plug-in's window is configured
        // (after a resize, say), and would run on freed memory after the window's deletion.
        EXPECT_TRUE (deliverPostedMessages());
        delete editor;
        deliverPostedMessages();   // whatever the plug-in's window leaves to do as it goes
    }

    /** Runs the host's message loop until the host's window and every window embedded in it
        have kept their bounds for 300 ms (at most 10 s). The framework's embedding answers a
        change of an embedded window's size with a message to itself that must be delivered
        before the host's editor goes. */
    void settle()
    {
        const auto hostWindow = (unsigned long) (juce::pointer_sized_int) editor->getPeer()->getNativeHandle();
        auto last = driver.treeBounds (hostWindow);
        auto since = juce::Time::getMillisecondCounter();

        pumpUntil ([&]
        {
            const auto now = driver.treeBounds (hostWindow);

            if (now != last)
            {
                last = now;
                since = juce::Time::getMillisecondCounter();
            }

            return juce::Time::getMillisecondCounter() - since >= 300;
        }, 10000);
    }

    /** The size of the plug-in's own X window inside the host's editor. */
    juce::Point<int> pluginWindowSize() const
    {
        return driver.windowSize (pluginWindow());
    }

    unsigned long pluginWindow() const
    {
        return driver.embeddedWindow ((unsigned long) (juce::pointer_sized_int) editor->getPeer()->getNativeHandle());
    }

    /** The size of the plug-in's window once it is the expected one, or after a bounded wait the
        size it has then: the X server may answer before it has carried out the latest request. */
    juce::Point<int> sizeOnceItIs (juce::Point<int> expected) const
    {
        pumpUntil ([&] { return pluginWindowSize() == expected; });
        return pluginWindowSize();
    }

    /** Asks for a new size as a host does when the user drags its window's frame; answers the
        plug-in window's size once it is the expected one (see sizeOnceItIs). */
    juce::Point<int> resizeTo (int width, int height, juce::Point<int> expected)
    {
        editor->setSize (width, height);
        settle();
        return sizeOnceItIs (expected);
    }

    juce::AudioProcessorEditor* editor;
    PluginWindowDriver driver;
};

/** The plug-in's two settings files (the all-users one and the user's), where it keeps them. */
juce::Array<juce::File> pluginSettingsFiles()
{
    auto options = EditorSettings::options();
    const auto common = options.getDefaultFile();
    options.commonToAllUsers = false;
    return { common, options.getDefaultFile() };
}

enum class HostWindow
{
    followsTheEditor,   // VST3: the host asks the plug-in for the nearest allowed size and takes it
    keepsItsSize        // JUCE's LV2 wrapper: its window keeps the host's size, the editor inside is constrained
};

void checkPluginWindow (juce::AudioPluginInstance& instance, HostWindow hostWindow)
{
    // As root the all-users file lies in the private /var that run-with-private-var gives us.
    for (const auto& file : pluginSettingsFiles())
        file.deleteFile();

    HostAudio audio (instance);

    // The first opening, without a settings file: three quarters of 1100 x 790.
    {
        OpenWindow window (instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.sizeOnceItIs ({ 825, 592 }), juce::Point<int> (825, 592));
    }

    // Requests beyond the limits leave the editor within them, at its aspect ratio: seen in the
    // window itself where the host follows the editor, and in the size it reopens at.
    struct Request { juce::Point<int> size, expected; };

    for (const auto& request : { Request { { 3000, 3000 }, { 1650, 1185 } }, Request { { 200, 100 }, { 550, 395 } },
                                 Request { { 1100, 790 }, { 1100, 790 } } })
    {
        SCOPED_TRACE (request.size.toString());

        {
            OpenWindow window (instance);
            const auto windowSize = hostWindow == HostWindow::followsTheEditor ? request.expected : request.size;
            EXPECT_EQ (window.resizeTo (request.size.x, request.size.y, windowSize), windowSize);
        }

        OpenWindow window (instance);
        EXPECT_EQ (window.sizeOnceItIs (request.expected), request.expected);
    }

    {
        OpenWindow window (instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.resizeTo (1000, 718, { 1000, 718 }), juce::Point<int> (1000, 718));

        // Turn Drive (knob 1, base rectangle 373, 572, 100 x 100) up by dragging, then click type C.
        const auto s = 1000.0 / 1100.0;
        const auto at = [s] (double x, double y) { return juce::Point<int> ((int) (x * s), (int) (y * s)); };
        const auto pluginWindow = window.pluginWindow();
        const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

        const auto driveBefore = parameterNamed (instance, "Drive");
        const auto driveTurnedUp = [&] { return parameterNamed (instance, "Drive") > driveBefore + 0.2f; };
        window.driver.drag (pluginWindow, at (423, 622), at (423, 622) + juce::Point<int> (0, -100), pump, driveTurnedUp);
        EXPECT_TRUE (pumpUntil (driveTurnedUp)) << parameterNamed (instance, "Drive");

        window.driver.click (pluginWindow, at (589, 559), pump);
        EXPECT_TRUE (pumpUntil ([&] { return parameterNamed (instance, "Type C ") == 1.0f
                                             && parameterNamed (instance, "Type A ") == 0.0f; }))
            << parameterNamed (instance, "Type A ") << " " << parameterNamed (instance, "Type C ");
    }

    // Reopened at the size it was closed at, showing the parameters' new state.
    OpenWindow window (instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.sizeOnceItIs ({ 1000, 718 }), juce::Point<int> (1000, 718));
    EXPECT_EQ (parameterNamed (instance, "Type C "), 1.0f);

    // As root the plug-in kept the all-users file (in the private /var), as it does on a desktop.
    if (geteuid() == 0)
    {
        EXPECT_TRUE (pluginSettingsFiles()[0].existsAsFile()) << pluginSettingsFiles()[0].getFullPathName();
    }
}

/** The one plug-in that format finds in fileOrIdentifier, instantiated at 48 kHz / 256. */
std::unique_ptr<juce::AudioPluginInstance> createOnlyInstance (juce::AudioPluginFormat& format,
                                                               const juce::String& fileOrIdentifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);

    if (found.size() != 1)
    {
        ADD_FAILURE() << found.size() << " plug-ins in " << fileOrIdentifier;
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 256, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

TEST (PluginHost, OpensTheVst3WindowAndFollowsItsControls)
{
    juce::VST3PluginFormat format;
    const auto bundle = juce::File (TARROCK_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();

    if (auto instance = createOnlyInstance (format, bundle.getFullPathName()))
        checkPluginWindow (*instance, HostWindow::followsTheEditor);
}

TEST (PluginHost, OpensTheLv2WindowAndFollowsItsControls)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File (TARROCK_LV2_BUNDLE);
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    if (auto instance = createOnlyInstance (format, TARROCK_LV2_URI))
        checkPluginWindow (*instance, HostWindow::keepsItsSize);
}

//==============================================================================
// A host that sets the window's size itself (jalv and other LV2 hosts: the user drags the host's
// frame, and JUCE's LV2 wrapper keeps its window at that size): the whole panel must show in the
// host's window, at the largest scale that fits, at the top left, with the panel colour around it.

/** What a window of a given size must show of the panel at scale s: the picture at the top left
    on the panel colour. The controls (which draw their own state) and the corner resizer are left
    out of the comparison. */
class ExpectedPanel
{
public:
    ExpectedPanel (juce::Point<int> windowSizeIn, float s)
        : windowSize (windowSizeIn),
          panel (juce::roundToInt (EditorLayout::designWidth * s), juce::roundToInt (EditorLayout::designHeight * s)),
          expected (juce::Image::RGB, windowSize.x, windowSize.y, true),
          compared (juce::Image::SingleChannel, windowSize.x, windowSize.y, true)
    {
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (0xff323e44));
            g.setColour (juce::Colours::black);
            g.drawImage (juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize),
                         0, 0, panel.x, panel.y, 0, 0, EditorLayout::designWidth, EditorLayout::designHeight);
        }

        juce::RectangleList<int> controls;

        for (const auto& knob : EditorLayout::knobs)
            controls.add (knob);

        for (const auto& button : EditorLayout::typeButtons)
            controls.add (button);

        for (const auto& r : { EditorLayout::presetBox, EditorLayout::saveButton, EditorLayout::deleteButton,
                               EditorLayout::previousButton, EditorLayout::nextButton, EditorLayout::eqButton,
                               EditorLayout::powerButton, EditorLayout::compButton, EditorLayout::gainReductionMeter,
                               EditorLayout::levelMeter, EditorLayout::oversamplingBox })
            controls.add (r);

        juce::Graphics g (compared);

        for (const auto& r : controls)
            g.excludeClipRegion (r.toFloat().transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer().expanded (2));

        g.excludeClipRegion ({ windowSize.x - 18, windowSize.y - 18, 18, 18 });
        g.fillAll (juce::Colours::white);
    }

    /** Where the snapshot differs from it by more than a few levels in a channel (the framework's
        renderer may draw a scaled picture's pixel a level lighter or darker depending on the
        region being repainted); empty where it does not. With a step above 1 only every step-th
        pixel of every step-th row is compared: a quick look, for a window still being painted. */
    juce::String differenceFrom (const juce::Image& shown, int step = 1) const
    {
        if (shown.getBounds().getBottomRight() != windowSize)
            return "the plug-in's window shows " + juce::String (shown.getWidth()) + " x " + juce::String (shown.getHeight());

        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData mask (compared, juce::Image::BitmapData::readOnly);
        int count = 0, differing = 0;
        juce::String first;

        for (int y = 0; y < windowSize.y; y += step)
            for (int x = 0; x < windowSize.x; x += step)
            {
                if (mask.getPixelColour (x, y).getAlpha() == 0)
                    continue;

                ++count;
                const auto seen = a.getPixelColour (x, y), wanted = b.getPixelColour (x, y);

                if (! alike (seen, wanted) && differing++ == 0)
                    first = "(" + juce::String (x) + ", " + juce::String (y) + ") shows " + seen.toDisplayString (false)
                            + " instead of " + wanted.toDisplayString (false);
            }

        if (differing == 0)
            return {};

        return juce::String (differing) + " of " + juce::String (count) + " pixels differ from the panel at "
               + juce::String (panel.x) + " x " + juce::String (panel.y) + "; first " + first;
    }

private:
    static bool alike (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 4 && std::abs (a.getGreen() - b.getGreen()) <= 4
               && std::abs (a.getBlue() - b.getBlue()) <= 4;
    }

    juce::Point<int> windowSize, panel;
    juce::Image expected, compared;     // compared: opaque where the pixels are compared
};

TEST (PluginHost, TheLv2WindowShowsTheWholePanelInTheHostsWindow)
{
    juce::LV2PluginFormat format;
    const auto bundle = juce::File (TARROCK_LV2_BUNDLE);
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    auto instance = createOnlyInstance (format, TARROCK_LV2_URI);
    ASSERT_NE (instance, nullptr);

    // The host's window: larger than the largest panel, of another shape (wider, taller), and
    // smaller than the panel's width and height at the scale it opens at.
    struct Case { juce::Point<int> size; float scale; };

    for (const auto& c : { Case { { 1900, 1380 }, 1.5f }, Case { { 1300, 925 }, 925.0f / 790.0f },
                           Case { { 1000, 878 }, 1000.0f / 1100.0f }, Case { { 700, 450 }, 450.0f / 790.0f } })
    {
        SCOPED_TRACE (c.size.toString());
        OpenWindow window (*instance);
        ASSERT_NE (window.editor, nullptr);
        window.editor->setSize (c.size.x, c.size.y);

        // Until the window has painted the panel: a quick look at a few pixels first, and the
        // whole comparison only once they match (it is slow under the sanitizers).
        const ExpectedPanel expected (c.size, c.scale);
        juce::String difference;
        const auto shown = pumpUntil ([&]
        {
            const auto snapshot = window.driver.snapshot (window.pluginWindow());
            difference = expected.differenceFrom (snapshot, 37);
            return difference.isEmpty() && (difference = expected.differenceFrom (snapshot)).isEmpty();
        });

        EXPECT_TRUE (shown) << difference;
    }
}

class HostApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override     { return "TarrockV2 test host"; }
    const juce::String getApplicationVersion() override  { return "1.0"; }
    bool moreThanOneInstanceAllowed() override            { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override                   { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void shutdown() override {}

    void initialise (const juce::String&) override
    {
        // Run once the event loop is up, as a host would load plug-ins.
        juce::MessageManager::callAsync ([this]
        {
            setApplicationReturnValue (RUN_ALL_TESTS());
            quit();
        });
    }
};

juce::JUCEApplicationBase* createHostApplication() { return new HostApplication(); }
} // namespace

int main (int argc, char** argv)
{
    auto homeTemplate = temporaryFolderTemplate ("tarrock-host-home");
    const char* home = useTemporaryHome (homeTemplate.data());

    if (home == nullptr)
        return 2;

    testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &createHostApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, (const char**) argv);

    // The hosted plug-ins' preset folders and settings files went into it.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
