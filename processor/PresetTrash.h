#pragma once

#include <juce_core/juce_core.h>

/** Moves preset files to the desktop's trash, so that a deletion can be undone.

    On Linux and the BSDs the trash is the freedesktop.org home trash (~/.local/share/Trash): the
    file goes into its files/ folder, and a record of where it came from (info/<name>.trashinfo)
    is written first, under the first name free in both folders, cut so that the record's name
    fits a folder entry. Where ~/.Trash exists, the file goes there without a record, as the
    framework puts it. Elsewhere the framework's trash is used.

    A file leaves its folder only once its bytes are safely in the trash: within one file system
    it is renamed; across file systems it is copied, the copy flushed to disk and compared with
    the file, and only then is the file removed. Whatever fails, the file stays where it was,
    neither a copy nor a record of it is left in the trash, and the result says why.

    The preset selector's Delete button calls it on the message thread; one call at a time.
*/
class PresetTrash
{
public:
    /** The desktop's trash. */
    PresetTrash();

    /** A trash of the freedesktop.org layout (files/ and info/) in the given folder. */
    explicit PresetTrash (const juce::File& homeTrashFolder);

    /** Moves the file (a link as a link) into the trash. On failure the file is where it was and
        the message is a sentence for the user, ending in the system's reason where there is one
        ("The trash (…/files) could not take it: No space left on device."). */
    juce::Result moveToTrash (const juce::File& file) const;

    /** The name a file takes in the trash: its own, or numbered ("Lead(2).rcp") for number 2 and
        above, its stem cut between characters so that this name + ".trashinfo" still fits in the
        255 bytes of a folder entry. */
    static juce::String nameInTrash (const juce::File& file, int number);

private:
    juce::File reserveName (const juce::File& file, juce::String& failure) const;

    juce::File files, info;   // info is the empty File where the trash keeps no records
};
