#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/ProcessorPresetManager.h"

#include <functional>

/** The editor's preset selector: a combo box listing the preset files of the preset folder, each
    sub-folder as a sub-menu, that loads a preset when it is picked and shows the current preset's
    name with "*" appended while the parameters differ from the preset last loaded or saved.

    Item index i, item ID i + 1 and entry i of the store's presetFiles always name the same
    preset, counted over the root menu and its sub-menus in menu order. The box listens to the
    processor's state tree to notice parameter changes and changes of the two preset properties.

    Message thread only.
*/
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    /** Chooses an existing preset file to open, given the folder to start in and the file
        pattern; answers the empty file when the user cancels. */
    using OpenFileChooser = std::function<juce::File (const juce::File& startFolder, const juce::String& filePattern)>;

    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    /** Rebuilds the items and the store's presetFiles from the preset folder and restores the
        shown text from the state tree's two preset properties. */
    void refreshMenu();

    /** Scans one folder into one menu: sub-folders first as sub-menus, in the order the file
        system lists them, then the folder's preset files by full path, ignoring case. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds modifiedValue and currentPresetValue to the current state tree. */
    void updateValueRefs();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The change handler: loads the selected item's preset file, or asks for a file when it has
        gone. Entries that are not regular files and files above maxPresetFileSize load nothing. */
    void loadSelectedPreset();

    /** The modal "Choose preset..." dialog that chooseOpenFile uses unless it is replaced. */
    static juce::File showOpenDialog (const juce::File& startFolder, const juce::String& filePattern);

    /** True when the file is a regular file (following links): no folder, FIFO or device. */
    static bool isRegularFile (const juce::File& file);

    /** A preset holds a few kilobytes; anything above this is no preset and is never read. */
    static constexpr juce::int64 maxPresetFileSize = 1 << 20;

    /** Sub-folders deeper than this below the preset folder are not listed. */
    static constexpr int maxFolderDepth = 16;

    //==============================================================================
    ProcessorPresetManager& manager;
    bool isLoading = false;
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String extension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    /** Asked for a file when the picked item's file no longer exists. */
    OpenFileChooser chooseOpenFile { showOpenDialog };

private:
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder,
                       juce::StringArray& foldersScanned, int depth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
