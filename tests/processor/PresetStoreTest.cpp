/*
 * Tests the processor's preset store against the real preset folder on disk: what it writes at
 * first construction, how saving runs through a dialog that each test replaces through
 * chooseSaveFile, how a saved preset loads back, and what it leaves behind when a write fails, a
 * link is planted or the folder takes no new file. SetUp removes the preset folders, so each test
 * starts with no folder at all. Most checks compare a snapshot of the whole folder before and
 * after, so a stray temporary file, folder or changed byte anywhere shows up as a difference.
 */
#include <gtest/gtest.h>

#include "StateTestSupport.h"
#include "support/FileSizeLimit.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace StateTestSupport;

// Every file below the preset folder, with its content; folders are listed with an empty block.
std::map<juce::String, juce::MemoryBlock> snapshot()
{
    // Keyed by relative path, so two snapshots compare entry by entry in a fixed order.
    std::map<juce::String, juce::MemoryBlock> files;

    // Walks recursively and lists folders too, so a leftover folder or temporary file counts as a
    // difference.
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock content;

        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (content);

        // A file in a sub-folder is keyed like "Sub/Deep.rcp".
        files[entry.getFile().getRelativePathFrom (presetFolder())] = content;
    }

    return files;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

class PresetStore : public ::testing::Test
{
protected:
    // Each test starts without the preset folders, which the first test relies on when it asserts
    // that they are absent.
    void SetUp() override { removePresetFolders(); }
};

TEST_F (PresetStore, FirstConstructionCreatesTheFolderAndWritesDefault)
{
    // Precondition: the store must create the folder and its parent itself.
    ASSERT_FALSE (presetFolder().getParentDirectory().exists());

    GuipluginAudioProcessor p;
    const auto& store = *p.presetManager;

    EXPECT_EQ (store.presetDirectory, presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (store.extension, ".rcp");
    EXPECT_EQ (store.currentPresetId.toString(), "Current_Selected_Preset");
    EXPECT_EQ (store.presetModifiedId.toString(), "Preset_Has_Been_Modified");
    EXPECT_TRUE (store.presetFiles.isEmpty());
    EXPECT_EQ (&store.processor, &p);
    EXPECT_EQ (&store.treeState, p.treeState.get());

    // Default.rcp must hold exactly the processor's serialised state, byte for byte.
    const auto content = contentOf (presetFolder().getChildFile ("Default.rcp"));
    EXPECT_EQ (content, stateOf (p));

    const auto tree = parse (content);
    EXPECT_EQ (tree.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
    EXPECT_EQ (tree.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    // One child per parameter; the loop below checks each against its default value.
    ASSERT_EQ (tree.getNumChildren(), 19);

    for (const auto& child : tree)
        EXPECT_EQ ((float) child.getProperty ("value"), defaults().at (child.getProperty ("id").toString().toStdString()));
}

TEST_F (PresetStore, ConstructionNeverRewritesAnExistingDefault)
{
    const auto defaultFile = presetFolder().getChildFile ("Default.rcp");

    const struct
    {
        const char* description;
        std::function<void()> prepare;
    } cases[] {
        { "a Default preset that differs from the defaults", [&] {
              // A second processor supplies a state that differs from the defaults in every
              // parameter and in its preset name.
              GuipluginAudioProcessor other;
              setValues (other, nonDefaults());
              other.treeState->state.setProperty ("Current_Selected_Preset", "Other", nullptr);
              // Overwrites Default.rcp with that state, so a processor that loaded or rewrote it
              // would be seen.
              defaultFile.replaceWithData (stateOf (other).getData(), stateOf (other).getSize()); } },
        { "a file that is no preset at all", [&] { defaultFile.replaceWithText ("not a preset"); } },
        { "a folder named like the Default preset", [&] {
              // Earlier cases left Default.rcp as a file; removing the folders lets it be created
              // as a folder instead.
              removePresetFolders();
              defaultFile.getChildFile ("inside.rcp").create(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.prepare();
        const auto before = snapshot();

        // Built after the snapshot: construction must change no file and still start at the
        // defaults with the name Default, unmodified.
        GuipluginAudioProcessor p;

        EXPECT_EQ (snapshot(), before);
        EXPECT_EQ (currentPreset (p), "Default");
        EXPECT_EQ (presetModified (p), juce::var (false));

        EXPECT_EQ (valuesOf (p), held (defaults()));
    }
}

//==============================================================================
struct SaveCase
{
    // Each field is used by SavingThroughTheDialog below: the entries planted before the save, the
    // dialog's answer, and the outcome expected.
    const char* description;
    std::vector<juce::String> existingFiles, existingFolders;
    juce::String chosen;            // empty: the dialog is dismissed
    juce::String writtenTo;         // empty: nothing is written
    // The current preset name expected after the save; "Before" means the name set ahead of the
    // save is kept.
    const char* expectedName;
};

// Names that a folder entry can hold (255 bytes), the longest in plain and in two-byte letters.
const juce::String longestName = juce::String::repeatedString ("x", 251);
// 125 two-byte letters plus "z" make 251 bytes, so with ".rcp" the name fills 255 bytes, like the
// 251 plain letters of longestName.
const juce::String longestAccentedName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 125) + "z";

TEST_F (PresetStore, SavingThroughTheDialog)
{
    // Where nothing is written ("a chosen folder", "a dismissed dialog"), the name stays "Before"
    // and the preset stays marked modified.
    const SaveCase cases[] {
        { "a new file",                      {},            {},          "Warm.rcp",     "Warm.rcp",     "Warm" },
        { "over a longer existing file",     { "Warm.rcp" }, {},         "Warm.rcp",     "Warm.rcp",     "Warm" },
        { "a name with a further dot",       {},            {},          "My.Bank.rcp",  "My.Bank.rcp",  "My.Bank" },
        { "into a sub-folder",               {},            { "Sub" },   "Sub/Deep.rcp", "Sub/Deep.rcp", "Deep" },
        { "a name typed without extension",  {},            {},          "Plain",        "Plain.rcp",    "Plain" },
        { "a further dot, no extension",     {},            {},          "My.Bank",      "My.Bank.rcp",  "My.Bank" },
        { "the longest name",                {},            {},          longestName + ".rcp", longestName + ".rcp", longestName.toRawUTF8() },
        { "the longest name in two-byte letters", {},       {},          longestAccentedName + ".rcp", longestAccentedName + ".rcp", longestAccentedName.toRawUTF8() },
        { "a chosen folder",                 {},            { "Dir.rcp" }, "Dir.rcp",    {},             "Before" },
        { "a dismissed dialog",              { "Warm.rcp" }, {},         {},             {},             "Before" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        removePresetFolders();

        GuipluginAudioProcessor p;
        setValues (p, nonDefaults());
        p.treeState->state.setProperty ("Current_Selected_Preset", "Before", nullptr);
        p.treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

        // 64 KiB of junk is longer than a saved state, so a write that kept the old tail would not
        // match stateOf.
        juce::MemoryBlock junk (64 * 1024);
        junk.fillWith ('x');

        for (const auto& name : c.existingFiles)
            presetFolder().getChildFile (name).replaceWithData (junk.getData(), junk.getSize());

        for (const auto& name : c.existingFolders)
            presetFolder().getChildFile (name).createDirectory();

        // An empty chosen name gives a default File, which the dialog lambda returns to stand for
        // a dismissed dialog.
        const auto target = c.chosen.isNotEmpty() ? presetFolder().getChildFile (c.chosen) : juce::File();
        const auto before = snapshot();
        int dialogs = 0;

        // The dialog is replaced by a lambda that counts calls and returns the case's target; each
        // case expects exactly one dialog.
        p.presetManager->chooseSaveFile = [&] (const juce::File&, const juce::String&) { ++dialogs; return target; };
        // Excluding no listener and passing an empty file makes the store ask the dialog.
        const auto result = p.presetManager->savePresetInternal (nullptr, {});

        const auto written = c.writtenTo.isNotEmpty();
        EXPECT_EQ (dialogs, 1);
        EXPECT_EQ (currentPreset (p), c.expectedName);
        EXPECT_EQ (presetModified (p), juce::var (! written)) << "marked unmodified only when written";
        // Only a chosen target that is not written fails; a dismissed dialog is no failure.
        EXPECT_EQ (result.failed(), ! written && c.chosen.isNotEmpty()) << result.getErrorMessage();

        // The folder must be as it was, plus the one file written with the current state.
        auto expectedFiles = before;

        if (written)
        {
            expectedFiles[c.writtenTo] = stateOf (p);
            EXPECT_EQ (p.presetManager->getCurrentPresetFile(), presetFolder().getChildFile (c.writtenTo));
        }

        EXPECT_EQ (snapshot(), expectedFiles);
    }
}

// A name typed without the extension that is the name of an existing preset: the dialog is shown
// again with the full name, where replacing the preset must be confirmed.
TEST_F (PresetStore, ReplacingAPresetNamedWithoutTheExtensionIsConfirmedInTheDialog)
{
    // Runs once with the replacement confirmed in the second dialog and once with it dismissed.
    for (const bool confirmed : { true, false })
    {
        SCOPED_TRACE (confirmed ? "confirmed" : "dismissed");
        removePresetFolders();
        GuipluginAudioProcessor p;
        setValues (p, nonDefaults());
        const auto lead = presetFolder().getChildFile ("Lead.rcp");
        lead.replaceWithText ("the old preset");

        juce::Array<juce::File> proposals;
        p.presetManager->chooseSaveFile = [&] (const juce::File& proposal, const juce::String&)
        {
            proposals.add (proposal);
            // The first dialog answers "Lead" without the extension; the second either accepts the
            // proposed "Lead.rcp" or returns an empty file to dismiss.
            return proposals.size() == 1 ? presetFolder().getChildFile ("Lead")
                                         : (confirmed ? proposal : juce::File());
        };

        // Even when dismissed, the save reports success.
        EXPECT_TRUE (p.presetManager->savePresetInternal (nullptr, {}).wasOk());

        ASSERT_EQ (proposals.size(), 2);
        EXPECT_EQ (proposals[1], lead);
        // No extension-less file named Lead is created on the way.
        EXPECT_FALSE (presetFolder().getChildFile ("Lead").exists());

        if (confirmed)
            EXPECT_EQ (contentOf (lead), stateOf (p));
        else
            EXPECT_EQ (lead.loadFileAsString(), "the old preset");
    }
}

// The proposal counts up from "New Preset.rcp" to the first free name; a gap counts as free, so a
// lone "New Preset(2).rcp" still yields "New Preset.rcp".
TEST_F (PresetStore, DialogProposesTheFirstFreeNewPresetName)
{
    const struct
    {
        std::vector<juce::String> existing;
        const char* proposal;
    } cases[] {
        { {},                                         "New Preset.rcp" },
        { { "New Preset.rcp" },                       "New Preset(2).rcp" },
        { { "New Preset.rcp", "New Preset(2).rcp" },  "New Preset(3).rcp" },
        { { "New Preset(2).rcp" },                    "New Preset.rcp" },
    };

    // One processor serves all cases; each case creates its files and deletes them again at the
    // end.
    GuipluginAudioProcessor p;

    for (const auto& c : cases)
    {
        for (const auto& name : c.existing)
            presetFolder().getChildFile (name).create();

        juce::File proposal;
        juce::String pattern;
        // Returning an empty file dismisses the dialog, so nothing is written that would change
        // the next case.
        p.presetManager->chooseSaveFile = [&] (const juce::File& f, const juce::String& pat) { proposal = f; pattern = pat; return juce::File(); };
        p.presetManager->savePresetInternal (nullptr, {});

        EXPECT_EQ (proposal, presetFolder().getChildFile (c.proposal));
        EXPECT_EQ (pattern, "*.rcp");

        for (const auto& name : c.existing)
            presetFolder().getChildFile (name).deleteFile();
    }
}

// Records the name of each changed property in order.
struct PropertyLog : juce::ValueTree::Listener
{
    juce::StringArray changes;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { changes.add (property.toString()); }
};

// The listener passed to savePresetInternal hears nothing, while every other listener hears the
// name and then the modified flag change.
TEST_F (PresetStore, SavingSparesTheExcludedListenerOnly)
{
    GuipluginAudioProcessor p;
    p.treeState->state.setProperty ("Current_Selected_Preset", "Before", nullptr);
    p.treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    PropertyLog spared, told;
    p.treeState->state.addListener (&spared);
    p.treeState->state.addListener (&told);

    // Giving a file skips the dialog.
    p.presetManager->savePresetInternal (&spared, presetFolder().getChildFile ("Given.rcp"));

    EXPECT_TRUE (spared.changes.isEmpty());
    EXPECT_EQ (told.changes, juce::StringArray ({ "Current_Selected_Preset", "Preset_Has_Been_Modified" }));
    EXPECT_EQ (contentOf (presetFolder().getChildFile ("Given.rcp")), stateOf (p));

    p.treeState->state.removeListener (&spared);
    p.treeState->state.removeListener (&told);
}

// The inner block saves from one processor and destroys it before a fresh one loads the file.
TEST_F (PresetStore, LoadingASavedPresetRestoresItsParametersAndName)
{
    const auto file = presetFolder().getChildFile ("Warm.rcp");
    {
        GuipluginAudioProcessor source;
        setValues (source, nonDefaults());
        // Marked modified before the save, yet the loaded preset reads unmodified: the saved state
        // carries the flag cleared.
        source.treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        source.presetManager->savePresetInternal (nullptr, file);
    }

    GuipluginAudioProcessor p;
    restore (p, contentOf (file));

    EXPECT_EQ (valuesOf (p), heldNonDefaults());

    EXPECT_EQ (currentPreset (p), "Warm");
    EXPECT_EQ (presetModified (p), juce::var (false));
}

//==============================================================================
// A folder outside the preset folder, for the targets of planted links.
juce::File outsideFolder()
{
    // Emptied on each call, so the targets of links start absent.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("outside");
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

TEST_F (PresetStore, AFailedWriteLeavesThePreviousPresetByteForByte)
{
    const auto file = presetFolder().getChildFile ("Warm.rcp");
    GuipluginAudioProcessor p;
    // A first save leaves a complete preset to compare against after the failed one.
    p.presetManager->savePresetInternal (nullptr, file);
    const auto before = snapshot();

    setValues (p, nonDefaults());
    p.treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    {
        // While fullDisk is in scope, the save fails with "File too large"; the snapshot below
        // shows the old file untouched and no temporary file left.
        ScopedFileSizeLimit fullDisk (16);
        ASSERT_TRUE (fullDisk.isApplied());
        const auto result = p.presetManager->savePresetInternal (nullptr, file);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "File too large");
    }

    // The old bytes, and no temporary file left beside them; the state is still marked modified.
    EXPECT_EQ (snapshot(), before);
    // A failed save must not clear the modified flag.
    EXPECT_EQ (presetModified (p), juce::var (true));

    // With room again the same save writes the new state.
    p.presetManager->savePresetInternal (nullptr, file);
    EXPECT_EQ (contentOf (file), stateOf (p));
}

// Construction while writes fail must create the folder but leave no empty or partial Default.rcp,
// so the next construction writes a whole one.
TEST_F (PresetStore, AFullDiskAtTheFirstStartLeavesNoEmptyDefault)
{
    {
        ScopedFileSizeLimit fullDisk (16);
        ASSERT_TRUE (fullDisk.isApplied());
        GuipluginAudioProcessor p;
    }

    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_TRUE (snapshot().empty());

    GuipluginAudioProcessor p;
    EXPECT_EQ (contentOf (presetFolder().getChildFile ("Default.rcp")), stateOf (p));
}

TEST_F (PresetStore, AnEmptyUnreadableOrDanglingDefaultIsRewritten)
{
    const auto defaultFile = presetFolder().getChildFile ("Default.rcp");
    const auto outside = outsideFolder();

    const struct
    {
        const char* description;
        // A case that returns false is skipped rather than failed.
        std::function<bool()> prepare;   // false: the case does not apply on this machine
    } cases[] {
        { "an empty file", [&] { return defaultFile.create().wasOk(); } },
        { "a file nobody may read", [&] { defaultFile.replaceWithText ("a preset");
                                          // With no permissions at all, only a non-root user is
                                          // really refused the read.
                                          return chmod (defaultFile.getFullPathName().toRawUTF8(), 0) == 0
                                              && geteuid() != 0; } },   // root reads it anyway
        { "a link to a missing file outside", [&] { return outside.getChildFile ("victim.rcp").createSymbolicLink (defaultFile, true); } },
        { "a link to an empty file outside", [&] { return outside.getChildFile ("victim.rcp").create().wasOk()
                                                          && outside.getChildFile ("victim.rcp").createSymbolicLink (defaultFile, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        removePresetFolders();
        outside.deleteRecursively();
        outside.createDirectory();
        presetFolder().createDirectory();

        if (! c.prepare())
            continue;

        // Whether the link's target existed before, so that construction can be checked to create
        // nothing outside.
        const auto outsideBefore = outside.getChildFile ("victim.rcp").exists();
        GuipluginAudioProcessor p;

        // Default.rcp must be rewritten as a regular file in place of the link, not written
        // through it.
        EXPECT_FALSE (defaultFile.isSymbolicLink());
        EXPECT_EQ (contentOf (defaultFile), stateOf (p));
        EXPECT_EQ (snapshot().size(), 1u);   // Default.rcp alone, no temporary file
        EXPECT_EQ (outside.getChildFile ("victim.rcp").exists(), outsideBefore);
        // The outside target stays empty or absent (a missing file reports size 0).
        EXPECT_EQ (outside.getChildFile ("victim.rcp").getSize(), 0);
    }
}

TEST_F (PresetStore, SavingOverALinkReplacesTheLinkNotItsTarget)
{
    const auto file = presetFolder().getChildFile ("Warm.rcp");
    const auto outside = outsideFolder();
    const auto victim = outside.getChildFile ("victim.rcp");

    // Runs once with the link pointing at a missing file and once at an existing one.
    for (const auto targetExists : { false, true })
    {
        SCOPED_TRACE (targetExists ? "a link to an existing file" : "a link to a missing file");
        GuipluginAudioProcessor p;
        setValues (p, nonDefaults());
        victim.deleteFile();

        if (targetExists)
            victim.replaceWithText ("someone else's file");

        file.deleteFile();
        // Makes Warm.rcp a symbolic link to victim, replacing any earlier entry.
        ASSERT_TRUE (victim.createSymbolicLink (file, true));

        p.presetManager->savePresetInternal (nullptr, file);

        // After the save, Warm.rcp is a regular file with the state, and victim is neither created
        // nor overwritten.
        EXPECT_FALSE (file.isSymbolicLink());
        EXPECT_EQ (contentOf (file), stateOf (p));
        EXPECT_EQ (victim.existsAsFile(), targetExists);

        if (targetExists)
        {
            EXPECT_EQ (victim.loadFileAsString(), "someone else's file");
        }
    }
}

TEST_F (PresetStore, AFolderThatTakesNoNewFileKeepsThePresetAndReportsTheFailure)
{
    // Root may create files in any folder: a tmpfs with room for one file stands in for a folder
    // that takes no new file; anyone else gets a folder without write permission. The preset in
    // it stays writable, but rewriting it in place could leave it cut: it is left as it was.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("locked");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Warm.rcp");
    const auto folderPath = folder.getFullPathName();
    const auto* path = folderPath.toRawUTF8();
    const auto asRoot = geteuid() == 0;

    // The tmpfs is mounted only as root; if the mount is refused, the test is skipped.
    if (asRoot && ::mount ("tmpfs", path, "tmpfs", 0, "nr_inodes=2") != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

    juce::MemoryBlock longer (64 * 1024);
    longer.fillWith ('x');
    // The preset is written while the folder still accepts files, 64 KiB so that a cut rewrite
    // would show.
    file.replaceWithData (longer.getData(), longer.getSize());

    if (! asRoot)
        chmod (path, 0555);

    GuipluginAudioProcessor p;
    setValues (p, nonDefaults());
    // The save must fail without creating a file beside the preset and without touching the
    // preset's bytes.
    const auto result = p.presetManager->savePresetInternal (nullptr, file);
    // The listing and the content are read before unmounting, because unmounting the tmpfs
    // discards what is in it.
    const auto names = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    const auto content = contentOf (file);

    // Restores the folder, so that later tests and the cleanup can remove it.
    if (asRoot)
        ::umount (path);
    else
        chmod (path, 0755);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    // Only Warm.rcp is in the folder: no temporary file remains.
    ASSERT_EQ (names.size(), 1);
    EXPECT_EQ (names[0], file);
    EXPECT_EQ (content, longer);
    // A failed save leaves the current preset name as it was.
    EXPECT_EQ (currentPreset (p), "Default");
}
} // namespace
