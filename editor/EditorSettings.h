#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the editor keeps its one setting, "sizeRatio": an XML properties file "TarrockV2" with
    the suffix "settings", common to all users when that file can be written, else the user's own
    (JUCE's ApplicationProperties with the fallback of getCommonSettings (true)).

    JUCE reads both files (the user's and the all-users one, which the user's reads through to)
    as soon as the properties are first asked for, and its XML parser trusts what it reads: a
    deeply nested file overflows the stack, a FIFO blocks, a huge file takes seconds.
    checkedOptions looks at both files first and sets a damaged one aside, so that JUCE only ever
    opens a regular file of a settings file's size and shape.

    The test programs move the file into a folder of their own with useFolder, so that no test
    reaches the machine's settings (on Linux the all-users file lies outside HOME, under /var).
    Message thread only.
*/
namespace EditorSettings
{
    /** The storage options of the settings file; inside the folder given to useFolder, if any. */
    juce::PropertiesFile::Options options();

    /** The options to open the settings with, after checking both files: options() when each
        file is missing or sound, or was damaged and has been set aside (see checkedOptions
        below). */
    juce::PropertiesFile::Options checkedOptions();

    /** Checks the given user's and all-users files of the stated options, and sets each damaged
        one aside: renamed beside itself with the suffix ".damaged" (a link is renamed, never what
        it points to). Returns stated when every file is now missing or sound. When a damaged
        file cannot be set aside (its folder refuses the new name), JUCE must not open it: both
        files are then taken from the other location if that one is sound, else the settings
        live in memory only (defaults, never saved). */
    juce::PropertiesFile::Options checkedOptions (const juce::PropertiesFile::Options& stated,
                                                  const juce::File& userFile, const juce::File& commonFile);

    /** The window's scale that settings hold under "sizeRatio": the number its text is (white
        space around it allowed), or fallback where the value is missing or is no finite number
        ("abc", "", "0.7x", "nan"), as for a missing value. */
    double sizeRatio (const juce::PropertySet& settings, double fallback);

    /** What a settings file may hold at most: its one value takes about a hundred bytes. */
    constexpr juce::int64 maxFileBytes = 64 * 1024;

    /** The most markup ('<') a settings file may hold: it bounds how deeply JUCE's parser can
        recurse into it. A file of one value has four. */
    constexpr int maxMarkup = 64;

    /** Puts both settings files (the user's and the all-users one) into folder, for the rest of
        the process; an empty File brings back the platform's places. */
    void useFolder (const juce::File& folder);

    /** The folder given to useFolder, or an empty File. */
    juce::File folderInUse();
}
