#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the editor keeps its one setting, "sizeRatio": an XML properties file "TarrockV2" with
    the suffix "settings", common to all users when that file can be written, else the user's own
    (JUCE's ApplicationProperties with the fallback of getCommonSettings (true)).

    The test programs move the file into a folder of their own with useFolder, so that no test
    reaches the machine's settings (on Linux the all-users file lies outside HOME, under /var).
    Message thread only.
*/
namespace EditorSettings
{
    /** The storage options of the settings file; inside the folder given to useFolder, if any. */
    juce::PropertiesFile::Options options();

    /** Puts both settings files (the user's and the all-users one) into folder, for the rest of
        the process; an empty File brings back the platform's places. */
    void useFolder (const juce::File& folder);

    /** The folder given to useFolder, or an empty File. */
    juce::File folderInUse();
}
