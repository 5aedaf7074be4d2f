/*
 * Tests that the preset box loads nothing from an entry that carries a preset's name but is no
 * readable preset, loads files only up to its size limit, and scans looping, shared and deep
 * folders within bounds. Each kind of entry in the table is built at a path over a freshly emptied
 * preset folder and a rebuilt box. expectNothingLoaded times one explicit load and compares the
 * state tree and its serialized bytes before and after. The box, folder and processor belong to
 * the fixture and are shared by every case, so each loop round resets the box and empties the
 * folder before it builds its entry.
 */
#include "PresetTestSupport.h"
#include "support/FifoReleaser.h"
#include "support/MessageLoop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace
{
using namespace PresetTestSupport;

// What must end at once may take this long at most: generous, for it matters only to a load that
// hangs (a loaded or sanitized machine is slow, not stuck).
constexpr double promptlyMs = waitLimitMs;

// The entries named like a preset that are none.
struct Entry
{
    // Passed to SCOPED_TRACE, so a failure names the kind of entry it came from.
    const char* description;
    // Builds the entry at the given file. It gets the processor so that an entry can first write a
    // real preset there.
    std::function<void (GuipluginAudioProcessor&, const juce::File&)> make;
};

// Built once on the first call as a function-local static and shared by both tests that loop over
// it. Its lambdas capture nothing, so one table serves every fixture instance.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> table {
        { "a FIFO", [] (GuipluginAudioProcessor&, const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", [] (GuipluginAudioProcessor&, const juce::File& f) { ASSERT_TRUE (f.createDirectory()); } },
        { "a link to a device", [] (GuipluginAudioProcessor&, const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        { "a file far larger than any state", [] (GuipluginAudioProcessor& p, const juce::File& f) {
              // A valid state at its start: were it read, it would load.
              writePreset (p, f, 9.0f);
              // truncate extends the file with zeros to 256 << 20 = 268435456 bytes, so its size
              // alone exceeds any state, while its first bytes stay a loadable preset.
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 256 << 20), 0); } },
    };
    return table;
}

// Adds only the shared no-load check; the box, folder and helpers come from PresetFixture.
class PresetFaults : public PresetFixture
{
protected:
    // Loads the selected item with the entry made at the given place, and checks that it ends
    // promptly and loads nothing.
    void expectNothingLoaded (PresetBox& b, const juce::File& entry)
    {
        // Taken before the load, so the tree and its serialized bytes can both be compared with
        // what the load leaves behind.
        const auto state = p().treeState->state;
        const auto bytes = stateOf (p());

        // A load that waits on the FIFO for a writer is let go, and fails here instead of hanging.
        FifoReleaser watchdog (entry, (int) promptlyMs);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The load runs synchronously inside this call, so the counter difference is the whole
        // load in milliseconds.
        b.loadSelectedPreset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_LT (elapsed, promptlyMs);
        EXPECT_FALSE (watchdog.released) << "the load waited for a writer";
        EXPECT_TRUE (sameState (state)) << "nothing is loaded";
        EXPECT_EQ (stateOf (p()), bytes);
        // A refused load must not leave the box marked as busy loading.
        EXPECT_FALSE (b.isLoading);
    }
};

// X.rcp is listed because of its name alone, whatever it is. Selecting it and loading must neither
// load anything nor ask the open dialog, which is reserved for a file that has gone.
TEST_F (PresetFaults, AnEntryInTheFolderThatIsNoPresetLoadsNothing)
{
    for (const auto& entry : entries())
    {
        SCOPED_TRACE (entry.description);
        // The old box is destroyed before the folder is emptied, so the box made below scans only
        // this round's contents.
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
        const auto file = presetFolder().getChildFile ("X.rcp");
        entry.make (p(), file);

        auto& b = makeBox();
        // X.rcp must sit at index 1, after A.rcp, because the selection below relies on it.
        ASSERT_EQ (listedFiles (p()), juce::StringArray ({ "A.rcp", "X.rcp" }));

        bool asked = false;
        // Only records the call. Asking here would mean the existing entry was treated as a
        // missing file.
        b.chooseOpenFile = [&] (const juce::File&, const juce::String&) { asked = true; return juce::File(); };
        // dontSendNotification keeps the selection from starting a load itself, so the only load
        // is the explicit one in expectNothingLoaded.
        b.setSelectedItemIndex (1, juce::dontSendNotification);

        expectNothingLoaded (b, file);
        EXPECT_FALSE (asked);
        // After the refused load the box falls back to the text it showed before and has no
        // selection.
        EXPECT_EQ (b.getText(), "Default") << "the text shown before the pick";
        EXPECT_EQ (b.getSelectedItemIndex(), -1);
    }
}

// Gone.rcp is listed when the box is made and deleted afterwards. Loading index 0 then finds no
// file and asks the open dialog, which answers with the entry placed outside the preset folder.
TEST_F (PresetFaults, AnEntryPickedInTheDialogThatIsNoPresetLoadsNothing)
{
    const auto picked = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Picked/X.rcp");

    for (const auto& entry : entries())
    {
        SCOPED_TRACE (entry.description);
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 1.0f);
        // The folder is recreated each round, so the previous entry, which may be a FIFO, a folder
        // or a link, cannot block making the next one at the same path.
        picked.getParentDirectory().deleteRecursively();
        picked.getParentDirectory().createDirectory();
        entry.make (p(), picked);

        auto& b = makeBox();
        presetFolder().getChildFile ("Gone.rcp").deleteFile();

        bool asked = false;
        b.chooseOpenFile = [&] (const juce::File&, const juce::String&) { asked = true; return picked; };
        b.setSelectedItemIndex (0, juce::dontSendNotification);

        expectNothingLoaded (b, picked);
        EXPECT_TRUE (asked);
    }

    picked.getParentDirectory().deleteRecursively();
}

// The state is padded with zeros to exactly maxPresetFileSize bytes and then to one byte more. The
// first size must load Drive 9. The second must leave knob1 at 0, which setValues sets at the
// start of each round, so an earlier round's 9 cannot pass for a load.
TEST_F (PresetFaults, FilesUpToTheSizeLimitLoad)
{
    for (const auto size : { PresetBox::maxPresetFileSize, PresetBox::maxPresetFileSize + 1 })
    {
        SCOPED_TRACE (size);
        box.reset();
        setValues (p(), defaults());
        emptyPresetFolder();
        const auto file = presetFolder().getChildFile ("Padded.rcp");
        writePreset (p(), file, 9.0f);
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);

        auto& b = makeBox();
        b.setSelectedItemIndex (0, juce::dontSendNotification);
        b.loadSelectedPreset();

        EXPECT_EQ (value (p(), "knob1"), size <= PresetBox::maxPresetFileSize ? 9.0f : 0.0f);
    }
}

// Loop links back to the preset folder, Sub/Back links to its parent and Sub/Self links to itself.
// The scan must still end within promptlyMs and list each real file once.
TEST_F (PresetFaults, FolderLinksThatLeadBackAreListedOnce)
{
    emptyPresetFolder();
    writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
    writePreset (p(), presetFolder().getChildFile ("Sub/x.rcp"), 1.0f);
    ASSERT_TRUE (presetFolder().createSymbolicLink (presetFolder().getChildFile ("Loop"), true));
    ASSERT_EQ (::symlink ("..", presetFolder().getChildFile ("Sub/Back").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", presetFolder().getChildFile ("Sub/Self").getFullPathName().toRawUTF8()), 0);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto& b = makeBox();
    b.refreshMenu();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, promptlyMs);

    // Sub appears as a submenu holding x, followed by Default; Loop, Back and Self add no items.
    EXPECT_EQ (describe (*b.getRootMenu()), "Sub[x=1] Default=2");
    EXPECT_EQ (listedFiles (p()), juce::StringArray ({ "Sub/x.rcp", "Default.rcp" }));
}

// Unlike the loops above, two distinct links to one folder outside the preset folder lead to
// different paths, so s.rcp is listed once under each.
TEST_F (PresetFaults, TwoLinksToOneSharedFolderAreBothListed)
{
    emptyPresetFolder();
    const auto shared = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Shared");
    shared.deleteRecursively();
    writePreset (p(), shared.getChildFile ("s.rcp"), 1.0f);
    ASSERT_TRUE (shared.createSymbolicLink (presetFolder().getChildFile ("One"), true));
    ASSERT_TRUE (shared.createSymbolicLink (presetFolder().getChildFile ("Two"), true));

    makeBox();

    auto listed = listedFiles (p());
    // The listing is sorted before comparing, so the test does not depend on the order in which
    // the scan visits One and Two.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "One/s.rcp", "Two/s.rcp" }));
    shared.deleteRecursively();
}

TEST_F (PresetFaults, ManyLinksToSharedFoldersAreScannedWithinABound)
{
    // Twenty levels outside the preset folder, each linked three times from the level above: no
    // cycle, but 3^16 ways down. The scan stops at its bound of folders.
    emptyPresetFolder();
    const auto levels = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Levels");
    levels.deleteRecursively();

    // Levels L0 to L19 each get an empty p.rcp and three links x, y and z to the next level, so
    // the number of paths multiplies by three at every level.
    for (int level = 0; level < 20; ++level)
    {
        const auto folder = levels.getChildFile ("L" + juce::String (level));
        ASSERT_TRUE (folder.getChildFile ("p.rcp").create().wasOk());

        for (const auto* name : { "x", "y", "z" })
            ASSERT_TRUE (levels.getChildFile ("L" + juce::String (level + 1)).createSymbolicLink (folder.getChildFile (name), true));
    }

    ASSERT_TRUE (levels.getChildFile ("L0").createSymbolicLink (presetFolder().getChildFile ("Top"), true));

    auto& b = makeBox();

    // More items than maxFolderDepth shows that the scan went past a single chain; at most
    // maxFoldersPerScan shows that it stopped at its bound.
    EXPECT_GT (b.getNumItems(), PresetBox::maxFolderDepth);
    EXPECT_LE (b.getNumItems(), PresetBox::maxFoldersPerScan);
    levels.deleteRecursively();
}

// A chain of maxFolderDepth + 4 nested folders, d1 inside the preset folder, each holding one
// preset p<depth>.rcp. Only maxFolderDepth of the presets are listed.
TEST_F (PresetFaults, DeepFoldersAreListedToABoundedDepth)
{
    emptyPresetFolder();
    auto folder = presetFolder();

    for (int depth = 1; depth <= PresetBox::maxFolderDepth + 4; ++depth)
    {
        folder = folder.getChildFile ("d" + juce::String (depth));
        writePreset (p(), folder.getChildFile ("p" + juce::String (depth) + ".rcp"), 0.0f);
    }

    auto& b = makeBox();

    const auto listed = listedFiles (p());
    ASSERT_EQ (listed.size(), PresetBox::maxFolderDepth);
    // The first listed file must be p<maxFolderDepth>.rcp, the deepest preset kept.
    EXPECT_TRUE (listed[0].endsWith ("/p" + juce::String (PresetBox::maxFolderDepth) + ".rcp")) << listed[0];
    EXPECT_EQ (b.getNumItems(), PresetBox::maxFolderDepth);
}
} // namespace
