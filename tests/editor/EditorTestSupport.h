#pragma once

#include <gtest/gtest.h>

#include "editor/EditorLayout.h"
#include "editor/EditorSettings.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/*  A real editor on a real processor, for the window tests (run under xvfb-run). The settings
    files lie in the test program's own folder (see TestMain); each test starts without them.
*/
namespace editortest
{

/** Runs the message loop for about ms milliseconds (timers get their turn). */
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The settings file the editor reads and writes. */
inline juce::File settingsFile()
{
    return EditorSettings::options().getDefaultFile();
}

/** Stores "sizeRatio" as the settings file's writer does: a number, or any text a hand-edited or
    damaged file may hold. */
inline void storeSizeRatio (const juce::var& ratio)
{
    juce::PropertiesFile file (EditorSettings::options());
    file.setValue ("sizeRatio", ratio);
    ASSERT_TRUE (file.save());
}

/** The stored "sizeRatio", or -1 when the file or the key is missing. */
inline double storedSizeRatio()
{
    if (! settingsFile().existsAsFile())
        return -1.0;

    juce::PropertiesFile file (EditorSettings::options());
    return file.getDoubleValue ("sizeRatio", -1.0);
}

class EditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (EditorSettings::folderInUse(), juce::File());
        EditorSettings::folderInUse().deleteRecursively();
        processor = std::make_unique<GuipluginAudioProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
    }

    /** What the host gets from createEditor. */
    std::unique_ptr<GuipluginAudioProcessorEditor> openEditor()
    {
        auto* editor = processor->createEditor();
        auto* window = dynamic_cast<GuipluginAudioProcessorEditor*> (editor);
        EXPECT_NE (window, nullptr);

        if (window == nullptr)
            delete editor;

        return std::unique_ptr<GuipluginAudioProcessorEditor> (window);
    }

    float parameter (const char* id) const
    {
        return processor->treeState->getRawParameterValue (id)->load();
    }

    /** Sets a parameter as the host does (normalised value), on this thread. */
    void setParameterFromHost (const char* id, float normalised)
    {
        auto* p = processor->treeState->getParameter (id);
        p->setValueNotifyingHost (normalised);
    }

    std::unique_ptr<GuipluginAudioProcessor> processor;
};

/** Runs processBlock on a loud sine until destroyed, as a host's audio thread does: prepares the
    processor at 48 kHz with blocks of 256 samples, and releases it after the thread ended. */
class AudioThread
{
public:
    explicit AudioThread (GuipluginAudioProcessor& p);
    ~AudioThread();

    /** Blocks processed so far. */
    std::atomic<int> blocks { 0 };

private:
    void run();

    GuipluginAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The 26 children that resized places, in its order, with their names for messages. */
struct PlacedChild
{
    juce::Component* component;
    juce::Rectangle<int> base;
    juce::String name;
};

std::vector<PlacedChild> placedChildren (GuipluginAudioProcessorEditor& editor);

/** A mouse event on component at position (its own coordinates). */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> mouseDownPosition, int numberOfClicks = 1,
                             bool dragged = false);

} // namespace editortest
