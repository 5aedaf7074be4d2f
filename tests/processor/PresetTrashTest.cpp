#include <gtest/gtest.h>

#include "processor/PresetTrash.h"
#include "support/FileSizeLimit.h"
#include "support/PrivateMounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>

namespace
{
// Every entry below folder but the trash's own two folders: a file's bytes, a link's target
// after "-> ", another folder as nothing.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        auto& content = entries[file.getRelativePathFrom (folder)];
        juce::MemoryBlock bytes;

        if (file.isSymbolicLink())
            content = ("-> " + file.getNativeLinkedTarget()).toStdString();
        else if (file.existsAsFile() && file.loadFileAsData (bytes))
            content.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

    entries.erase ("files");
    entries.erase ("info");
    return entries;
}

bool entryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// Deterministic bytes of every value, so that a copy cut short or shifted does not match.
juce::MemoryBlock presetBytes (size_t size)
{
    juce::MemoryBlock bytes (size);

    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*> (bytes.getData())[i] = (uint8_t) ((i * 131 + i / 251) & 0xff);

    return bytes;
}

class PresetTrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base().deleteRecursively();
        ASSERT_TRUE (presetFolder().createDirectory());
    }

    void TearDown() override
    {
        mounts.reset();
        base().deleteRecursively();
    }

    static juce::File base()          { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("trash-test"); }
    static juce::File presetFolder()  { return base().getChildFile ("Presets"); }
    static juce::File trashFolder()   { return base().getChildFile ("Trash"); }
    static juce::File preset()        { return presetFolder().getChildFile ("Keep.rcp"); }

    static bool writePreset (size_t size)
    {
        const auto bytes = presetBytes (size);
        return preset().replaceWithData (bytes.getData(), bytes.getSize());
    }

    // A tmpfs on folder with the given options, as root in a mount namespace of this test's own,
    // and filler bytes in it (outside the trash's own folders).
    bool mountTmpfs (const juce::File& folder, const juce::String& options, size_t filler = 0)
    {
        if (! mounts)
            mounts.emplace();

        if (! mounts->mountTmpfs (folder, options))
            return false;

        const juce::MemoryBlock bytes (filler, true);
        return filler == 0 || folder.getChildFile ("filler").replaceWithData (bytes.getData(), bytes.getSize());
    }

    bool remountReadOnly (const juce::File& folder)  { return mounts && mounts->remountReadOnly (folder); }

    // The invariant: a preset leaves its folder only once its bytes are in the trash. Either the
    // move succeeded, the preset is gone from its folder, the trash holds it as it was (a link as
    // the same link) with the record of where it came from, and nothing else changed there; or
    // it failed, the preset is where it was as it was, the trash is as it was before, and the
    // result says why in a sentence.
    static void expectMovedWholeOrKept (const juce::Result& result, const std::string& presetBefore,
                                        const std::map<juce::String, std::string>& trashBefore)
    {
        auto trashAfter = snapshot (trashFolder());

        if (result.failed())
        {
            EXPECT_TRUE (result.getErrorMessage().endsWith (".")) << result.getErrorMessage();
            EXPECT_TRUE (snapshot (presetFolder())["Keep.rcp"] == presetBefore) << "the preset stays as it was";
            EXPECT_TRUE (trashAfter == trashBefore) << "nothing of the preset is left in the trash";
            return;
        }

        EXPECT_FALSE (entryExists (preset())) << "the preset left its folder";
        EXPECT_TRUE (trashAfter["files/Keep.rcp"] == presetBefore) << "its bytes are in the trash";

        const auto record = juce::StringArray::fromLines (trashFolder().getChildFile ("info/Keep.rcp.trashinfo").loadFileAsString());
        EXPECT_EQ (record[0], "[Trash Info]");
        EXPECT_EQ (record[1], "Path=" + preset().getFullPathName());
        EXPECT_TRUE (record[2].startsWith ("DeletionDate=")) << record[2];

        trashAfter.erase ("files/Keep.rcp");
        trashAfter.erase ("info/Keep.rcp.trashinfo");
        EXPECT_TRUE (trashAfter == trashBefore) << "nothing else is added to the trash";
    }

    // The size option of a tmpfs of so many memory pages, the unit in which it counts its room.
    const size_t page = (size_t) ::sysconf (_SC_PAGESIZE);
    juce::String pages (size_t count) const  { return "size=" + juce::String ((juce::int64) (count * page)); }

    std::optional<ScopedPrivateMounts> mounts;
};

//==============================================================================
TEST_F (PresetTrashTest, ANameInTheTrashFitsAFolderEntryWithItsRecord)
{
    const auto n = [] (int count) { return juce::String::repeatedString ("n", count); };
    const auto e = [] (int count) { return juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), count); };

    struct Case { juce::String name; int number; juce::String expected; };

    for (const auto& c : { Case { "Lead.rcp", 1, "Lead.rcp" }, Case { "Lead.rcp", 2, "Lead(2).rcp" },
                           Case { "Lead.rcp", 12, "Lead(12).rcp" }, Case { "Lead", 3, "Lead(3)" },
                           Case { n (250) + ".rcp", 1, n (241) + ".rcp" }, Case { n (250) + ".rcp", 2, n (238) + "(2).rcp" },
                           Case { e (125) + ".rcp", 1, e (120) + ".rcp" },    // 2-byte letters, cut between them
                           Case { "a" + e (124) + ".rcp", 1, "a" + e (120) + ".rcp" } })
    {
        SCOPED_TRACE (c.name + " " + juce::String (c.number));
        const auto name = PresetTrash::nameInTrash (presetFolder().getChildFile (c.name), c.number);
        EXPECT_EQ (name, c.expected);
        EXPECT_LE ((name + ".trashinfo").getNumBytesAsUTF8(), 255u);
    }
}

// Within one file system the preset is renamed into the trash: the same file, not a copy.
TEST_F (PresetTrashTest, OnOneFileSystemThePresetIsRenamed)
{
    ASSERT_TRUE (writePreset (834));
    const auto before = snapshot (presetFolder()).at ("Keep.rcp");

    struct stat original;
    ASSERT_EQ (::stat (preset().getFullPathName().toRawUTF8(), &original), 0);

    const auto result = PresetTrash (trashFolder()).moveToTrash (preset());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    expectMovedWholeOrKept (result, before, {});

    struct stat trashed;
    ASSERT_EQ (::stat (trashFolder().getChildFile ("files/Keep.rcp").getFullPathName().toRawUTF8(), &trashed), 0);
    EXPECT_EQ (trashed.st_ino, original.st_ino);
}

// Where ~/.Trash exists the preset goes there, as the framework puts files, without a record;
// a name taken there is numbered.
TEST_F (PresetTrashTest, WhereTheHomeHasADotTrashThePresetGoesThere)
{
    const auto dotTrash = juce::File ("~/.Trash");
    ASSERT_TRUE (dotTrash.createDirectory());
    const juce::ScopeGuard removeDotTrash { [dotTrash] { dotTrash.deleteRecursively(); } };

    for (const auto* expected : { "Keep.rcp", "Keep(2).rcp" })
    {
        ASSERT_TRUE (writePreset (834));
        const auto before = presetFolder().getChildFile ("Keep.rcp").loadFileAsString();

        const auto result = PresetTrash().moveToTrash (preset());
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (entryExists (preset()));
        EXPECT_EQ (dotTrash.getChildFile (expected).loadFileAsString(), before);
    }

    EXPECT_EQ (dotTrash.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_FALSE (juce::File ("~/.local/share/Trash").exists());
}

//==============================================================================
// The trash on another file system, failing at each point of the move: the record, the copy's
// entry, its bytes, its flush, the removal of the preset. Wherever it fails, the preset stays;
// where it succeeds, all of it is in the trash.
TEST_F (PresetTrashTest, APresetLeavesItsFolderOnlyOnceItsBytesAreInTheTrash)
{
    const auto trashFiles = trashFolder().getChildFile ("files");

    struct Case
    {
        const char* description;
        std::function<bool()> prepare;   // writes the preset; false: not possible on this machine
        juce::String told;               // "" where the preset is moved; else the end of the message
    };

    const Case cases[] {
        { "no room for the record",
          [&] { return mountTmpfs (trashFolder(), pages (1), page) && writePreset (834); },
          "could not record where it came from: No space left on device." },
        { "room for the record, not for the preset (two pages, one free)",
          [&] { return mountTmpfs (trashFolder(), pages (2), page) && writePreset (834); },
          "could not take it: No space left on device." },
        { "room for the record and part of the preset",
          [&] { return mountTmpfs (trashFolder(), pages (4), page) && writePreset (5 * page - 480); },
          "could not take it: No space left on device." },
        { "room for the record, no file left for the preset",
          [&] { return mountTmpfs (trashFolder(), pages (16) + ",nr_inodes=4") && writePreset (834); },
          "could not take it: No space left on device." },
        { "the trash read-only",
          [&] { return mountTmpfs (trashFolder(), pages (16)) && trashFiles.createDirectory()
                       && trashFolder().getChildFile ("info").createDirectory()
                       && remountReadOnly (trashFolder()) && writePreset (834); },
          "could not record where it came from: Read-only file system." },
        { "the trash's files read-only, its records not",
          [&] { return mountTmpfs (trashFiles, pages (16)) && remountReadOnly (trashFiles) && writePreset (834); },
          "could not take it: Read-only file system." },
        { "the preset's folder read-only",
          [&] { return mountTmpfs (presetFolder(), pages (16)) && writePreset (834) && remountReadOnly (presetFolder()); },
          "It could not be removed from its folder: Read-only file system." },
        { "the trash's disk full for files larger than the record (a file size limit)",
          [&] { return mountTmpfs (trashFolder(), pages (256)) && writePreset (20000); },
          "could not take it: File too large." },
        { "room for all of it",
          [&] { return mountTmpfs (trashFolder(), pages (16), page) && writePreset (5 * page - 480); },
          "" },
        { "room for all of it, the preset larger than a copy's chunk",
          [&] { return mountTmpfs (trashFolder(), pages (256)) && writePreset (300000); },
          "" },
        { "a link to a preset elsewhere",
          [&] { return mountTmpfs (trashFolder(), pages (16)) && writePreset (834)
                       && preset().moveFileTo (base().getChildFile ("elsewhere.rcp"))
                       && base().getChildFile ("elsewhere.rcp").createSymbolicLink (preset(), false); },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        mounts.reset();
        trashFolder().deleteRecursively();
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();

        if (! c.prepare())
        {
            std::cout << "Not possible on this machine (it needs root, to mount a file system), so not tried: "
                      << c.description << std::endl;
            continue;
        }

        const auto presetBefore = snapshot (presetFolder()).at ("Keep.rcp");
        const auto trashBefore = snapshot (trashFolder());

        const auto result = [&]
        {
            std::optional<ScopedFileSizeLimit> limit;

            if (juce::String (c.description).contains ("file size limit"))
                limit.emplace (4096);

            return PresetTrash (trashFolder()).moveToTrash (preset());
        }();

        EXPECT_EQ (result.wasOk(), c.told.isEmpty()) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().endsWith (c.told)) << result.getErrorMessage();
        expectMovedWholeOrKept (result, presetBefore, trashBefore);
    }
}

// The same over a generated table of free room on the trash's disk, for presets of several sizes:
// each is either moved whole or kept, and the trash holds nothing of a preset that stayed.
TEST_F (PresetTrashTest, EveryRoomOnTheTrashsDiskMovesThePresetWholeOrKeepsIt)
{
    int moved = 0, kept = 0;

    for (const auto size : { (size_t) 834, page, page + 1, 5 * page - 480, 17 * page + 1 })
    {
        for (int freePages = 0; freePages <= 20; ++freePages)
        {
            SCOPED_TRACE (juce::String (size) + " bytes, " + juce::String (freePages) + " pages free");
            mounts.reset();
            trashFolder().deleteRecursively();

            if (! mountTmpfs (trashFolder(), pages ((size_t) freePages + 1), page))
            {
                std::cout << "Not possible on this machine (it needs root, to mount a file system), so not tried." << std::endl;
                return;
            }

            ASSERT_TRUE (writePreset (size));
            const auto presetBefore = snapshot (presetFolder()).at ("Keep.rcp");
            const auto trashBefore = snapshot (trashFolder());

            const auto result = PresetTrash (trashFolder()).moveToTrash (preset());
            expectMovedWholeOrKept (result, presetBefore, trashBefore);
            ++(result.wasOk() ? moved : kept);
            EXPECT_TRUE (result.wasOk() || result.getErrorMessage().endsWith ("No space left on device."))
                << result.getErrorMessage();
        }
    }

    EXPECT_GT (moved, 0);
    EXPECT_GT (kept, 0);
}
} // namespace
