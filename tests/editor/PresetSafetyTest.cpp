#include "PresetTestSupport.h"

#include "editor/PluginEditor.h"
#include "support/FileSizeLimit.h"
#include "support/MessageLoop.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace PresetTestSupport;

// Delete, save and the steps act on the file the user picked, loaded or saved last; what cannot
// be done changes nothing and is told.
class PresetSafety : public PresetFixture
{
protected:
    static juce::File home()         { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }
    static juce::File trashFolder()  { return home().getChildFile (".local/share/Trash"); }

    // The item whose file is at this path (relative to the preset folder), or -1.
    int itemOf (const juce::String& relativePath) const
    {
        return processor->presetManager->presetFiles.indexOf (presetFolder().getChildFile (relativePath));
    }

    // Picks an item as the user's pick from the menu does, and waits for its load.
    void pick (const juce::String& relativePath)
    {
        ASSERT_GE (itemOf (relativePath), 0) << relativePath;
        box->setSelectedItemIndex (itemOf (relativePath), juce::sendNotificationAsync);
        deliverPendingMessages();
    }

    void reopen()
    {
        box.reset();
        makeBox();
    }

    void change()
    {
        setValues (p(), { { "knob2", value (p(), "knob2") + 1.0f } });
        deliverPendingMessages();
    }

    void saveAs (const juce::File& chosen)
    {
        p().presetManager->chooseSaveFile = [chosen] (const juce::File&, const juce::String&) { return chosen; };
        savePresetClicked (*box);
        deliverPendingMessages();
    }

    // The selected item's file relative to the preset folder, or "" with no selection.
    juce::String selectedFile() const
    {
        const auto index = box->getSelectedItemIndex();
        return index < 0 ? juce::String() : processor->presetManager->presetFiles[index].getRelativePathFrom (presetFolder());
    }

    // Every file below the preset folder with its bytes.
    static std::map<juce::String, juce::MemoryBlock> presetsOnDisk()
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), true, "*", juce::File::findFiles))
            entry.getFile().loadFileAsData (files[entry.getFile().getRelativePathFrom (presetFolder())]);

        return files;
    }

    // Mounts a read-only file system over the trash (root), or takes its write permission.
    static bool lockTrash()
    {
        const auto files = trashFolder().getChildFile ("files");
        files.createDirectory();

        if (geteuid() != 0)
            return chmod (files.getFullPathName().toRawUTF8(), 0555) == 0;

        return ::mount ("tmpfs", files.getFullPathName().toRawUTF8(), "tmpfs", MS_RDONLY, nullptr) == 0;
    }

    static void unlockTrash()
    {
        const auto files = trashFolder().getChildFile ("files");

        if (geteuid() == 0)
            ::umount (files.getFullPathName().toRawUTF8());
        else
            chmod (files.getFullPathName().toRawUTF8(), 0755);

        trashFolder().deleteRecursively();
        trashFolder().deleteFile();
    }
};

TEST_F (PresetSafety, DeleteSaveAndTheirFailuresActOnThePickedFile)
{
    const auto longName = juce::String::repeatedString ("n", 250);
    const auto copyLead = [] { presetFolder().getChildFile ("Lead.rcp").copyFileTo (presetFolder().getChildFile ("Lead copy.rcp")); };

    const struct
    {
        const char* description;
        std::function<bool()> scenario;   // false: not possible on this machine
        juce::String shown;
        juce::String selected;                          // the selected item's file, or "" for none
        juce::StringArray gone;                         // presets that are gone at the end
        juce::StringArray rewritten;                    // presets written; all others keep their bytes
        bool told;
    } cases[] {
        { "a file-manager copy, picked, then the window reopened",
          [&] { copyLead(); box->refreshMenu(); pick ("Lead copy.rcp"); reopen();
                                  deletePresetClicked (*box); return true; },
          "", "", { "Lead copy.rcp" }, {}, false },
        { "a file-manager copy, picked, changed and saved over",
          [&] { copyLead(); box->refreshMenu(); pick ("Lead copy.rcp"); change();
                                  saveAs (presetFolder().getChildFile ("Lead copy.rcp")); deletePresetClicked (*box); return true; },
          "", "", { "Lead copy.rcp" }, {}, false },
        { "a namesake in a sub-folder, the top one picked, then the window reopened",
          [&] { pick ("Lead.rcp"); reopen(); deletePresetClicked (*box); return true; },
          "", "", { "Lead.rcp" }, {}, false },
        { "a namesake in a sub-folder, the top one saved over",
          [&] { change(); saveAs (presetFolder().getChildFile ("Lead.rcp"));
                                 deletePresetClicked (*box); return true; },
          "", "", { "Lead.rcp" }, {}, false },
        { "a namesake in a sub-folder, the top one saved over, then next",
          [&] { change(); saveAs (presetFolder().getChildFile ("Lead.rcp"));
                                 nextPresetClicked (*box); deliverPendingMessages(); return true; },
          "Lead", "Sub/Lead.rcp", {}, { "Lead.rcp" }, false },
        { "the trash is a file",
          [&] { pick ("Lead.rcp"); trashFolder().create(); deletePresetClicked (*box); return true; },
          "Lead", "Lead.rcp", {}, {}, true },
        { "the trash takes no file",
          [&] { pick ("Lead.rcp"); if (! lockTrash()) return false;
                                 deletePresetClicked (*box); return true; },
          "Lead", "Lead.rcp", {}, {}, true },
        { "saving into a missing folder",
          [&] { pick ("Lead.rcp"); change(); saveAs (home().getChildFile ("missing/Foo.rcp")); return true; },
          "Lead*", "", {}, {}, true },
        { "saving over a preset on a full disk",
          [&] { pick ("Lead.rcp"); change();
                                 ScopedFileSizeLimit fullDisk (16);
                                 saveAs (presetFolder().getChildFile ("Lead.rcp")); return fullDisk.isApplied(); },
          "Lead*", "", {}, {}, true },
        { "saving under a 250-byte name",
          [&] { change(); saveAs (presetFolder().getChildFile (longName + ".rcp")); return true; },
          longName, longName + ".rcp", {}, { longName + ".rcp" }, false },
        { "saving under a name typed without the extension",
          [&] { change(); saveAs (presetFolder().getChildFile ("My Lead")); return true; },
          "My Lead", "My Lead.rcp", {}, { "My Lead.rcp" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
        writePreset (p(), presetFolder().getChildFile ("Sub/Lead.rcp"), 2.0f);
        writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 1.0f);
        setValues (p(), defaults());
        nameCurrentPreset ("Default");
        makeBox();
        told.clear();

        const auto before = presetsOnDisk();

        if (! c.scenario())
        {
            unlockTrash();
            continue;
        }

        deliverPendingMessages();
        const auto after = presetsOnDisk();
        unlockTrash();

        EXPECT_EQ (box->getText(), c.shown);
        EXPECT_EQ (selectedFile(), c.selected);
        EXPECT_EQ (told.size(), c.told ? 1 : 0) << told.joinIntoString ("\n");
        EXPECT_FALSE (home().getChildFile ("missing").exists());

        for (const auto& [name, bytes] : after)
        {
            SCOPED_TRACE (name);
            EXPECT_FALSE (c.gone.contains (name));

            if (c.rewritten.contains (name))
                continue;

            ASSERT_EQ (before.count (name), 1u) << "no other file is written";
            EXPECT_EQ (bytes, before.at (name)) << "a preset the user did not act on keeps its bytes";
        }

        for (const auto& name : c.rewritten)
            EXPECT_EQ (after.count (name), 1u) << name;

        for (const auto& [name, bytes] : before)
            EXPECT_TRUE (after.count (name) == 1 || c.gone.contains (name)) << name << " is gone";
    }
}
// The host restores a session while the window is open, on the message thread or on a thread of
// its own: the selector follows the new state, and a save and delete after it act on the new
// state and the file just saved, never on the preset shown before.
TEST_F (PresetSafety, AHostRestoreWhileTheWindowIsOpenRebindsTheSelector)
{
    // A session whose preset "H" (Drive 7) is no file in the folder.
    juce::MemoryBlock session;
    {
        GuipluginAudioProcessor host;
        setValues (host, { { "knob1", 7.0f } });
        host.treeState->state.setProperty ("Current_Selected_Preset", "H", nullptr);
        session = stateOf (host);
    }

    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "restored on another thread" : "restored on the message thread");
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
        makeBox();
        pick ("A.rcp");
        ASSERT_EQ (box->getText(), "A");
        ASSERT_EQ (value (p(), "knob1"), 1.0f);

        if (fromAnotherThread)
            std::thread ([&] { restore (p(), session); }).join();
        else
            restore (p(), session);

        EXPECT_TRUE (pumpUntil ([&] { return box->getText() == "H"; })) << box->getText();
        EXPECT_EQ (box->getSelectedItemIndex(), -1);
        EXPECT_EQ (value (p(), "knob1"), 7.0f);
        EXPECT_EQ (box->currentPresetValue.getValue(), juce::var ("H"));

        saveAs (presetFolder().getChildFile ("B.rcp"));
        EXPECT_EQ (box->getText(), "B");
        EXPECT_EQ (selectedFile(), "B.rcp");
        EXPECT_EQ (value (p(), "knob1"), 7.0f) << "no preset is loaded over the current sound";
        EXPECT_EQ (currentPreset (p()), "B");

        juce::MemoryBlock saved;
        presetFolder().getChildFile ("B.rcp").loadFileAsData (saved);
        EXPECT_EQ (saved, stateOf (p()));

        deletePresetClicked (*box);
        deliverPendingMessages();
        EXPECT_FALSE (presetFolder().getChildFile ("B.rcp").exists());
        EXPECT_TRUE (presetFolder().getChildFile ("A.rcp").existsAsFile());
        EXPECT_EQ (currentPreset (p()), "");
        EXPECT_EQ (presetModified (p()), juce::var (false));
        EXPECT_EQ (box->getText(), "");
        EXPECT_EQ (value (p(), "knob1"), 7.0f);
    }

    trashFolder().deleteRecursively();
}

// The host closes the window while one of the selector's modal dialogs is open: nothing of the
// window is used afterwards. A save the user confirmed is still written; a preset picked to open
// is not loaded any more.
TEST_F (PresetSafety, AWindowClosedDuringADialogIsNotUsedAfterIt)
{
    emptyPresetFolder();
    writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 4.0f);
    const auto elsewhere = home().getChildFile ("Elsewhere.rcp");
    writePreset (p(), elsewhere, 9.0f);
    auto& store = *p().presetManager;

    for (const bool saving : { true, false })
    {
        SCOPED_TRACE (saving ? "the save dialog" : "the open dialog");
        presetFolder().getChildFile ("Saved.rcp").deleteFile();
        std::unique_ptr<juce::AudioProcessorEditor> editor (p().createEditor());
        auto* window = dynamic_cast<GuipluginAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);
        auto& presetBox = window->presetBox;
        const auto before = valuesOf (p());

        bool asked = false;
        store.chooseSaveFile = [&] (const juce::File&, const juce::String&)
        {
            asked = true;
            editor.reset();
            return presetFolder().getChildFile ("Saved.rcp");
        };
        presetBox.chooseOpenFile = [&] (const juce::File&, const juce::String&)
        {
            asked = true;
            editor.reset();
            return elsewhere;
        };

        if (saving)
        {
            window->savePresetButton.triggerClick();
        }
        else
        {
            presetFolder().getChildFile ("Gone.rcp").moveFileTo (presetFolder().getChildFile ("Gone.keep"));
            presetBox.setSelectedItemIndex (store.presetFiles.indexOf (presetFolder().getChildFile ("Gone.rcp")),
                                            juce::sendNotificationAsync);
        }

        EXPECT_TRUE (pumpUntil ([&] { return asked && editor == nullptr; }));
        deliverPendingMessages();

        EXPECT_EQ (presetFolder().getChildFile ("Saved.rcp").existsAsFile(), saving);
        EXPECT_EQ (valuesOf (p()), before);

        presetFolder().getChildFile ("Gone.keep").moveFileTo (presetFolder().getChildFile ("Gone.rcp"));
    }
}
} // namespace
