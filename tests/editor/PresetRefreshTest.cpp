#include "PresetTestSupport.h"

#include <functional>
#include <thread>

namespace
{
using namespace PresetTestSupport;

// Only the user's own pick loads a preset file. Whatever rebuilds or refreshes the list (a save
// and each way it can end, a delete, a host restore, the window opening) leaves the sound as the
// state has it, even where the state names a preset whose file holds other values (the preset
// re-saved since, from another session), and the box shows what the state names.
class PresetRefresh : public PresetFixture
{
protected:
    static juce::File home()  { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // A host session that names "Lead", not modified, with Drive at 9 dB.
    static juce::MemoryBlock leadSession()
    {
        GuipluginAudioProcessor host;
        setValues (host, { { "knob1", 9.0f } });
        host.treeState->state.setProperty ("Current_Selected_Preset", "Lead", nullptr);
        host.treeState->state.setProperty ("Preset_Has_Been_Modified", false, nullptr);
        return stateOf (host);
    }

    // Opens the window on the session, with the presets Gone (Drive 1), Lead (Drive 3) and Other
    // (Drive 5) in the folder: the session names "Lead" while its file holds other values.
    void openOn (const juce::MemoryBlock& session)
    {
        box.reset();
        emptyPresetFolder();
        writePreset (p(), presetFolder().getChildFile ("Gone.rcp"), 1.0f);
        writePreset (p(), presetFolder().getChildFile ("Lead.rcp"), 3.0f);
        writePreset (p(), presetFolder().getChildFile ("Other.rcp"), 5.0f);
        restore (p(), session);
        makeBox();
    }

    // The save dialog answers the given names in turn (the last one repeats; "" cancels), and
    // the box confirming a replacement answers confirm. During the dialog (or the box) the host
    // may restore a session, which the modal loop delivers there.
    void answerSave (juce::StringArray names, bool confirm = false, std::function<void()> duringTheDialog = {},
                     bool duringTheBox = false)
    {
        auto& store = *p().presetManager;
        auto asked = std::make_shared<int> (0);

        store.chooseSaveFile = [names, asked, duringTheDialog, duringTheBox] (const juce::File&, const juce::String&)
        {
            const auto name = names[juce::jmin (++*asked, names.size()) - 1];

            if (duringTheDialog && ! duringTheBox)
                duringTheDialog();

            if (name.isEmpty())
                return juce::File();

            return juce::File::isAbsolutePath (name) ? juce::File (name) : presetFolder().getChildFile (name);
        };
        store.confirmReplace = [confirm, duringTheDialog, duringTheBox] (const juce::String&, const juce::String&)
        {
            if (duringTheDialog && duringTheBox)
                duringTheDialog();

            return confirm;
        };
    }

    juce::String selectedFile() const
    {
        const auto index = box->getSelectedItemIndex();
        return index < 0 ? juce::String() : processor->presetManager->presetFiles[index].getRelativePathFrom (presetFolder());
    }
};

TEST_F (PresetRefresh, NothingButTheUsersPickLoadsAPreset)
{
    const auto session = leadSession();
    const auto hostRestores = [&] { restore (*processor, session); deliverPendingMessages(); };
    const auto missingFolder = home().getChildFile ("missing/X.rcp").getFullPathName();
    const auto trash = home().getChildFile (".local/share/Trash");

    const struct
    {
        const char* description;
        std::function<void()> action;
        juce::String shown, selected;     // what the state names after it, and its file
    } cases[] {
        { "the window opening",
          [&] { box.reset(); makeBox(); },                                               "Lead", "Lead.rcp" },
        { "a host restore while the window is open",
          [&] { hostRestores(); },                                                       "Lead", "Lead.rcp" },
        { "a host restore on another thread",
          [&] { std::thread ([&] { restore (*processor, session); }).join(); },          "Lead", "Lead.rcp" },
        { "a save cancelled",
          [&] { answerSave ({ "" }); savePresetClicked (*box); },                        "Lead", "Lead.rcp" },
        { "a save cancelled after a host restore during the dialog",
          [&] { answerSave ({ "" }, false, hostRestores); savePresetClicked (*box); },   "Lead", "Lead.rcp" },
        { "a replacement declined",
          [&] { answerSave ({ "Other", "Other" }); savePresetClicked (*box); },         "Lead", "Lead.rcp" },
        { "a replacement declined after a host restore during the box",
          [&] { answerSave ({ "Other", "Other" }, false, hostRestores, true); savePresetClicked (*box); },
                                                                                         "Lead", "Lead.rcp" },
        { "a save that fails",
          [&] { answerSave ({ missingFolder }); savePresetClicked (*box); },             "Lead", "Lead.rcp" },
        { "a save",
          [&] { answerSave ({ "New.rcp" }); savePresetClicked (*box); },                 "New",  "New.rcp" },
        { "a replacement confirmed",
          [&] { answerSave ({ "Other", "Other" }, true); savePresetClicked (*box); },   "Other", "Other.rcp" },
        { "a delete",
          [&] { deletePresetClicked (*box); },                                           "",     "" },
        { "a delete that fails",
          [&] { trash.create(); deletePresetClicked (*box); },                           "Lead", "Lead.rcp" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        openOn (session);
        ASSERT_EQ (box->getText(), "Lead");
        ASSERT_EQ (value (p(), "knob1"), 9.0f);

        c.action();
        const auto state = p().treeState->state;
        deliverPendingMessages();

        EXPECT_TRUE (sameState (state)) << "no preset file is loaded";
        EXPECT_EQ (value (p(), "knob1"), 9.0f) << "the sound is the state's";
        EXPECT_EQ (currentPreset (p()), c.shown);
        EXPECT_EQ (presetModified (p()), juce::var (false));
        EXPECT_EQ (box->getText(), c.shown) << "the box shows what the state names";
        EXPECT_EQ (selectedFile(), c.selected);

        trash.deleteRecursively();
        trash.deleteFile();
    }
}

// The user's own picks still load: from the menu, with the previous and next buttons, and in the
// open dialog for an item whose file has gone.
TEST_F (PresetRefresh, TheUsersPickLoadsThePreset)
{
    const auto session = leadSession();
    const auto elsewhere = home().getChildFile ("Elsewhere.rcp");

    const struct
    {
        const char* description;
        std::function<void()> pick;
        juce::String shown;
        float drive;
    } cases[] {
        { "the menu",       [&] { box->setSelectedItemIndex (0, juce::sendNotificationAsync); }, "Gone",  1.0f },
        { "previous",       [&] { previousPresetClicked (*box); },                               "Gone",  1.0f },
        { "next",           [&] { nextPresetClicked (*box); },                                   "Other", 5.0f },
        { "the open dialog", [&] {
              presetFolder().getChildFile ("Gone.rcp").deleteFile();
              box->chooseOpenFile = [&] (const juce::File&, const juce::String&) { return elsewhere; };
              previousPresetClicked (*box); },                                                    "Elsewhere", 7.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        writePreset (p(), elsewhere, 7.0f);
        openOn (session);

        c.pick();
        deliverPendingMessages();

        EXPECT_EQ (value (p(), "knob1"), c.drive);
        EXPECT_EQ (currentPreset (p()), c.shown);
        EXPECT_EQ (presetModified (p()), juce::var (false));
    }

    elsewhere.deleteFile();
}
} // namespace
