#include "PresetTestSupport.h"

#include "editor/PluginEditor.h"
#include "support/FileSizeLimit.h"
#include "support/MessageLoop.h"
#include "support/PrivateMounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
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
    bool lockTrash()
    {
        const auto files = trashFolder().getChildFile ("files");
        files.createDirectory();

        if (geteuid() != 0)
            return chmod (files.getFullPathName().toRawUTF8(), 0555) == 0;

        privateMounts.emplace();
        return privateMounts->mountTmpfs (files, "size=4096") && privateMounts->remountReadOnly (files);
    }

    // Save as "B", then Delete: the save keeps the sound (Drive at drive), writes it and selects
    // B.rcp; the delete then trashes B.rcp only, every other preset keeping its bytes.
    void expectSaveAndDeleteActOnANewPreset (float drive)
    {
        const auto others = presetsOnDisk();
        saveAs (presetFolder().getChildFile ("B.rcp"));
        EXPECT_EQ (box->getText(), "B");
        EXPECT_EQ (selectedFile(), "B.rcp");
        EXPECT_EQ (value (p(), "knob1"), drive) << "no preset is loaded over the current sound";
        EXPECT_EQ (currentPreset (p()), "B");

        juce::MemoryBlock saved;
        presetFolder().getChildFile ("B.rcp").loadFileAsData (saved);
        EXPECT_EQ (saved, stateOf (p()));

        deletePresetClicked (*box);
        deliverPendingMessages();
        EXPECT_FALSE (presetFolder().getChildFile ("B.rcp").exists());
        EXPECT_TRUE (presetsOnDisk() == others) << "only B.rcp was trashed";
        EXPECT_EQ (currentPreset (p()), "");
        EXPECT_EQ (presetModified (p()), juce::var (false));
        EXPECT_EQ (box->getText(), "");
        EXPECT_EQ (value (p(), "knob1"), drive);
    }

    struct Trashed
    {
        juce::String name, preset;   // the name in the trash, and the preset's place in the folder
        bool keptItsBytes = true;    // false: saved over before it was deleted
    };

    // The trash holds each preset under its name there, with the bytes the preset had at the
    // start (where it was not saved over), and a record of where it came from whose name fits in
    // a folder entry; there are no other records.
    static void expectTrashHolds (const std::vector<Trashed>& trashed, const std::map<juce::String, juce::MemoryBlock>& before)
    {
        const auto info = trashFolder().getChildFile ("info");

        for (const auto& [name, preset, keptItsBytes] : trashed)
        {
            SCOPED_TRACE ("in the trash: " + name);
            const auto file = trashFolder().getChildFile ("files/" + name);
            const auto record = info.getChildFile (name + ".trashinfo");
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_LE (record.getFileName().getNumBytesAsUTF8(), 255u);

            if (const auto known = before.find (preset); keptItsBytes && known != before.end())
            {
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                EXPECT_EQ (bytes, known->second);
            }

            const auto lines = juce::StringArray::fromLines (record.loadFileAsString());
            EXPECT_EQ (lines[0], "[Trash Info]");
            EXPECT_EQ (juce::URL::removeEscapeChars (lines[1].fromFirstOccurrenceOf ("Path=", false, false)),
                       presetFolder().getChildFile (preset).getFullPathName());
            EXPECT_TRUE (lines[2].startsWith ("DeletionDate=")) << lines[2];
        }

        const auto records = info.isDirectory() ? info.getNumberOfChildFiles (juce::File::findFiles) : 0;
        EXPECT_EQ (records, (int) trashed.size()) << "no record without its file";
    }

    // The trash on a file system of its own (not the preset folder's) of the given size, with
    // only free bytes left: as root, in a mount namespace of the test's own.
    bool putTrashOnASmallDisk (int size, int free)
    {
        privateMounts.emplace();

        if (! privateMounts->mountTmpfs (trashFolder(), "size=" + juce::String (size)))
            return false;

        juce::MemoryBlock filler ((size_t) (size - free), true);
        return trashFolder().getChildFile ("filler").replaceWithData (filler.getData(), filler.getSize());
    }

    void unlockTrash()
    {
        privateMounts.reset();

        if (geteuid() != 0)
            chmod (trashFolder().getChildFile ("files").getFullPathName().toRawUTF8(), 0755);

        trashFolder().deleteRecursively();
        trashFolder().deleteFile();
    }

    std::optional<ScopedPrivateMounts> privateMounts;
};

TEST_F (PresetSafety, DeleteSaveAndTheirFailuresActOnThePickedFile)
{
    const auto longName = juce::String::repeatedString ("n", 250);
    const auto longAccentedName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 125);

    // Names in the trash whose record (name + ".trashinfo") just fits in 255 bytes.
    const auto cutName = juce::String::repeatedString ("n", 241) + ".rcp";
    const auto cutAccentedName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120) + ".rcp";
    const auto numberedCutName = juce::String::repeatedString ("n", 238) + "(2).rcp";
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
        juce::StringArray alsoInFolder {};              // further presets there at the start
        std::vector<Trashed> trashed {};
        juce::String toldWhy {};                        // what the message says, where it is told
    } cases[] {
        { "a file-manager copy, picked, then the window reopened",
          [&] { copyLead(); box->refreshMenu(); pick ("Lead copy.rcp"); reopen();
                                  deletePresetClicked (*box); return true; },
          "", "", { "Lead copy.rcp" }, {}, false, {}, { { "Lead copy.rcp", "Lead copy.rcp" } } },
        { "a file-manager copy, picked, changed and saved over",
          [&] { copyLead(); box->refreshMenu(); pick ("Lead copy.rcp"); change();
                                  saveAs (presetFolder().getChildFile ("Lead copy.rcp")); deletePresetClicked (*box); return true; },
          "", "", { "Lead copy.rcp" }, {}, false, {}, { { "Lead copy.rcp", "Lead copy.rcp", false } } },
        { "a namesake in a sub-folder, the top one picked, then the window reopened",
          [&] { pick ("Lead.rcp"); reopen(); deletePresetClicked (*box); return true; },
          "", "", { "Lead.rcp" }, {}, false, {}, { { "Lead.rcp", "Lead.rcp" } } },
        { "a namesake in a sub-folder, the top one saved over",
          [&] { change(); saveAs (presetFolder().getChildFile ("Lead.rcp"));
                                 deletePresetClicked (*box); return true; },
          "", "", { "Lead.rcp" }, {}, false, {}, { { "Lead.rcp", "Lead.rcp", false } } },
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
        { "a preset with a 250-byte name",
          [&] { pick (longName + ".rcp"); deletePresetClicked (*box); return true; },
          "", "", { longName + ".rcp" }, {}, false, { longName + ".rcp" }, { { cutName, longName + ".rcp" } } },
        { "a preset with a 250-byte name of two-byte letters",
          [&] { pick (longAccentedName + ".rcp"); deletePresetClicked (*box); return true; },
          "", "", { longAccentedName + ".rcp" }, {}, false, { longAccentedName + ".rcp" },
          { { cutAccentedName, longAccentedName + ".rcp" } } },
        { "a preset with a 250-byte name whose cut name the trash holds already",
          [&] { trashFolder().getChildFile ("files/" + cutName).create(); pick (longName + ".rcp");
                deletePresetClicked (*box); return true; },
          "", "", { longName + ".rcp" }, {}, false, { longName + ".rcp" }, { { numberedCutName, longName + ".rcp" } } },
        { "the trash cannot record where a preset came from",
          [&] { pick ("Lead.rcp"); trashFolder().getChildFile ("info").create(); deletePresetClicked (*box); return true; },
          "Lead", "Lead.rcp", {}, {}, true },
        { "the trash on another, nearly full disk: room for its record, not for the preset",
          [&] { pick ("Lead.rcp"); if (! putTrashOnASmallDisk (8192, 4096)) return false;
                                 deletePresetClicked (*box); return true; },
          "Lead", "Lead.rcp", {}, {}, true, {}, {}, "could not take it: No space left on device." },
        { "the trash on another disk with room for the preset",
          [&] { pick ("Lead.rcp"); if (! putTrashOnASmallDisk (64 * 1024, 32 * 1024)) return false;
                                 deletePresetClicked (*box); return true; },
          "", "", { "Lead.rcp" }, {}, false, {}, { { "Lead.rcp", "Lead.rcp" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
        writePreset (p(), presetFolder().getChildFile ("Sub/Lead.rcp"), 2.0f);
        writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 1.0f);

        for (const auto& name : c.alsoInFolder)
            writePreset (p(), presetFolder().getChildFile (name), 3.0f);

        setValues (p(), defaults());
        nameCurrentPreset ("Default");
        makeBox();
        told.clear();

        const auto before = presetsOnDisk();

        if (! c.scenario())
        {
            std::cout << "Not possible on this machine, so not tried: " << c.description << std::endl;
            unlockTrash();
            continue;
        }

        deliverPendingMessages();
        const auto after = presetsOnDisk();
        expectTrashHolds (c.trashed, before);
        unlockTrash();

        EXPECT_EQ (box->getText(), c.shown);
        EXPECT_EQ (selectedFile(), c.selected);
        EXPECT_EQ (told.size(), c.told ? 1 : 0) << told.joinIntoString ("\n");
        EXPECT_TRUE (told.joinIntoString ("\n").contains (c.toldWhy)) << told.joinIntoString ("\n");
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

        expectSaveAndDeleteActOnANewPreset (7.0f);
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
// A name typed without ".rcp" is saved with it. Where that replaces an existing preset, the
// dialog is shown again proposing the full name, and the same kind of answer there is taken only
// after the user confirms replacing that preset in a box; a name typed with ".rcp" is left to the
// dialog's own warning, and a new name needs no confirmation.
TEST_F (PresetSafety, ANameTypedWithoutTheExtensionReplacesAPresetOnlyWhenConfirmed)
{
    const struct
    {
        juce::StringArray answers;     // typed in the save dialog, one per showing; the last repeats
        int dialogs;                   // times the dialog is shown
        juce::String box;              // the box's title, or "" where no box is shown
        juce::String target;           // the preset written when the box is confirmed or not shown
    } cases[] {
        { { "Lead", "Lead" }, 2, "Replace the preset \"Lead\"?", "Lead.rcp" },
        { { "Lead", "Bass" }, 2, "Replace the preset \"Bass\"?", "Bass.rcp" },
        { { "Lead.rcp" },     1, "",                              "Lead.rcp" },
        { { "New" },          1, "",                              "New.rcp" },
    };

    for (const auto& c : cases)
    {
        for (const bool confirm : { true, false })
        {
            SCOPED_TRACE (c.answers.joinIntoString (" then ") + (confirm ? ", confirmed" : ", declined"));
            box.reset();
            emptyPresetFolder();
            writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 1.0f);
            writePreset (p(), presetFolder().getChildFile ("Bass.rcp"), 2.0f);
            makeBox();
            pick ("Lead.rcp");
            change();
            ASSERT_EQ (box->getText(), "Lead*");
            told.clear();

            const auto before = presetsOnDisk();
            auto& store = *p().presetManager;
            juce::Array<juce::File> proposals;
            juce::StringArray boxes;

            store.chooseSaveFile = [&] (const juce::File& proposal, const juce::String&)
            {
                // A dialog shown again and again fails below rather than hanging the test.
                proposals.add (proposal);

                if (proposals.size() > 10)
                    return juce::File();

                return presetFolder().getChildFile (c.answers[juce::jmin (proposals.size(), c.answers.size()) - 1]);
            };
            store.confirmReplace = [&] (const juce::String& title, const juce::String& message)
            {
                boxes.add (title + " " + message);
                return confirm;
            };

            savePresetClicked (*box);
            deliverPendingMessages();

            EXPECT_EQ (proposals.size(), c.dialogs) << "the dialog is never shown without end";

            if (c.dialogs == 2)
            {
                EXPECT_EQ (proposals[1], presetFolder().getChildFile ("Lead.rcp")) << "the full name is proposed";
            }

            ASSERT_EQ (boxes.size(), c.box.isEmpty() ? 0 : 1);

            if (c.box.isNotEmpty())
            {
                EXPECT_TRUE (boxes[0].startsWith (c.box)) << boxes[0];
                EXPECT_TRUE (boxes[0].contains ("\"" + c.target + "\" already exists")) << boxes[0];
            }

            const auto written = confirm || c.box.isEmpty();
            const auto after = presetsOnDisk();
            EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");

            for (const auto* name : { "Lead.rcp", "Bass.rcp" })
            {
                SCOPED_TRACE (name);
                ASSERT_EQ (after.count (name), 1u);

                if (written && c.target == name)
                    EXPECT_EQ (after.at (name), stateOf (p())) << "replaced by the current state";
                else
                    EXPECT_EQ (after.at (name), before.at (name)) << "byte for byte as before";
            }

            EXPECT_EQ (after.count ("New.rcp"), written && c.target == "New.rcp" ? 1u : 0u);
            EXPECT_EQ (after.size(), before.size() + (written && c.target == "New.rcp" ? 1u : 0u)) << "no other file";

            if (written)
            {
                EXPECT_EQ (box->getText(), c.target.upToLastOccurrenceOf (".rcp", false, false));
                EXPECT_EQ (selectedFile(), c.target);
            }
            else
            {
                EXPECT_EQ (box->getText(), "Lead*") << "the save is cancelled";
                EXPECT_EQ (selectedFile(), "");
                EXPECT_EQ (presetModified (p()), juce::var (true));
            }
        }
    }
}

// The host restores a session while a dialog of the selector or of the save button is open, on
// the message thread (inside the dialog's modal loop) or on a thread of its own. The selector
// follows the restored state as at any other time, in the dialog's modal loop already; when the
// dialog ends what the user chose in it is done; a save and a delete afterwards act on that state
// and the file just saved.
TEST_F (PresetSafety, AHostRestoreDuringADialogIsFollowedWhenTheDialogEnds)
{
    juce::MemoryBlock session;   // the session "H", Drive 7, which is no file in the folder
    {
        GuipluginAudioProcessor host;
        setValues (host, { { "knob1", 7.0f } });
        host.treeState->state.setProperty ("Current_Selected_Preset", "H", nullptr);
        session = stateOf (host);
    }

    enum class Dialog { open, save, replaceBox };

    const struct
    {
        const char* description;
        Dialog dialog;
        juce::String answer;      // the file picked (relative to the preset folder), or "" to cancel
        juce::String shown;       // after the dialog
        float drive;
    } cases[] {
        { "the open dialog, cancelled",          Dialog::open,       "",      "H", 7.0f },
        { "the open dialog, a file picked",      Dialog::open,       "C.rcp", "C", 5.0f },
        { "the save dialog, cancelled",          Dialog::save,       "",      "H", 7.0f },
        { "the box confirming a replacement, declined", Dialog::replaceBox, "", "H", 7.0f },
    };

    for (const auto& c : cases)
    {
        for (const bool fromAnotherThread : { false, true })
        {
            SCOPED_TRACE (juce::String (c.description) + (fromAnotherThread ? ", restored on another thread"
                                                                            : ", restored on the message thread"));
            box.reset();
            emptyPresetFolder();
            writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
            writePreset (p(), presetFolder().getChildFile ("C.rcp"), 5.0f);
            writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 3.0f);
            makeBox();
            pick ("A.rcp");
            ASSERT_EQ (box->getText(), "A");

            // The host restores while the dialog is open; the dialog's modal loop delivers what
            // is posted meanwhile.
            int dialogs = 0;
            const auto restoreDuringTheDialog = [&]
            {
                ++dialogs;

                if (fromAnotherThread)
                    std::thread ([&] { restore (p(), session); }).join();
                else
                    restore (p(), session);

                deliverPendingMessages();
                EXPECT_EQ (box->getText(), "H") << "the window behind the dialog shows the state there is";
            };

            const auto answer = c.answer.isEmpty() ? juce::File() : presetFolder().getChildFile (c.answer);
            auto& store = *p().presetManager;

            if (c.dialog == Dialog::open)
            {
                box->chooseOpenFile = [&] (const juce::File&, const juce::String&) { restoreDuringTheDialog(); return answer; };
                const auto gone = itemOf ("Gone.rcp");
                presetFolder().getChildFile ("Gone.rcp").deleteFile();
                box->setSelectedItemIndex (gone, juce::dontSendNotification);
                box->loadSelectedPreset();
            }
            else
            {
                store.chooseSaveFile = [&] (const juce::File&, const juce::String&)
                {
                    if (c.dialog == Dialog::save)
                        restoreDuringTheDialog();

                    return c.dialog == Dialog::save ? answer : presetFolder().getChildFile ("A");
                };
                store.confirmReplace = [&] (const juce::String&, const juce::String&) { restoreDuringTheDialog(); return false; };
                savePresetClicked (*box);
            }

            EXPECT_EQ (dialogs, 1);
            EXPECT_EQ (box->getText(), c.shown) << "the box shows the state there is";
            deliverPendingMessages();
            EXPECT_EQ (box->getText(), c.shown);
            EXPECT_EQ (selectedFile(), c.answer);
            EXPECT_EQ (value (p(), "knob1"), c.drive);
            EXPECT_EQ (box->currentPresetValue.getValue(), juce::var (c.shown)) << "bound to the state there is";

            expectSaveAndDeleteActOnANewPreset (c.drive);
            EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
            trashFolder().deleteRecursively();
        }
    }
}
} // namespace
