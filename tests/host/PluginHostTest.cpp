#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/TemporaryHome.h"

#include <cstdlib>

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
    char homeTemplate[] = "/tmp/tarrock-host-home-XXXXXX";
    useTemporaryHome (homeTemplate);

    testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &createHostApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
