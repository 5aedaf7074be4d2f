#pragma once

#include "editor/PresetBox.h"
#include "editor/PresetButtonHandlers.h"
#include "support/MessageLoop.h"
#include "tests/processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

/** Helpers for the preset selector and preset button tests: a real processor with its preset
    store, a preset folder filled per test, the box built on it, and a message-loop pump. */
namespace PresetTestSupport
{
using namespace StateTestSupport;

// Runs the message loop until every message posted so far (asynchronous change notifications
// among them) has been delivered.
inline void deliverPendingMessages()
{
    ASSERT_TRUE (deliverPostedMessages (1));
}

// Writes a preset file holding the processor's state with knob1 ("Drive") at the given value,
// named after the file, as the store's save does. The processor is put back as it was.
inline void writePreset (GuipluginAudioProcessor& p, const juce::File& file, float drive)
{
    const auto before = stateOf (p);
    file.getParentDirectory().createDirectory();
    setValues (p, { { "knob1", drive } });
    p.presetManager->savePresetInternal (nullptr, file);
    restore (p, before);
}

// The menu as text: "name=id" per item, "name[...]" per sub-menu, in menu order.
inline juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr)
            parts.add (item.text + "[" + describe (*item.subMenu) + "]");
        else
            parts.add (item.text + "=" + juce::String (item.itemID) + (item.isEnabled ? "" : " (disabled)"));
    }

    return parts.joinIntoString (" ");
}

// The store's presetFiles as paths relative to the preset folder.
inline juce::StringArray listedFiles (GuipluginAudioProcessor& p)
{
    juce::StringArray paths;

    for (const auto& file : p.presetManager->presetFiles)
        paths.add (file.getRelativePathFrom (presetFolder()));

    return paths;
}

/** A processor whose preset folder holds only what the test puts there; the box is built on
    demand, after the folder is filled. */
class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removePresetFolders();
        processor = std::make_unique<GuipluginAudioProcessor>();
    }

    void TearDown() override
    {
        box.reset();
        deliverPendingMessages();
        processor.reset();
        removePresetFolders();
    }

    // Leaves the preset folder empty (the store wrote "Default" into it).
    void emptyPresetFolder()
    {
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();
    }

    // Names the current preset, not modified, as after loading or saving it.
    void nameCurrentPreset (const juce::String& name)
    {
        processor->treeState->state.setProperty ("Current_Selected_Preset", name, nullptr);
        processor->treeState->state.setProperty ("Preset_Has_Been_Modified", false, nullptr);
    }

    // Builds the box; what it tells the user is collected in told.
    PresetBox& makeBox()
    {
        box = std::make_unique<PresetBox> (*processor->presetManager);
        box->tellUser = [this] (const juce::String& title, const juce::String& message) { told.add (title + ": " + message); };
        deliverPendingMessages();
        return *box;
    }

    GuipluginAudioProcessor& p() { return *processor; }

    // True while the state tree is still the one captured: nothing was loaded since.
    bool sameState (const juce::ValueTree& captured) const { return processor->treeState->state == captured; }

    std::unique_ptr<GuipluginAudioProcessor> processor;
    std::unique_ptr<PresetBox> box;
    juce::StringArray told;
};
} // namespace PresetTestSupport
