#include "EditorTestSupport.h"
#include "support/FifoReleaser.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace editortest;

namespace
{
const char* const xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

/** The inode of the entry itself (a link's own), or 0 when there is none. */
ino_t inodeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

juce::String nested (int depth)
{
    return xmlHeader + juce::String ("<PROPERTIES>") + juce::String::repeatedString ("<a>", depth);
}

/** Writes text to the file directly (no temporary file beside it). */
void writeText (const juce::File& f, const juce::String& text)
{
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk()) << f.getFullPathName();
    ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
    out.writeText (text, false, false, nullptr);
    out.flush();
    ASSERT_TRUE (out.getStatus().wasOk());
}

/** A folder below base whose full path is exactly length characters long. */
juce::File folderWithPathLength (const juce::File& base, int length)
{
    auto folder = base;

    for (auto remaining = length - base.getFullPathName().length(); remaining > 0;
         remaining = length - folder.getFullPathName().length())
        folder = folder.getChildFile (juce::String::repeatedString ("d", remaining > 201 ? 150 : remaining - 1));

    return folder;
}

/** A folder in which the settings file can be made but not renamed, whoever runs the test (root
    included): the settings file's path just fits the system's path limit, the longer name it
    would be set aside under does not. */
juce::File folderThatCannotSetAside (const juce::File& base)
{
    const auto limit = (int) PATH_MAX - 1;
    const auto nameLength = juce::String ("/TarrockV2.settings").length();
    return folderWithPathLength (base, limit - nameLength);
}

//==============================================================================
struct Damage
{
    const char* description;
    std::function<void (const juce::File& settings)> make;
};

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> table {
        // Overflowed the stack of the framework's XML parser.
        { "30,000 nested elements (90 KB)", [] (const juce::File& f) { writeText (f, nested (30000)); } },
        { "1,000 nested elements (3 KB)", [] (const juce::File& f) { writeText (f, nested (1000)); } },
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a document type that names a FIFO for an entity", [] (const juce::File& f) {
              ASSERT_EQ (::mkfifo (f.getSiblingFile ("entities").getFullPathName().toRawUTF8(), 0600), 0);
              writeText (f, xmlHeader + juce::String ("<!DOCTYPE PROPERTIES SYSTEM \"entities\">\n<PROPERTIES>\n"
                                                      "  <VALUE name=\"sizeRatio\" val=\"&e;\"/>\n</PROPERTIES>\n")); } },
        // A good file at its start: were it read, the window would open at full size.
        { "100 MB holding a ratio of 1.0 at its start", [] (const juce::File& f) {
              storeSizeRatio (1.0);
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 100 << 20), 0); } },
        { "a link to a device", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); } },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); } },
    };
    return table;
}

using SettingsFileCheck = EditorTest;

// The window opens at 0.75 over a damaged settings file, which is set aside beside it, as it was:
// the same entry (a link itself, not what it points to), nothing read or lost.
TEST_F (SettingsFileCheck, ADamagedFileIsSetAsideAndTheWindowOpensAtTheDefaultSize)
{
    for (const auto& damage : damages())
    {
        SCOPED_TRACE (damage.description);
        const auto folder = EditorSettings::folderInUse();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        const auto file = settingsFile();
        damage.make (file);
        const auto inode = inodeOf (file);
        ASSERT_NE (inode, (ino_t) 0);

        {
            FifoReleaser releaser (folder, 5000);
            auto editor = openEditor();
            EXPECT_EQ (editor->getWidth(), 825);
            EXPECT_EQ (editor->getHeight(), 592);
            EXPECT_FALSE (releaser.released) << "the window waited on a FIFO";
        }

        EXPECT_EQ (inodeOf (file.getSiblingFile ("TarrockV2.settings.damaged")), inode);
        EXPECT_EQ (storedSizeRatio(), 0.75);   // a new file
        EXPECT_TRUE (juce::File ("/dev/zero").exists());
    }
}

// A file of the settings' shape is read as it always was, and stays in place.
TEST_F (SettingsFileCheck, ASoundFileIsReadAsItStands)
{
    struct Case { const char* description; juce::String text; int width; };

    const Case cases[] {
        { "as JUCE writes it", xmlHeader + juce::String ("<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\"1.0\"/>\n</PROPERTIES>\n"), 1100 },
        { "edited by hand", juce::String::fromUTF8 ("\xef\xbb\xbf<!-- size -->\n<?xml version=\"1.0\"?>"
                                                    "<PROPERTIES ><VALUE name='sizeRatio' val='0.5'/></PROPERTIES>"), 550 },
        { "without values", xmlHeader + juce::String ("<PROPERTIES/>\n"), 825 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto folder = EditorSettings::folderInUse();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        writeText (settingsFile(), c.text);

        const auto o = EditorSettings::checkedOptions();
        EXPECT_EQ (o.folderName, EditorSettings::options().folderName);
        EXPECT_FALSE (o.doNotSave);

        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A damaged file that cannot be set aside is never opened: the settings come from the other
// location, or, with none left, live in memory at their defaults.
TEST_F (SettingsFileCheck, ADamagedFileThatStaysInPlaceIsNeverOpened)
{
    const auto base = EditorSettings::folderInUse();
    const auto stuck = folderThatCannotSetAside (base.getChildFile ("stuck")).getChildFile ("TarrockV2.settings");
    const auto good = base.getChildFile ("good").getChildFile ("TarrockV2.settings");
    const auto damagedText = nested (30000);

    ASSERT_TRUE (stuck.getParentDirectory().createDirectory());
    ASSERT_TRUE (good.getParentDirectory().createDirectory());
    writeText (stuck, damagedText);
    writeText (good, xmlHeader + juce::String ("<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\"1.0\"/>\n</PROPERTIES>\n"));

    const auto filesOf = [] (juce::PropertiesFile::Options o)
    {
        o.commonToAllUsers = false;
        const auto user = o.getDefaultFile();
        o.commonToAllUsers = true;
        return std::pair { user.getFullPathName(), o.getDefaultFile().getFullPathName() };
    };

    struct Case { const char* description; juce::File user, common, expected; };

    for (const auto& c : { Case { "all-users file", good, stuck, good }, Case { "user's file", stuck, good, good } })
    {
        SCOPED_TRACE (c.description);
        const auto o = EditorSettings::checkedOptions (EditorSettings::options(), c.user, c.common);
        EXPECT_EQ (filesOf (o), std::pair (c.expected.getFullPathName(), c.expected.getFullPathName()));
        EXPECT_FALSE (o.doNotSave);
        EXPECT_EQ (stuck.loadFileAsString(), damagedText);
    }

    // Both places are that file.
    EditorSettings::useFolder (stuck.getParentDirectory());
    const juce::ScopeGuard restoreFolder { [&base] { EditorSettings::useFolder (base); } };

    const auto o = EditorSettings::checkedOptions();
    const auto [user, common] = filesOf (o);
    EXPECT_EQ (user, common);
    EXPECT_FALSE (juce::File (user).exists());
    EXPECT_TRUE (o.doNotSave);

    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 825);
        EXPECT_EQ (editor->getHeight(), 592);
    }

    EXPECT_EQ (stuck.loadFileAsString(), damagedText);
    EXPECT_EQ (stuck.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
} // namespace
