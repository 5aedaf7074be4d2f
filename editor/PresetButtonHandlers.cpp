#include "editor/PresetButtonHandlers.h"

#include "processor/FileReplacement.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
// The home trash of the freedesktop.org trash specification, which JUCE uses when ~/.Trash does
// not exist. Desktops make it on their first deletion, and so does this.
juce::File homeTrash()
{
    return juce::File ("~/.local/share/Trash");
}

// The name a file takes in the trash: its own, or numbered ("Lead(2).rcp") where that is taken,
// its stem cut (between characters) so that the record's name, this name + ".trashinfo", still
// fits in the 255 bytes of a folder entry.
juce::String trashNameFor (const juce::File& file, int number)
{
    const auto ending = (number > 1 ? "(" + juce::String (number) + ")" : juce::String()) + file.getFileExtension();
    const auto maxStemBytes = (size_t) (255 - (int) std::strlen (".trashinfo") - (int) ending.getNumBytesAsUTF8());

    return FileReplacement::cutToBytes (file.getFileNameWithoutExtension(), maxStemBytes) + ending;
}

bool entryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// Writes the record of where the file came from, so that a file manager can put it back, under
// the first free name in the trash, before the file goes there: the record is made only where no
// record of that name exists (O_EXCL), which reserves the name. Returns the file's place in the
// trash, or the empty file with the reason in failure when no record could be written.
juce::File writeTrashInfo (const juce::File& original, juce::String& failure)
{
    const auto files = homeTrash().getChildFile ("files");
    const auto info = homeTrash().getChildFile ("info");
    const auto path = juce::URL (original).toString (false).fromFirstOccurrenceOf ("file://", false, false);
    const auto record = ("[Trash Info]\nPath=" + path
                         + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n").toStdString();

    for (int number = 1; number <= 1000; ++number)
    {
        const auto name = trashNameFor (original, number);

        if (entryExists (files.getChildFile (name)))
            continue;

        const auto recordFile = info.getChildFile (name + ".trashinfo");
        const auto descriptor = ::open (recordFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (descriptor < 0 && errno == EEXIST)
            continue;

        if (descriptor < 0)
        {
            failure = std::strerror (errno);
            return {};
        }

        const auto written = ::write (descriptor, record.data(), record.size());
        auto error = written < 0 ? errno : (written != (ssize_t) record.size() ? ENOSPC : 0);

        if (::close (descriptor) != 0 && error == 0)
            error = errno;

        if (error != 0)
        {
            failure = std::strerror (error);
            recordFile.deleteFile();
            return {};
        }

        return files.getChildFile (name);
    }

    failure = "every name it could take there is taken";
    return {};
}
#endif

// Moves the file to the desktop's trash, so that a slip can be undone. Where the trash cannot
// take it, or cannot record where it came from, the file stays where it is and the reason is
// returned: a preset is never erased, nor put where it cannot be restored from. An entry that is
// no regular file (a FIFO or a device named like a preset) holds no preset and is only unlinked:
// moving it across volumes would mean reading it.
juce::Result removePresetFile (const juce::File& file)
{
    if (! PresetBox::isRegularFile (file))
        return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("It could not be removed.");

   #if JUCE_LINUX || JUCE_BSD
    if (! juce::File ("~/.Trash").isDirectory())
    {
        const auto files = homeTrash().getChildFile ("files");
        const auto info = homeTrash().getChildFile ("info");
        files.createDirectory();
        info.createDirectory();

        if (! files.isDirectory())
            return juce::Result::fail ("The trash folder " + files.getFullPathName() + " could not be made.");

        juce::String failure;
        const auto trashed = writeTrashInfo (file, failure);

        if (trashed == juce::File())
            return juce::Result::fail ("The trash (" + info.getFullPathName() + ") could not record where it came from: "
                                       + failure + ".");

        if (! file.moveFileTo (trashed) || file.exists())
        {
            // A copy into the trash (from another volume) that broke off is not left there, nor
            // the record of a file that is not there.
            if (file.existsAsFile() && trashed.existsAsFile())
                trashed.deleteFile();

            if (! trashed.exists())
                info.getChildFile (trashed.getFileName() + ".trashinfo").deleteFile();
            return juce::Result::fail ("The trash (" + files.getFullPathName() + ") could not take it.");
        }

        return juce::Result::ok();
    }
   #endif

    if (! file.moveToTrash() || file.exists())
        return juce::Result::fail ("It could not be moved to the trash.");

    return juce::Result::ok();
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
    // The save dialogs run modal loops, during which the host may close the window or restore
    // its state: the preset is still saved as the user asked, from the state there is then, but
    // the box is touched only while it exists.
    auto result = juce::Result::ok();

    {
        const PresetBox::DialogScope dialog (presetBox);
        result = presetBox.manager.savePresetInternal (&presetBox, juce::File());

        if (! dialog.boxExists())
            return;
    }

    if (result.failed())
    {
        // Nothing was written or renamed: the box keeps showing what it showed.
        tell (presetBox, "Preset not saved",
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
