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

// Moves the file to the desktop's trash where the platform has one, so that a slip can be undone;
// deletes it only where there is none. An entry that is no regular file (a FIFO or a device named
// like a preset) is only unlinked: moving it across volumes would mean reading it. A failure is
// ignored.
void removePresetFile (const juce::File& file)
{
    if (! PresetBox::isRegularFile (file))
    {
        file.deleteFile();
        return;
    }

   #if JUCE_LINUX || JUCE_BSD
    if (! juce::File ("~/.Trash").isDirectory())
    {
        const auto files = homeTrash().getChildFile ("files");
        files.createDirectory();
        homeTrash().getChildFile ("info").createDirectory();

        // The name that JUCE's move gives the file inside the trash.
        const auto trashed = files.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension());

        if (! file.moveToTrash())
            file.deleteFile();
        else if (trashed.existsAsFile() && ! file.exists())
            writeTrashInfo (file, trashed);

        return;
    }
   #endif

    if (! file.moveToTrash())
        file.deleteFile();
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
    presetBox.manager.savePresetInternal (&presetBox, juce::File());
    presetBox.refreshMenu();
}

void deletePresetClicked (PresetBox& presetBox)
{
    const auto file = presetFileAt (presetBox, presetBox.getSelectedItemIndex());

    if (file == juce::File() || ! file.existsAsFile())
        return;

    removePresetFile (file);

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
