#include "editor/EditorSettings.h"

namespace
{
    juce::File& settingsFolder()
    {
        static juce::File folder;
        return folder;
    }
}

juce::PropertiesFile::Options EditorSettings::options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TarrockV2";
    o.filenameSuffix = "settings";
    o.folderName = {};
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;

    // JUCE puts the file into the folder named here, as it stands, when the name is an absolute path.
    if (settingsFolder() != juce::File())
        o.folderName = settingsFolder().getFullPathName();

    return o;
}

void EditorSettings::useFolder (const juce::File& folder)
{
    settingsFolder() = folder;
}

juce::File EditorSettings::folderInUse()
{
    return settingsFolder();
}
