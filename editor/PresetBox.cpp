#include "editor/PresetBox.h"

#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path nativePath (const juce::File& file)
{
   #if JUCE_WINDOWS
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
   #else
    return std::filesystem::path (file.getFullPathName().toStdString());
   #endif
}

// The folder's path with every link resolved, so that two ways to one folder give one path.
juce::String canonicalPathOf (const juce::File& folder)
{
    std::error_code error;
    const auto canonical = std::filesystem::canonical (nativePath (folder), error);

    if (error)
        return folder.getFullPathName();

   #if JUCE_WINDOWS
    return juce::String (canonical.wstring().c_str());
   #else
    return juce::String (juce::CharPointer_UTF8 (canonical.string().c_str()));
   #endif
}

// Reads a preset file whole. Only a regular file of at most maxSize bytes is read: a folder, a
// FIFO or a device named like a preset, or a file far too large to be one, gives nothing.
bool readPresetFile (const juce::File& file, juce::int64 maxSize, juce::MemoryBlock& data)
{
    if (! PresetBox::isRegularFile (file))
        return false;

    std::error_code error;
    const auto size = std::filesystem::file_size (nativePath (file), error);

    if (error || size > (std::uintmax_t) maxSize)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // A file that grew since it was measured is still never read beyond the limit.
    stream.readIntoMemoryBlock (data, (juce::pointer_sized_int) maxSize + 1);
    return (juce::int64) data.getSize() <= maxSize;
}

// Orders files by full path, character by character without regard to case.
struct CaseInsensitivePathOrder
{
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
    }
};
} // namespace

//==============================================================================
bool PresetBox::isRegularFile (const juce::File& file)
{
    std::error_code error;
    return file != juce::File() && std::filesystem::is_regular_file (nativePath (file), error);
}

PresetBox::PresetBox (ProcessorPresetManager& managerToUse)
    : juce::ComboBox (juce::String()),
      manager (managerToUse),
      presetDirectory (managerToUse.presetDirectory),
      extension (managerToUse.extension)
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");
    onChange = [this] { loadSelectedPreset(); };
    updateValueRefs();
    manager.treeState.state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    manager.treeState.state.removeListener (this);
}

//==============================================================================
void PresetBox::refreshMenu()
{
    manager.presetFiles.clear();
    clear (juce::sendNotificationAsync);
    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if ((bool) modifiedValue.getValue())
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    juce::StringArray foldersScanned { canonicalPathOf (folder) };
    populateMenu (menu, folder, foldersScanned, 0);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder,
                              juce::StringArray& foldersScanned, int depth)
{
    juce::Array<juce::File> presets;
    CaseInsensitivePathOrder order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (extension))
        {
            presets.addSorted (order, file);
        }
        else if (file.isDirectory() && depth < maxFolderDepth)
        {
            // Each folder is listed once per scan: a link back into a folder already met (a link
            // loop, or a second way to one folder) is left out, so the scan always ends.
            const auto canonical = canonicalPathOf (file);

            if (foldersScanned.contains (canonical))
                continue;

            foldersScanned.add (canonical);

            juce::PopupMenu subMenu;
            populateMenu (subMenu, file, foldersScanned, depth + 1);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& file : presets)
    {
        const auto id = nextItemId++;
        menu.addItem (id, file.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (file);
    }
}

void PresetBox::updateValueRefs()
{
    auto& state = manager.treeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (manager.currentPresetId, nullptr, true));
    modifiedValue.referTo (state.getPropertyAsValue (manager.presetModifiedId, nullptr, true));
}

//==============================================================================
void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoading)
        return;

    auto state = manager.treeState.state;
    const bool modified = state.getProperty (manager.presetModifiedId);

    if (property != manager.currentPresetId && property != manager.presetModifiedId)
    {
        // Marking the preset modified comes back here, nested, and shows the marker.
        if (! modified)
            state.setProperty (manager.presetModifiedId, true, nullptr);

        return;
    }

    if (property == manager.presetModifiedId)
    {
        if (modified)
            setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
        else
            setText (state.getProperty (manager.currentPresetId).toString(), juce::sendNotificationAsync);

        return;
    }

    state.setProperty (manager.presetModifiedId, false, nullptr);
    refreshMenu();
}

void PresetBox::loadSelectedPreset()
{
    const juce::ScopedValueSetter<bool> loading (isLoading, true);

    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    auto file = juce::isPositiveAndBelow (index, manager.presetFiles.size()) ? manager.presetFiles.getReference (index)
                                                                           : juce::File();

    if (! file.exists())
    {
        const auto chosen = chooseOpenFile (manager.presetDirectory, "*" + manager.extension);

        if (chosen != juce::File())
            file = chosen;
    }

    juce::MemoryBlock data;

    if (! readPresetFile (file, maxPresetFileSize, data))
        return;

    manager.processor.setStateInformation (data.getData(), (int) data.getSize());
    updateValueRefs();
}

juce::File PresetBox::showOpenDialog (const juce::File& startFolder, const juce::String& filePattern)
{
    juce::FileChooser chooser ("Choose preset...", startFolder, filePattern, true);

    if (chooser.showDialog (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, nullptr))
        return chooser.getResult();

    return {};
}
