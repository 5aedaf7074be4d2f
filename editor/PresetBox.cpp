#include "editor/PresetBox.h"

#include <filesystem>
#include <system_error>
#include <utility>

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
struct PresetBox::Scan
{
    juce::StringArray ancestors;    // real paths of the folders being scanned, the preset folder first
    int folders = 0, entries = 0;
};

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

    const juce::ScopedLock sl (manager.stateLock);
    updateValueRefs();
    manager.treeState.state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    relay.cancelPendingUpdate();

    // Under the store's lock, so that a host restoring the state on its own thread is not
    // telling this box, or the trees its values refer to, while they go.
    const juce::ScopedLock sl (manager.stateLock);
    manager.treeState.state.removeListener (this);
    modifiedValue.referTo (juce::Value());
    currentPresetValue.referTo (juce::Value());
}

PresetBox::DialogScope::DialogScope (PresetBox& boxToUse)
    : box (&boxToUse)
{
}

PresetBox::DialogScope::~DialogScope()
{
    if (box != nullptr)
        box->handleChangesFromOtherThreads();
}

//==============================================================================
void PresetBox::refreshMenu()
{
    manager.presetFiles.clear();

    {
        const juce::ScopedValueSetter<bool> own (selectingItself, true);
        clear (juce::sendNotificationSync);
    }

    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;
    showCurrentPreset();
}

void PresetBox::showCurrentPreset()
{
    const auto index = indexOfCurrentPreset();

    if (index >= 0)
        showItem (index);
    else
        showWithoutSelection (currentPresetValue.toString());

    if ((bool) modifiedValue.getValue())
        showWithoutSelection (getItemText (getSelectedItemIndex()) + "*");
}

// The selections the box makes itself are no pick and load nothing. They are announced at once,
// to a change handler that ignores them: the framework then drops any notification it still
// holds for an earlier selection, which would otherwise load the item selected now (selecting
// without a notification leaves that one queued).
void PresetBox::showItem (int index)
{
    const juce::ScopedValueSetter<bool> own (selectingItself, true);
    setSelectedItemIndex (index, juce::sendNotificationSync);
}

int PresetBox::indexOfCurrentPreset()
{
    const auto name = currentPresetValue.toString();
    const auto& files = manager.presetFiles;

    // The file the preset was loaded from or saved to, if it is listed.
    const auto presetFile = manager.getCurrentPresetFile();

    if (presetFile != juce::File() && presetFile.getFileNameWithoutExtension() == name)
    {
        if (const auto index = files.indexOf (presetFile); index >= 0)
            return index;

        for (int i = 0; i < files.size(); ++i)
        {
            std::error_code error;

            if (std::filesystem::equivalent (nativePath (files.getReference (i)), nativePath (presetFile), error))
                return i;
        }

        return -1;
    }

    // Else the name, when exactly one item has it: of several namesakes none is guessed.
    int found = -1;

    for (int i = 0; i < getNumItems(); ++i)
    {
        if (getItemText (i) == name)
        {
            if (found >= 0)
                return -1;

            found = i;
        }
    }

    return found;
}

void PresetBox::showWithoutSelection (const juce::String& shown)
{
    {
        const juce::ScopedValueSetter<bool> own (selectingItself, true);
        setSelectedId (0, juce::sendNotificationSync);
    }

    // The combo box's own setText would select the first item that has this text; its label
    // shows the text without selecting anything.
    for (auto* child : getChildren())
        if (auto* text = dynamic_cast<juce::Label*> (child))
            text->setText (shown, juce::dontSendNotification);

    repaint();
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    Scan scan;
    populateMenu (menu, folder, scan);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder, Scan& scan)
{
    ++scan.folders;
    scan.ancestors.add (canonicalPathOf (folder));
    const auto depth = scan.ancestors.size() - 1;

    juce::Array<juce::File> presets;
    CaseInsensitivePathOrder order;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (++scan.entries > maxEntriesPerScan)
            break;

        const auto file = entry.getFile();

        if (file.hasFileExtension (extension))
        {
            presets.addSorted (order, file);
        }
        else if (file.isDirectory() && depth < maxFolderDepth && scan.folders < maxFoldersPerScan)
        {
            // A folder that contains itself (a link back up the tree) would be scanned without
            // end: it is left out. Two ways to one folder elsewhere are both listed.
            if (scan.ancestors.contains (canonicalPathOf (file)))
                continue;

            juce::PopupMenu subMenu;
            populateMenu (subMenu, file, scan);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    scan.ancestors.remove (depth);

    for (const auto& file : presets)
    {
        const auto id = nextItemId++;
        menu.addItem (id, file.getFileNameWithoutExtension(), true, false);
        manager.presetFiles.add (file);
    }
}

void PresetBox::updateValueRefs()
{
    const juce::ScopedLock sl (manager.stateLock);
    auto& state = manager.treeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (manager.currentPresetId, nullptr, true));
    modifiedValue.referTo (state.getPropertyAsValue (manager.presetModifiedId, nullptr, true));
}

//==============================================================================
void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        {
            const juce::SpinLock::ScopedLockType sl (pendingLock);
            pending.propertyChanged = true;
        }

        relay.triggerAsyncUpdate();
        return;
    }

    if (isLoading)
        return;

    handlePropertyChange (property);
}

void PresetBox::valueTreeRedirected (juce::ValueTree&)
{
    // The box's own load binds to the tree it makes itself. Any other replacement (the host's,
    // also while a dialog is open) is handled later on the message thread, in the dialog's modal
    // loop or when the dialog ends.
    if (juce::MessageManager::existsAndIsCurrentThread() && restoringFromFile)
        return;

    {
        // Changes reported for the tree that went are of no interest any more.
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pending.treeReplaced = true;
        pending.propertyChanged = false;
    }

    relay.triggerAsyncUpdate();
}

void PresetBox::forgetPendingPropertyChanges()
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);
    pending.propertyChanged = false;
}

void PresetBox::handleChangesFromOtherThreads()
{
    const juce::ScopedLock sl (manager.stateLock);
    PendingChanges changes;

    {
        const juce::SpinLock::ScopedLockType psl (pendingLock);
        changes = std::exchange (pending, {});
    }

    // A replaced tree: the values follow the new one, and the menu shows its preset without
    // loading anything over the state just restored.
    if (changes.treeReplaced)
    {
        updateValueRefs();
        refreshMenu();
    }

    if (changes.propertyChanged && ! isLoading)
        handlePropertyChange ({});
}

void PresetBox::handlePropertyChange (const juce::Identifier& property)
{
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
        {
            showWithoutSelection (getItemText (getSelectedItemIndex()) + "*");
        }
        else
        {
            const auto index = indexOfCurrentPreset();

            if (index >= 0)
                showItem (index);
            else
                showWithoutSelection (state.getProperty (manager.currentPresetId).toString());
        }

        return;
    }

    state.setProperty (manager.presetModifiedId, false, nullptr);
    refreshMenu();
}

//==============================================================================
void PresetBox::loadSelectedPreset()
{
    if (selectingItself)
        return;

    const juce::Component::SafePointer<PresetBox> alive (this);
    const auto result = loadSelectedFile();

    // The window may have been closed while the dialog was open.
    if (alive == nullptr)
        return;

    // After a load this shows the file loaded; when nothing was loaded, what was shown before.
    if (result != LoadResult::nothingSelected)
        showCurrentPreset();
}

PresetBox::LoadResult PresetBox::loadSelectedFile()
{
    const auto index = getSelectedItemIndex();

    if (index == -1)
        return LoadResult::nothingSelected;

    auto file = juce::isPositiveAndBelow (index, manager.presetFiles.size()) ? manager.presetFiles.getReference (index)
                                                                           : juce::File();

    if (! file.exists())
    {
        // The dialog runs a modal loop, during which the host may close the window or restore
        // its state. A file the user picks is loaded over the state there is when the dialog
        // ends, and only while the box exists: once the window has closed, nothing is loaded.
        const auto choose = chooseOpenFile;
        juce::File chosen;
        bool boxExists = false;

        {
            const DialogScope dialog (*this);
            chosen = choose (manager.presetDirectory, "*" + manager.extension);
            boxExists = dialog.boxExists();
        }

        if (! boxExists || chosen == juce::File())
            return LoadResult::notLoaded;

        file = chosen;
    }

    juce::MemoryBlock data;

    if (! readPresetFile (file, maxPresetFileSize, data))
        return LoadResult::notLoaded;

    const juce::ScopedLock sl (manager.stateLock);
    const juce::ScopedValueSetter<bool> loading (isLoading, true);
    const auto previousState = manager.treeState.state;

    {
        const juce::ScopedValueSetter<bool> restoring (restoringFromFile, true);
        manager.processor.setStateInformation (data.getData(), (int) data.getSize());
    }

    updateValueRefs();

    if (manager.treeState.state == previousState)
        return LoadResult::notLoaded;

    // The preset is named after the file it came from, whatever name its bytes carry (a copy
    // made in a file manager carries the original's), and the file is remembered beside it.
    auto state = manager.treeState.state;
    state.setProperty (manager.currentPresetId, file.getFileNameWithoutExtension(), nullptr);
    state.setProperty (manager.presetModifiedId, false, nullptr);
    manager.setCurrentPresetFile (file);
    forgetPendingPropertyChanges();
    return LoadResult::loaded;
}

juce::File PresetBox::showOpenDialog (const juce::File& startFolder, const juce::String& filePattern)
{
    juce::FileChooser chooser ("Choose preset...", startFolder, filePattern, true);

    if (chooser.showDialog (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, nullptr))
        return chooser.getResult();

    return {};
}

void PresetBox::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
