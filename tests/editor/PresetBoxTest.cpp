/*
 * Tests the preset selector box against presets written to a folder on disk and properties set on
 * the state tree. Each test prepares the folder or the tree, builds a box with makeBox, and lets
 * queued messages run with deliverPendingMessages before checking. The checks cover the shown
 * text, the selected index and the tree's name and modified flag. Table-driven tests call
 * box.reset() at the start of every case, so each box is built only on that case's files and
 * properties. Changes to the tree are checked only after pending messages are delivered, because
 * the box's answer may arrive through the message loop.
 */
#include "PresetTestSupport.h"

#include "editor/PresetLookAndFeel.h"
#include "support/MessageLoop.h"

#include <vector>

namespace
{
using namespace PresetTestSupport;

class PresetSelector : public PresetFixture {};

TEST_F (PresetSelector, ListsTheFolderAsMenusAndItems)
{
    // Each case lists the files to write (paths below the preset folder) and the empty folders to
    // create, with the expected menu and file order. In the menu string, a sub-menu is written as
    // name[...] and an item as name=id. In the first case, notes.txt is not listed, Sub comes
    // first with x=1, then A=2 and b=3 ignoring case. A folder name keeps only the part before its
    // dot ("Vintage.Bank" shows as "Vintage"), and an empty folder still appears as "Empty[]".
    const struct
    {
        const char* description;
        std::vector<const char*> files, folders;
        const char* menu;
        juce::StringArray listed;
    } cases[] {
        { "sub-folders first, then files by name ignoring case",
          { "b.rcp", "A.rcp", "notes.txt", "Sub/x.rcp" }, {},
          "Sub[x=1] A=2 b=3", { "Sub/x.rcp", "A.rcp", "b.rcp" } },
        { "a blank sorts before the dot", { "Bass.rcp", "Bass 2.rcp" }, {},
          "Bass 2=1 Bass=2", { "Bass 2.rcp", "Bass.rcp" } },
        { "an upper-case extension", { "X.RCP" }, {}, "X=1", { "X.RCP" } },
        { "a further dot in the name", { "My.Bank.rcp" }, {}, "My.Bank=1", { "My.Bank.rcp" } },
        { "a sub-folder with a dot", { "Vintage.Bank/v.rcp" }, {}, "Vintage[v=1]", { "Vintage.Bank/v.rcp" } },
        { "a sub-folder without presets", { "A.rcp" }, { "Empty" }, "Empty[] A=1", { "A.rcp" } },
        { "hidden entries count", { ".hidden.rcp", "A.rcp" }, {}, ".hidden=1 A=2", { ".hidden.rcp", "A.rcp" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The previous case's box goes before the folder is emptied, so the new box sees only this
        // case's entries.
        box.reset();
        emptyPresetFolder();

        for (const auto* name : c.files)
        {
            // The parent is created first so nested names such as "Sub/x.rcp" can be written; for
            // a top-level name the parent is the preset folder itself.
            presetFolder().getChildFile (name).getParentDirectory().createDirectory();
            presetFolder().getChildFile (name).replaceWithText ("x");
        }

        for (const auto* name : c.folders)
            presetFolder().getChildFile (name).createDirectory();

        auto& b = makeBox();

        EXPECT_EQ (describe (*b.getRootMenu()), c.menu);
        EXPECT_EQ (listedFiles (p()), c.listed);
        EXPECT_EQ (b.getNumItems(), c.listed.size());
        // After building, nextItemId is expected back at 1, while the item ids run from 1 in
        // listed order, as the loop below checks.
        EXPECT_EQ (b.nextItemId, 1);

        for (int i = 0; i < b.getNumItems(); ++i)
            EXPECT_EQ (b.getItemId (i), i + 1);
    }
}

TEST_F (PresetSelector, ShowsTheCurrentPresetClean)
{
    // Each case sets the current name and the modified flag on the tree before the box is built,
    // then gives the expected text and selected index. With the flag set, "*" follows the name
    // only when exactly one item matches it. Otherwise "*" is shown alone, and in both modified
    // cases no item is selected.
    const struct
    {
        const char* description;
        const char* current;
        bool modified;
        const char* shown;
        int selected;
    } cases[] {
        { "a listed name selects its item",                 "A",       false, "A",       1 },
        { "a name that two items share selects neither",     "Twin",    false, "Twin",    -1 },
        { "modified, with a shared name: the marker alone",  "Twin",    true,  "*",       -1 },
        { "case counts",                                     "a",       false, "a",       -1 },
        { "a name that matches no item is shown unchanged",  "Elsewhere", false, "Elsewhere", -1 },
        { "modified: the selected item's name and the marker", "A",     true,  "A*",      -1 },
        { "modified with no item: the marker alone",         "Elsewhere", true, "*",       -1 },
        { "no name: nothing shown",                          "",        false, "",        -1 },
    };

    emptyPresetFolder();

    // "Twin" is written twice, at the top and in Sub, so that name matches two items and selects
    // neither.
    for (const auto* name : { "Sub/Twin.rcp", "A.rcp", "Twin.rcp" })
        writePreset (p(), presetFolder().getChildFile (name), 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        box.reset();
        // Both properties are set before makeBox, so the box reads them when it is built.
        p().treeState->state.setProperty ("Current_Selected_Preset", c.current, nullptr);
        p().treeState->state.setProperty ("Preset_Has_Been_Modified", c.modified, nullptr);

        auto& b = makeBox();

        EXPECT_EQ (b.getText(), c.shown);
        EXPECT_EQ (b.getSelectedItemIndex(), c.selected);
        // The placeholder stays the same in every case, even when the shown text is empty.
        EXPECT_EQ (b.getTextWhenNothingSelected(), "No Preset Selected");
    }
}

TEST_F (PresetSelector, MarksAChangeAndPickingThePresetLoadsItClean)
{
    auto& b = makeBox();
    // The fixture's own folder holds a "Default" preset as its first item, which a new box shows
    // and selects.
    ASSERT_EQ (b.getText(), "Default");
    ASSERT_EQ (b.getSelectedItemIndex(), 0);
    const auto defaultValues = valuesOf (p());

    setValues (p(), { { "knob1", 6.0f } });
    deliverPendingMessages();

    EXPECT_EQ (b.getText(), "Default*");
    EXPECT_EQ (b.getSelectedItemIndex(), -1);
    EXPECT_EQ (presetModified (p()), juce::var (true));
    EXPECT_EQ (currentPreset (p()), "Default");

    // A second change while marked leaves the text as it was: the marker is not added twice.
    setValues (p(), { { "knob2", 12.5f } });
    deliverPendingMessages();
    EXPECT_EQ (b.getText(), "Default*");

    // Picking from the menu selects the item with an asynchronous notification.
    b.setSelectedId (1);
    deliverPendingMessages();

    // The load restores exactly the values captured before any change.
    EXPECT_EQ (valuesOf (p()), defaultValues);
    EXPECT_EQ (b.getText(), "Default");
    EXPECT_EQ (b.getSelectedItemIndex(), 0);
    EXPECT_EQ (presetModified (p()), juce::var (false));
    EXPECT_EQ (currentPreset (p()), "Default");
    EXPECT_FALSE (b.isLoading);

    // The box follows the loaded tree: the next change marks it again.
    setValues (p(), { { "knob1", 3.0f } });
    deliverPendingMessages();
    EXPECT_EQ (b.getText(), "Default*");
    EXPECT_EQ (b.modifiedValue.getValue(), juce::var (true));
}

// How the box answers each kind of change of the state tree: which text it shows and which item it
// selects. It never loads a preset: only the user's pick does (A holds Drive 1, B Drive 2; the
// state starts at Drive 9, so a load would show in Drive).
TEST_F (PresetSelector, AnswersEachChangeOfTheTree)
{
    // The property column is null for a parameter change, in which case knob2 is bumped. The drive
    // column is knob1, which stays at 9 in every case, showing that no case loads a preset. A new
    // name, listed or not, clears the modified flag even when the case started marked. Clearing
    // the flag reselects "A" at index 0.
    const struct
    {
        const char* description;
        bool startModified;
        const char* property;       // nullptr: a parameter value
        juce::var newValue;
        const char* shown;
        int selected;
        float drive;
        bool modifiedAfter;
    } cases[] {
        { "a parameter marks the clean preset",        false, nullptr,                    {},          "A*",       -1, 9.0f, true },
        { "a parameter keeps the marker",              true,  nullptr,                    {},          "A*",       -1, 9.0f, true },
        { "the flag set shows the marker",             false, "Preset_Has_Been_Modified", true,        "A*",       -1, 9.0f, true },
        { "the flag cleared selects the preset",       true,  "Preset_Has_Been_Modified", false,       "A",        0,  9.0f, false },
        { "a new listed name while marked",            true,  "Current_Selected_Preset",  "B",         "B",        1,  9.0f, false },
        { "a new listed name while clean",             false, "Current_Selected_Preset",  "B",         "B",        1,  9.0f, false },
        { "a new unlisted name while clean",           false, "Current_Selected_Preset",  "Unlisted",  "Unlisted", -1, 9.0f, false },
        { "a new unlisted name while marked",          true,  "Current_Selected_Preset",  "Unlisted",  "Unlisted", -1, 9.0f, false },
    };

    emptyPresetFolder();
    writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
    writePreset (p(), presetFolder().getChildFile ("B.rcp"), 2.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        box.reset();
        // Every case starts from Drive 9, the name "A" and its own starting flag, set before the
        // box is built.
        setValues (p(), { { "knob1", 9.0f }, { "knob2", 0.0f } });
        p().treeState->state.setProperty ("Current_Selected_Preset", "A", nullptr);
        p().treeState->state.setProperty ("Preset_Has_Been_Modified", c.startModified, nullptr);

        auto& b = makeBox();
        ASSERT_EQ (b.getText(), c.startModified ? "A*" : "A");

        if (c.property == nullptr)
            setValues (p(), { { "knob2", value (p(), "knob2") + 1.0f } });
        else
            p().treeState->state.setProperty (c.property, c.newValue, nullptr);

        deliverPendingMessages();

        EXPECT_EQ (b.getText(), c.shown);
        EXPECT_EQ (b.getSelectedItemIndex(), c.selected);
        EXPECT_EQ (value (p(), "knob1"), c.drive);
        EXPECT_EQ (presetModified (p()), juce::var (c.modifiedAfter));
    }
}

TEST_F (PresetSelector, NothingIsMarkedWhileNoSelectorIsOpen)
{
    makeBox();
    // The box is destroyed straight after building, so no selector is listening when the value
    // changes.
    box.reset();

    setValues (p(), { { "knob1", 6.0f } });
    deliverPendingMessages();
    EXPECT_EQ (presetModified (p()), juce::var (false));

    // A selector opened on a tree that says modified shows the marker.
    p().treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    EXPECT_EQ (makeBox().getText(), "Default*");
}

TEST_F (PresetSelector, APresetWhoseFileHasGoneAsksForAFile)
{
    // This preset lies outside the preset folder and holds Drive 9, so loading it shows in knob1.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Elsewhere.rcp");
    writePreset (p(), elsewhere, 9.0f);
    writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 4.0f);

    for (const bool answered : { false, true })
    {
        SCOPED_TRACE (answered ? "answered" : "cancelled");
        box.reset();
        auto& b = makeBox();
        ASSERT_EQ (listedFiles (p()), juce::StringArray ({ "Default.rcp", "Gone.rcp" }));

        // The file is kept under another name so it can be put back at the end of each pass; the
        // box still lists "Gone.rcp" after the deletion.
        presetFolder().getChildFile ("Gone.rcp").copyFileTo (presetFolder().getChildFile ("Gone.keep"));
        presetFolder().getChildFile ("Gone.rcp").deleteFile();

        std::vector<std::pair<juce::File, juce::String>> asked;
        // This replaces the open dialog: it records the folder and pattern it was asked with, and
        // returns the outside preset, or an empty File to act as a cancel.
        b.chooseOpenFile = [&] (const juce::File& folder, const juce::String& pattern)
        {
            asked.emplace_back (folder, pattern);
            return answered ? elsewhere : juce::File();
        };

        const auto state = p().treeState->state;
        const auto before = valuesOf (p());

        // Ids follow the listed order (Default=1, Gone=2), so this picks the deleted file.
        b.setSelectedId (2);
        deliverPendingMessages();

        ASSERT_EQ (asked.size(), 1u);
        EXPECT_EQ (asked[0].first, presetFolder());
        EXPECT_EQ (asked[0].second, "*.rcp");

        if (answered)
        {
            // The box names what was loaded, which is no listed item.
            EXPECT_EQ (value (p(), "knob1"), 9.0f);
            EXPECT_EQ (currentPreset (p()), "Elsewhere");
            EXPECT_EQ (b.currentPresetValue.getValue(), juce::var ("Elsewhere"));
            EXPECT_EQ (b.getText(), "Elsewhere");
            EXPECT_EQ (b.getSelectedItemIndex(), -1);
        }
        else
        {
            // Nothing loaded: the box shows the current preset as before the pick.
            EXPECT_TRUE (sameState (state));
            EXPECT_EQ (valuesOf (p()), before);
            EXPECT_EQ (b.getText(), "Default");
            EXPECT_EQ (b.getSelectedItemIndex(), 0);
        }

        // Restoring the file lets the next pass list "Gone.rcp" again.
        presetFolder().getChildFile ("Gone.keep").moveFileTo (presetFolder().getChildFile ("Gone.rcp"));
    }
}

TEST_F (PresetSelector, AFileThatHoldsNoStateLoadsNothing)
{
    // Both an empty file and plain text are read as holding no state.
    for (const auto* content : { "", "not a state" })
    {
        SCOPED_TRACE (juce::String ("\"") + content + "\"");
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
        // "X.rcp" sorts after "A.rcp", so it is the item at index 1 picked below.
        ASSERT_TRUE (presetFolder().getChildFile ("X.rcp").replaceWithText (content));
        nameCurrentPreset ("A");

        auto& b = makeBox();
        const auto state = p().treeState->state;
        const auto before = valuesOf (p());

        b.setSelectedItemIndex (1, juce::sendNotificationSync);
        deliverPendingMessages();

        EXPECT_TRUE (sameState (state));
        EXPECT_EQ (valuesOf (p()), before);
        EXPECT_EQ (b.getText(), "A");
        EXPECT_EQ (b.getSelectedItemIndex(), 0);
        EXPECT_FALSE (b.isLoading);

        // The box still follows the tree: a change marks the preset still loaded.
        setValues (p(), { { "knob1", value (p(), "knob1") + 1.0f } });
        deliverPendingMessages();
        EXPECT_EQ (b.getText(), "A*");
    }
}

// A look that notes the rows of the menus it draws.
struct RowRecorder : public PresetLookAndFeel
{
    // Each row is recorded with " (disabled)" appended when its item is disabled. The base look
    // then draws it, so the menu still paints as usual.
    void drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options) override
    {
        rows.add (item.text + (item.isEnabled ? "" : " (disabled)"));
        PresetLookAndFeel::drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
    }

    juce::StringArray rows;
};

TEST_F (PresetSelector, AnEmptyOrMissingFolderOffersOnlyTheDisabledEntry)
{
    for (const bool folderExists : { true, false })
    {
        SCOPED_TRACE (folderExists ? "empty folder" : "missing folder");
        box.reset();
        emptyPresetFolder();

        // The second pass removes the folder itself, so the box is built on a path that does not
        // exist.
        if (! folderExists)
            presetFolder().deleteRecursively();

        auto& b = makeBox();
        EXPECT_EQ (b.getNumItems(), 0);
        EXPECT_TRUE (p().presetManager->presetFiles.isEmpty());
        EXPECT_EQ (describe (*b.getRootMenu()), "");

        RowRecorder look;
        b.setLookAndFeel (&look);
        // The box is given a size and place so the popup has somewhere to open.
        b.setBounds (0, 0, 200, 30);

        // The menu window opens at once; the menu's timer closes it again on its first turn in
        // the message loop (this program is not the application in front): take it while it is open.
        b.showPopup();
        juce::Component* menuWindow = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (menuWindow = juce::Component::getCurrentlyModalComponent()) != nullptr; }));
        look.rows.clear();   // the menu window may already have painted itself on the display
        // Taking a snapshot makes the window paint now, which draws every row through the
        // recorder.
        menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());

        EXPECT_EQ (look.rows, juce::StringArray ({ "No Presets In Directory (disabled)" }));

        // The menu is closed and the box's look reset before the end of the pass, because the
        // recorder is a local that is destroyed then and must not stay in use.
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
        b.setLookAndFeel (nullptr);
    }
}
} // namespace
