#include "editor/PresetButtonHandlers.h"

namespace
{
#if JUCE_LINUX || JUCE_BSD
// The home trash of the freedesktop.org trash specification, which JUCE uses when ~/.Trash does
// not exist. JUCE moves a file there only when the folder exists already; desktops make it on
// their first deletion, and so does this.
juce::File homeTrash()
{
    return juce::File ("~/.local/share/Trash");
}

// Records where a trashed file came from, so that a file manager can put it back.
void writeTrashInfo (const juce::File& original, const juce::File& trashed)
{
    const auto path = juce::URL (original).toString (false).fromFirstOccurrenceOf ("file://", false, false);

    homeTrash().getChildFile ("info").getChildFile (trashed.getFileName() + ".trashinfo")
        .replaceWithText ("[Trash Info]\nPath=" + path
                          + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n");
}
#endif

// Moves the file to the desktop's trash, so that a slip can be undone. Where the trash cannot
// take it, the file stays where it is and the reason is returned: a preset is never erased. An
// entry that is no regular file (a FIFO or a device named like a preset) holds no preset and is
// only unlinked: moving it across volumes would mean reading it.
juce::Result removePresetFile (const juce::File& file)
{
    if (! PresetBox::isRegularFile (file))
        return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("It could not be removed.");

   #if JUCE_LINUX || JUCE_BSD
    if (! juce::File ("~/.Trash").isDirectory())
    {
        const auto files = homeTrash().getChildFile ("files");
        files.createDirectory();
        homeTrash().getChildFile ("info").createDirectory();

        if (! files.isDirectory())
            return juce::Result::fail ("The trash folder " + files.getFullPathName() + " could not be made.");

        // The name that JUCE's move gives the file inside the trash.
        const auto trashed = files.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension());

        if (! file.moveToTrash() || file.exists())
        {
            // A copy into the trash (from another volume) that broke off is not left there.
            if (file.existsAsFile() && trashed.existsAsFile())
                trashed.deleteFile();

            return juce::Result::fail ("The trash (" + files.getFullPathName() + ") could not take it.");
        }

        if (trashed.existsAsFile())
            writeTrashInfo (file, trashed);

        return juce::Result::ok();
    }
   #endif

    if (! file.moveToTrash() || file.exists())
        return juce::Result::fail ("It could not be moved to the trash.");

    return juce::Result::ok();
}

// The file of the item at index, or the empty file when there is no such item.
juce::File presetFileAt (PresetBox& presetBox, int index)
{
    const auto& files = presetBox.manager.presetFiles;
    return juce::isPositiveAndBelow (index, files.size()) ? files.getReference (index) : juce::File();
}
} // namespace

//==============================================================================
void savePresetClicked (PresetBox& presetBox)
{
    // The save dialog runs a modal loop, during which the host may close the window: the preset
    // is still saved as the user asked, but the box is touched only while it exists.
    const juce::Component::SafePointer<PresetBox> alive (&presetBox);
    auto& manager = presetBox.manager;
    const auto result = manager.savePresetInternal (&presetBox, juce::File());

    if (alive == nullptr)
        return;

    if (result.failed())
    {
        // Nothing was written or renamed: the box keeps showing what it showed.
        presetBox.tellUser ("Preset not saved",
                            "The preset could not be saved: " + result.getErrorMessage()
                                + "\nThe previous preset file, if any, is unchanged.");
        return;
    }

    presetBox.forgetPendingPropertyChanges();
    presetBox.refreshMenu();
}

void deletePresetClicked (PresetBox& presetBox)
{
    const auto file = presetFileAt (presetBox, presetBox.getSelectedItemIndex());

    if (file == juce::File() || ! file.existsAsFile())
        return;

    if (const auto result = removePresetFile (file); result.failed())
    {
        presetBox.tellUser ("Preset not deleted",
                            "\"" + file.getFileNameWithoutExtension() + "\" was not deleted. " + result.getErrorMessage()
                                + "\nThe preset file is where it was.");
        return;
    }

    const juce::ScopedLock sl (presetBox.manager.stateLock);
    presetBox.manager.setCurrentPresetFile ({});
    presetBox.modifiedValue = false;
    presetBox.currentPresetValue = juce::String();
    presetBox.refreshMenu();
    presetBox.setSelectedId (0, juce::sendNotificationSync);
}

void previousPresetClicked (PresetBox& presetBox)
{
    const auto i = presetBox.getSelectedItemIndex();
    const auto target = i > 0 ? i - 1 : presetBox.getNumItems() - 1;

    presetBox.setSelectedId (presetBox.getItemId (target), juce::sendNotificationAsync);
}

void nextPresetClicked (PresetBox& presetBox)
{
    const auto n = presetBox.getNumItems();

    if (n == 0)
    {
        presetBox.setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    const auto target = (presetBox.getSelectedItemIndex() + 1) % n;
    presetBox.setSelectedId (presetBox.getItemId (target), juce::sendNotificationAsync);
}
