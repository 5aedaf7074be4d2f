#include "editor/PresetButtonHandlers.h"

#include "processor/PresetTrash.h"

namespace
{
// Moves the file to the desktop's trash, so that a slip can be undone; where the trash cannot
// take it, the file stays where it is and the reason is returned. An entry that is no regular
// file (a FIFO or a device named like a preset) holds no preset and is only unlinked: moving it
// across volumes would mean reading it.
juce::Result removePresetFile (const juce::File& file)
{
    if (! PresetBox::isRegularFile (file))
        return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("It could not be removed.");

    return PresetTrash().moveToTrash (file);
}

// Shows a message box through the box's tellUser, as one of its dialogs.
void tell (PresetBox& presetBox, const juce::String& title, const juce::String& message)
{
    const PresetBox::DialogScope dialog (presetBox);
    const auto tellUser = presetBox.tellUser;   // a copy: the box may go while it is shown
    tellUser (title, message);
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
    // The save dialogs run modal loops, during which the host may close the window, open another,
    // restore its state or remove the plug-in. What the user chose is done by what exists when
    // they end: the preset is saved, from the state there is then, while the store exists; this
    // box is spared and refreshed while it exists, and any other selector open then is told of
    // the new preset as a listener of the state.
    const juce::WeakReference<ProcessorPresetManager> store (&presetBox.manager);
    const juce::Component::SafePointer<PresetBox> box (&presetBox);
    juce::File file;
    auto result = juce::Result::ok();

    {
        const PresetBox::DialogScope dialog (presetBox);
        result = presetBox.manager.askForFile (file);
    }

    if (store == nullptr)
        return;

    if (result.wasOk() && file != juce::File())
        result = store->savePresetInternal (box.getComponent(), file);

    if (box == nullptr)
        return;

    if (result.failed())
    {
        // Nothing was written or renamed: the box keeps showing what it showed.
        tell (presetBox, "Preset not saved",
              "The preset could not be saved: " + result.getErrorMessage()
                  + "\nThe previous preset file, if any, is unchanged.");
        return;
    }

    if (file != juce::File())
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
        tell (presetBox, "Preset not deleted",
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
