#include "PresetTestSupport.h"

#include "editor/PluginEditor.h"

#include <unistd.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace
{
using namespace PresetTestSupport;

// A window that opens in the memory the last one took, as an allocator may well do by itself:
// a new window at the address of one that was closed.
class WindowInPlace
{
public:
    ~WindowInPlace()  { close(); }

    GuipluginAudioProcessorEditor& open (GuipluginAudioProcessor& p)
    {
        close();
        window = new (storage.get()) GuipluginAudioProcessorEditor (p);
        return *window;
    }

    void close()
    {
        if (window != nullptr)
            std::exchange (window, nullptr)->~GuipluginAudioProcessorEditor();
    }

private:
    static_assert (alignof (GuipluginAudioProcessorEditor) <= alignof (std::max_align_t));
    std::unique_ptr<std::byte[]> storage { new std::byte[sizeof (GuipluginAudioProcessorEditor)] };
    GuipluginAudioProcessorEditor* window = nullptr;
};

// The selector's dialogs (the open dialog, the save dialog, the box confirming a replacement) run
// modal loops, during which the host may close the window, open another, restore its state or
// remove the plug-in. What the user answers reaches what exists when the dialog ends, and nothing
// that went is touched.
class PresetDialogs : public PresetFixture
{
protected:
    static juce::File home()  { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // Every entry below the preset folder: a file's bytes, a link's target, or "folder".
    static std::map<juce::String, juce::String> entriesOnDisk()
    {
        std::map<juce::String, juce::String> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), true, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            const auto name = file.getRelativePathFrom (presetFolder());

            if (file.isSymbolicLink())
                entries[name] = "link to " + file.getNativeLinkedTarget();
            else if (file.isDirectory())
                entries[name] = "folder";
            else
                entries[name] = "bytes " + contentOf (file);
        }

        return entries;
    }

    static juce::String contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes.toBase64Encoding();
    }

    juce::String selectedFileOf (PresetBox& b) const
    {
        const auto index = b.getSelectedItemIndex();
        return index < 0 ? juce::String() : processor->presetManager->presetFiles[index].getRelativePathFrom (presetFolder());
    }
};

TEST_F (PresetDialogs, TheOutcomeOfASaveReachesTheWindowOpenWhenItEnds)
{
    const struct
    {
        const char* description;
        juce::StringArray answers;   // typed in the save dialog, one per showing
        bool duringTheBox;           // the window is swapped during the box confirming a replacement
        bool sameMemory;             // the new window takes the memory of the closed one
        juce::String saved;
    } cases[] {
        { "a new name, the new window in the same memory",          { "Lead.rcp" },      false, true,  "Lead" },
        { "a new name, the new window elsewhere",                    { "Lead.rcp" },      false, false, "Lead" },
        { "a replacement confirmed, the new window in the same memory", { "Bass", "Bass" }, true,  true,  "Bass" },
        { "a replacement confirmed, the new window elsewhere",       { "Bass", "Bass" },  true,  false, "Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
        writePreset (p(), presetFolder().getChildFile ("Bass.rcp"), 2.0f);

        juce::MemoryBlock sessionA;
        presetFolder().getChildFile ("A.rcp").loadFileAsData (sessionA);
        restore (p(), sessionA);
        setValues (p(), { { "knob1", 6.0f } });
        deliverPendingMessages();

        WindowInPlace inPlace;
        std::unique_ptr<juce::AudioProcessorEditor> elsewhere;
        auto* first = &inPlace.open (p());
        auto& store = *p().presetManager;
        GuipluginAudioProcessorEditor* second = nullptr;

        // The host closes the window, restores the session "A" and opens a new window.
        const auto swapWindows = [&]
        {
            inPlace.close();
            restore (p(), sessionA);

            if (c.sameMemory)
            {
                second = &inPlace.open (p());
            }
            else
            {
                elsewhere.reset (p().createEditor());
                second = dynamic_cast<GuipluginAudioProcessorEditor*> (elsewhere.get());
            }

            deliverPendingMessages();
        };

        int dialogs = 0;
        store.chooseSaveFile = [&] (const juce::File&, const juce::String&)
        {
            ++dialogs;

            if (! c.duringTheBox && dialogs == 1)
                swapWindows();

            return presetFolder().getChildFile (c.answers[dialogs - 1]);
        };
        store.confirmReplace = [&] (const juce::String&, const juce::String&) { swapWindows(); return true; };

        savePresetClicked (first->presetBox);
        deliverPendingMessages();

        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second == first, c.sameMemory);
        EXPECT_EQ (currentPreset (p()), c.saved);
        EXPECT_EQ (second->presetBox.getText(), c.saved) << "the open window shows the preset saved";
        EXPECT_EQ (selectedFileOf (second->presetBox), c.saved + ".rcp");

        juce::MemoryBlock saved;
        presetFolder().getChildFile (c.saved + ".rcp").loadFileAsData (saved);
        EXPECT_EQ (saved, stateOf (p()));
        EXPECT_EQ (value (p(), "knob1"), 1.0f) << "the session restored during the dialog";

        // A delete from the new window acts on the preset saved.
        second->deletePresetButton.triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return ! presetFolder().getChildFile (c.saved + ".rcp").exists(); }));
        EXPECT_TRUE (presetFolder().getChildFile ("A.rcp").existsAsFile());

        inPlace.close();
        elsewhere.reset();
        home().getChildFile (".local/share/Trash").deleteRecursively();
    }
}

// The host removes the plug-in while one of the selector's dialogs is open: the window goes first,
// then the processor. The dialog's answer is dropped: nothing is loaded or written, no further
// dialog is shown, and nothing that went is touched (the AddressSanitizer build checks this).
TEST_F (PresetDialogs, APlugInRemovedDuringADialogIsNotUsedAfterIt)
{
    enum class Dialog { open, save, replaceBox };

    const struct
    {
        const char* description;
        Dialog dialog;
        juce::String answer;   // the file picked or the name typed; "" cancels; for the box, "" declines
    } cases[] {
        { "the open dialog, a preset picked",              Dialog::open,       "Elsewhere.rcp" },
        { "the open dialog, cancelled",                    Dialog::open,       "" },
        { "the save dialog, a new name",                   Dialog::save,       "Saved.rcp" },
        { "the save dialog, an existing preset's name",    Dialog::save,       "Lead.rcp" },
        { "the save dialog, a name typed without the extension", Dialog::save, "Lead" },
        { "the save dialog, cancelled",                    Dialog::save,       "" },
        { "the box confirming a replacement, confirmed",   Dialog::replaceBox, "Replace" },
        { "the box confirming a replacement, declined",    Dialog::replaceBox, "" },
    };

    const auto elsewhere = home().getChildFile ("Elsewhere.rcp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        if (processor == nullptr)
            processor = std::make_unique<GuipluginAudioProcessor>();

        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
        writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 1.0f);
        writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 2.0f);
        writePreset (p(), elsewhere, 9.0f);

        std::unique_ptr<juce::AudioProcessorEditor> editor (p().createEditor());
        auto* window = dynamic_cast<GuipluginAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);

        int dialogs = 0;
        const auto removePlugIn = [&]
        {
            ++dialogs;
            editor.reset();
            processor.reset();
        };

        auto& store = *p().presetManager;
        store.chooseSaveFile = [&] (const juce::File&, const juce::String&)
        {
            if (c.dialog == Dialog::save)
            {
                removePlugIn();
                return c.answer.isEmpty() ? juce::File() : presetFolder().getChildFile (c.answer);
            }

            // "Lead" twice: the dialog is shown again, then the box.
            return presetFolder().getChildFile ("Lead");
        };
        store.confirmReplace = [&] (const juce::String&, const juce::String&)
        {
            removePlugIn();
            return c.answer.isNotEmpty();
        };
        window->presetBox.chooseOpenFile = [&] (const juce::File&, const juce::String&)
        {
            removePlugIn();
            return c.answer.isEmpty() ? juce::File() : elsewhere;
        };

        const auto before = entriesOnDisk();

        if (c.dialog == Dialog::open)
        {
            presetFolder().getChildFile ("Gone.rcp").deleteFile();
            window->presetBox.setSelectedItemIndex (store.presetFiles.indexOf (presetFolder().getChildFile ("Gone.rcp")),
                                                    juce::sendNotificationAsync);
        }
        else
        {
            window->savePresetButton.triggerClick();
        }

        EXPECT_TRUE (pumpUntil ([&] { return processor == nullptr; }));
        deliverPendingMessages();

        auto after = entriesOnDisk();

        if (c.dialog == Dialog::open)
            after["Gone.rcp"] = before.at ("Gone.rcp");

        EXPECT_EQ (dialogs, 1) << "no dialog after the plug-in went";
        EXPECT_TRUE (after == before) << "nothing is written";
    }

    elsewhere.deleteFile();
}

// The parameters change while the open dialog is open (host automation, say), on the message
// thread or on another: the preset is marked modified as at any other time, unless the user's pick
// in the dialog is loaded over the change.
TEST_F (PresetDialogs, AChangeWhileTheOpenDialogIsOpenIsMarked)
{
    for (const bool picked : { false, true })
    {
        for (const bool fromAnotherThread : { false, true })
        {
            SCOPED_TRACE (juce::String (picked ? "a preset picked" : "cancelled")
                          + (fromAnotherThread ? ", changed on another thread" : ", changed on the message thread"));
            box.reset();
            setValues (p(), defaults());
            emptyPresetFolder();
            writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
            writePreset (p(), presetFolder().getChildFile ("C.rcp"), 5.0f);
            writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 3.0f);
            makeBox();
            box->setSelectedItemIndex (0, juce::sendNotificationSync);
            ASSERT_EQ (box->getText(), "A");

            box->chooseOpenFile = [&] (const juce::File&, const juce::String&)
            {
                const auto change = [&] { setValues (p(), { { "knob2", 4.0f } }); };

                if (fromAnotherThread)
                    std::thread (change).join();
                else
                    change();

                deliverPendingMessages();
                return picked ? presetFolder().getChildFile ("C.rcp") : juce::File();
            };

            presetFolder().getChildFile ("Gone.rcp").deleteFile();
            box->setSelectedItemIndex (2, juce::sendNotificationAsync);
            deliverPendingMessages();

            EXPECT_EQ (box->getText(), picked ? "C" : "A*");
            EXPECT_EQ (presetModified (p()), juce::var (! picked));
            EXPECT_EQ (value (p(), "knob2"), picked ? 0.0f : 4.0f);
            EXPECT_FALSE (box->isLoading);
        }
    }
}

// A name whose entry exists in any form is asked about before it is replaced: a link to a preset,
// and a link whose target is missing, like a preset. A folder cannot be replaced by a preset: its
// name is refused before any box, and the user is told why.
TEST_F (PresetDialogs, AnExistingEntryIsReplacedOnlyWhenConfirmedAndAFolderNever)
{
    const struct
    {
        const char* description;
        const char* entry;             // the entry named like a preset
        juce::StringArray answers;     // typed in the save dialog, one per showing; the last repeats
        int dialogs;
        bool boxShown;
        bool refused;                  // a folder: told, nothing asked further
    } cases[] {
        { "a link to a missing file, typed without the extension", "Dang.rcp",    { "Dang" },        2, true,  false },
        { "a link to a missing file, typed with it",               "Dang.rcp",    { "Dang.rcp" },    1, true,  false },
        { "a link to a preset, typed without the extension",       "Link.rcp",    { "Link" },        2, true,  false },
        { "a folder, typed without the extension",                 "Dir.rcp",     { "Dir" },         1, false, true },
        { "a folder, typed with it",                               "Dir.rcp",     { "Dir.rcp" },     1, false, true },
        { "a link to a folder, typed without the extension",       "DirLink.rcp", { "DirLink" },     1, false, true },
    };

    for (const auto& c : cases)
    {
        for (const bool confirm : { true, false })
        {
            SCOPED_TRACE (juce::String (c.description) + (confirm ? ", confirmed" : ", declined"));
            box.reset();
            emptyPresetFolder();
            writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 1.0f);
            ASSERT_EQ (::symlink ("Missing.rcp", presetFolder().getChildFile ("Dang.rcp").getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::symlink ("Lead.rcp", presetFolder().getChildFile ("Link.rcp").getFullPathName().toRawUTF8()), 0);
            ASSERT_TRUE (presetFolder().getChildFile ("Dir.rcp").createDirectory());
            ASSERT_EQ (::symlink ("Dir.rcp", presetFolder().getChildFile ("DirLink.rcp").getFullPathName().toRawUTF8()), 0);
            setValues (p(), { { "knob1", 6.0f } });
            makeBox();
            told.clear();

            int dialogs = 0;
            juce::StringArray boxes;
            auto& store = *p().presetManager;
            store.chooseSaveFile = [&] (const juce::File&, const juce::String&)
            {
                ++dialogs;
                return dialogs > 10 ? juce::File() : presetFolder().getChildFile (c.answers[juce::jmin (dialogs, c.answers.size()) - 1]);
            };
            store.confirmReplace = [&] (const juce::String& title, const juce::String&) { boxes.add (title); return confirm; };

            const auto before = entriesOnDisk();
            savePresetClicked (*box);
            deliverPendingMessages();
            auto after = entriesOnDisk();

            EXPECT_EQ (dialogs, c.dialogs);
            EXPECT_EQ (boxes.size(), c.boxShown ? 1 : 0);

            const auto entry = presetFolder().getChildFile (c.entry);
            const auto replaced = c.boxShown && confirm;

            if (c.boxShown)
            {
                EXPECT_EQ (boxes[0], "Replace the preset \"" + entry.getFileNameWithoutExtension() + "\"?");
            }

            if (replaced)
            {
                EXPECT_FALSE (entry.isSymbolicLink()) << "the link itself is replaced, nothing written through it";
                juce::MemoryBlock bytes;
                entry.loadFileAsData (bytes);
                EXPECT_EQ (bytes, stateOf (p()));
                after.erase (c.entry);
                EXPECT_EQ (currentPreset (p()), entry.getFileNameWithoutExtension());
            }

            auto unchanged = before;

            if (replaced)
                unchanged.erase (c.entry);

            EXPECT_TRUE (after == unchanged) << "every other entry as it was";

            if (c.refused)
            {
                ASSERT_EQ (told.size(), 1);
                EXPECT_TRUE (told[0].startsWith ("Preset not saved: ")) << told[0];
                EXPECT_TRUE (told[0].contains ("\"" + juce::String (c.entry) + "\" is a folder")) << told[0];
            }
            else
            {
                EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
            }
        }
    }
}
} // namespace
