/*
 * Tests the previous, next, delete and save handlers by calling each one directly on a box built
 * by the fixture. After each call, pending messages are delivered so any load it started has run.
 * The checks cover the selected item, the shown text, knob1 (each written preset's Drive), the
 * tree's name and modified flag, and the files left on disk. Handler is a plain function pointer,
 * so table rows can hold the handler under test.
 */
#include "PresetTestSupport.h"

#include <functional>

namespace
{
using namespace PresetTestSupport;

using Handler = void (*) (PresetBox&);

// Adds helpers for writing a known set of presets, making a user-style pick, and locating the
// trash folder.
class PresetButtons : public PresetFixture
{
protected:
    // The presets A, B and C, with Drive at 1, 2 and 3 dB; no "Default".
    void writeThreePresets()
    {
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
        writePreset (p(), presetFolder().getChildFile ("B.rcp"), 2.0f);
        writePreset (p(), presetFolder().getChildFile ("C.rcp"), 3.0f);
    }

    // Selects an item as the user's pick does and waits for its load.
    void pick (int index)
    {
        // A synchronous notification acts as the user's pick; the delivery then lets its load
        // finish.
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        deliverPendingMessages();
    }

    static juce::File trashFolder()
    {
        // The delete tests clear this folder before and after, so their checks see only the files
        // they trashed.
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
    }
};

TEST_F (PresetButtons, PreviousAndNextStepAndWrap)
{
    // Each case gives the starting index, the handler and the expected index. The steps wrap:
    // previous from 0 gives 2, and next from 2 gives 0. With nothing selected (-1), next goes to
    // the first item and previous to the last. Since A, B and C hold Drive 1, 2 and 3, knob1
    // should end at expected + 1; for example, next from 1 lands on C at 3.
    const struct
    {
        int selected;
        Handler handler;
        const char* handlerName;
        int expected;
    } cases[] {
        { 1,  previousPresetClicked, "previous", 0 },
        { 1,  nextPresetClicked,     "next",     2 },
        { 0,  previousPresetClicked, "previous", 2 },
        { 2,  nextPresetClicked,     "next",     0 },
        { -1, nextPresetClicked,     "next",     0 },
        { -1, previousPresetClicked, "previous", 2 },
    };

    writeThreePresets();
    const char* names[] { "A", "B", "C" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.handlerName) + " from " + juce::String (c.selected));
        box.reset();
        // Values are reset so that only the handler's load can move knob1.
        setValues (p(), defaults());
        auto& b = makeBox();
        // No notification is sent, so setting the starting index loads nothing by itself.
        b.setSelectedItemIndex (c.selected, juce::dontSendNotification);

        c.handler (b);
        deliverPendingMessages();

        EXPECT_EQ (b.getSelectedItemIndex(), c.expected);
        EXPECT_EQ (b.getText(), names[c.expected]);
        EXPECT_EQ (value (p(), "knob1"), (float) (c.expected + 1));
        EXPECT_EQ (currentPreset (p()), names[c.expected]);
        EXPECT_EQ (presetModified (p()), juce::var (false));
    }
}

TEST_F (PresetButtons, ASingleItemOrNoItems)
{
    for (const bool single : { true, false })
    {
        for (const auto handler : { previousPresetClicked, nextPresetClicked })
        {
            SCOPED_TRACE (single ? "a single item" : "no items");
            box.reset();
            emptyPresetFolder();

            if (single)
                writePreset (p(), presetFolder().getChildFile ("Only.rcp"), 5.0f);

            auto& b = makeBox();

            // The single preset is loaded first, so a handler that reloaded it would be
            // indistinguishable only through the unchanged state check below.
            if (single)
                pick (0);

            const auto state = p().treeState->state;
            const auto values = valuesOf (p());

            handler (b);
            deliverPendingMessages();

            EXPECT_TRUE (sameState (state)) << "nothing is loaded";
            EXPECT_EQ (valuesOf (p()), values);
            EXPECT_EQ (b.getSelectedItemIndex(), single ? 0 : -1);
            EXPECT_EQ (b.getText(), single ? "Only" : "");
        }
    }
}

// With the marker shown, no item is selected. Next and previous then act as from -1 and load A or
// C. Delete has no selected item, so it removes nothing and leaves "B*" with Drive 0.
TEST_F (PresetButtons, WhileTheMarkerIsShownNothingIsSelected)
{
    writeThreePresets();

    const struct
    {
        Handler handler;
        const char* name;
        const char* shown;
        float drive;
    } cases[] {
        { nextPresetClicked,     "next",     "A",  1.0f },
        { previousPresetClicked, "previous", "C",  3.0f },
        { deletePresetClicked,   "delete",   "B*", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        box.reset();
        auto& b = makeBox();
        pick (1);
        // Setting Drive to 0 marks B as modified and clears the selection.
        setValues (p(), { { "knob1", 0.0f } });
        deliverPendingMessages();
        ASSERT_EQ (b.getText(), "B*");
        ASSERT_EQ (b.getSelectedItemIndex(), -1);

        c.handler (b);
        deliverPendingMessages();

        EXPECT_EQ (b.getText(), c.shown);
        EXPECT_EQ (value (p(), "knob1"), c.drive);
        // All three files remain, whichever handler ran.
        EXPECT_EQ (listedFiles (p()), juce::StringArray ({ "A.rcp", "B.rcp", "C.rcp" }));
    }
}

TEST_F (PresetButtons, SubFolderPresetsComeFirst)
{
    emptyPresetFolder();
    writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
    writePreset (p(), presetFolder().getChildFile ("Sub/S.rcp"), 5.0f);

    auto& b = makeBox();
    ASSERT_EQ (listedFiles (p()), juce::StringArray ({ "Sub/S.rcp", "A.rcp" }));

    // Nothing is selected at first, so the first next lands on S at index 0. The steps then go to
    // A, wrap forward to S, and wrap back to A before returning to S. The shown text is the file
    // name without its sub-folder.
    const std::pair<Handler, const char*> steps[] { { nextPresetClicked, "S" }, { nextPresetClicked, "A" },
                                                    { nextPresetClicked, "S" }, { previousPresetClicked, "A" },
                                                    { previousPresetClicked, "S" } };

    for (const auto& [handler, expected] : steps)
    {
        handler (b);
        deliverPendingMessages();
        EXPECT_EQ (b.getText(), expected);
        EXPECT_EQ (currentPreset (p()), expected);
    }
}

TEST_F (PresetButtons, DeleteMovesTheSelectedPresetToTheTrash)
{
    trashFolder().deleteRecursively();
    emptyPresetFolder();
    writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
    writePreset (p(), presetFolder().getChildFile ("A.rcp"), 1.0f);
    // "A.rcp" sorts first, so "Default" is the selected item at index 1.
    nameCurrentPreset ("Default");
    const auto content = presetFolder().getChildFile ("Default.rcp").loadFileAsString();

    auto& b = makeBox();
    ASSERT_EQ (b.getText(), "Default");
    ASSERT_EQ (b.getSelectedItemIndex(), 1);

    const auto state = p().treeState->state;
    const auto values = valuesOf (p());

    // Messages are not delivered yet: removing the file and clearing the name are checked as
    // immediate results of the call.
    deletePresetClicked (b);

    // No message is shown to the user for a successful delete.
    EXPECT_TRUE (told.isEmpty());
    EXPECT_FALSE (presetFolder().getChildFile ("Default.rcp").exists());
    EXPECT_EQ (listedFiles (p()), juce::StringArray ({ "A.rcp" }));
    EXPECT_EQ (b.getText(), "");
    EXPECT_EQ (b.getSelectedItemIndex(), -1);
    EXPECT_EQ (currentPreset (p()), "");
    EXPECT_EQ (presetModified (p()), juce::var (false));

    // Delivering afterwards still loads nothing, not even the remaining "A.rcp".
    deliverPendingMessages();
    EXPECT_TRUE (sameState (state)) << "nothing is loaded";
    EXPECT_EQ (valuesOf (p()), values);

    // The trash holds the file and where it came from, for a file manager to put it back.
    EXPECT_EQ (trashFolder().getChildFile ("files/Default.rcp").loadFileAsString(), content);
    // The three lines checked are the header, the original path, and a deletion date whose value
    // is not compared.
    const auto lines = juce::StringArray::fromLines (trashFolder().getChildFile ("info/Default.rcp.trashinfo").loadFileAsString());
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + presetFolder().getChildFile ("Default.rcp").getFullPathName());
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate=")) << lines[2];

    // A second delete with nothing selected does nothing.
    deletePresetClicked (b);
    EXPECT_EQ (listedFiles (p()), juce::StringArray ({ "A.rcp" }));

    trashFolder().deleteRecursively();
}

// A pick whose load has not run yet, while the preset has no name and is marked modified: the
// delete still leaves the state clean.
TEST_F (PresetButtons, DeleteBeforeAPickHasLoadedLeavesTheStateClean)
{
    writeThreePresets();
    p().treeState->state.setProperty ("Current_Selected_Preset", "", nullptr);
    p().treeState->state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    auto& b = makeBox();
    ASSERT_EQ (b.getText(), "*");

    // The pick of B (Drive 2) is only queued; the delete runs before it is delivered and acts on
    // the item at index 1.
    b.setSelectedItemIndex (1, juce::sendNotificationAsync);
    deletePresetClicked (b);
    deliverPendingMessages();

    EXPECT_FALSE (presetFolder().getChildFile ("B.rcp").exists());
    EXPECT_EQ (presetModified (p()), juce::var (false));
    EXPECT_EQ (currentPreset (p()), "");
    EXPECT_EQ (b.getText(), "");
    EXPECT_EQ (b.getSelectedItemIndex(), -1);
    // knob1 stays at 0 because B's queued load never ran.
    EXPECT_EQ (value (p(), "knob1"), 0.0f) << "nothing is loaded";

    trashFolder().deleteRecursively();
}

TEST_F (PresetButtons, SaveAfterAChangeSelectsTheNewFileClean)
{
    // A null chosen name means the dialog is dismissed. "Alpha" sorts before "Default" and lands
    // at index 0, while "Warm" sorts after it at index 1. A dismissed dialog leaves the marked
    // "Default*" with nothing selected.
    const struct
    {
        const char* chosen; // nullptr: the dialog is dismissed
        const char* shown;
        int selected;
        juce::StringArray listed;
    } cases[] {
        { "Warm.rcp",  "Warm",     1,  { "Default.rcp", "Warm.rcp" } },
        { "Alpha.rcp", "Alpha",    0,  { "Alpha.rcp", "Default.rcp" } },
        { nullptr,     "Default*", -1, { "Default.rcp" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen != nullptr ? c.chosen : "dismissed");
        box.reset();
        emptyPresetFolder();
        setValues (p(), defaults());
        writePreset (p(), presetFolder().getChildFile ("Default.rcp"), 0.0f);
        nameCurrentPreset ("Default");

        auto& b = makeBox();
        setValues (p(), { { "knob1", 6.0f } });
        deliverPendingMessages();
        ASSERT_EQ (b.getText(), "Default*");

        juce::File proposed;
        // This replaces the save dialog: it records the proposed file and returns the chosen file,
        // or an empty File to act as a dismissal.
        p().presetManager->chooseSaveFile = [&] (const juce::File& proposal, const juce::String&)
        {
            proposed = proposal;
            return c.chosen != nullptr ? presetFolder().getChildFile (c.chosen) : juce::File();
        };

        savePresetClicked (b);

        // The proposal is "New Preset.rcp" in the preset folder in every case.
        EXPECT_EQ (proposed, presetFolder().getChildFile ("New Preset.rcp"));
        EXPECT_EQ (b.getText(), c.shown);
        EXPECT_EQ (b.getSelectedItemIndex(), c.selected);
        EXPECT_EQ (listedFiles (p()), c.listed);

        // Nothing is loaded afterwards, not even the file just written.
        const auto state = p().treeState->state;
        deliverPendingMessages();
        EXPECT_TRUE (sameState (state));
        EXPECT_EQ (b.getText(), c.shown);
        EXPECT_EQ (value (p(), "knob1"), 6.0f);
        // The flag stays set only when nothing was saved.
        EXPECT_EQ (presetModified (p()), juce::var (c.chosen == nullptr));
    }
}
} // namespace
