#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/ProcessorPresetManager.h"

#include <functional>

/** The editor's preset selector: a combo box listing the preset files of the preset folder, each
    sub-folder as a sub-menu, that loads a preset when it is picked and shows the current preset's
    name with "*" appended while the parameters differ from the preset last loaded or saved.

    Item index i, item ID i + 1 and entry i of the store's presetFiles always name the same
    preset, counted over the root menu and its sub-menus in menu order. The item shown selected
    is the file the current preset was loaded from or saved to, or else the only item with the
    preset's name; a name that several items share, or that none has, is shown with no item
    selected, so that the preset buttons never act on a file the user did not pick.

    Only the user's own pick of an item (from the menu, with the previous and next buttons, or in
    the open dialog it leads to) loads a preset file. What the box selects itself, rebuilding the
    list or showing the current preset, loads nothing and withdraws a change notification not yet
    delivered: a refresh never loads the file of the preset the state names, whose values may
    differ from the state's.

    The box listens to the processor's state tree to notice parameter changes, changes of the two
    preset properties and the replacement of the whole tree. The framework tells it on the thread
    that makes the change, which may be the host's: what the box does in response always happens
    on the message thread (a property change there at once, anything else posted to it, and
    handled at the latest when one of the box's modal dialogs ends, see DialogScope). Everything
    else is message thread only.
*/
class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    /** Chooses an existing preset file to open, given the folder to start in and the file
        pattern; answers the empty file when the user cancels. */
    using OpenFileChooser = std::function<juce::File (const juce::File& startFolder, const juce::String& filePattern)>;

    /** Tells the user why something they asked for was not done. */
    using MessageShower = std::function<void (const juce::String& title, const juce::String& message)>;

    explicit PresetBox (ProcessorPresetManager& manager);
    ~PresetBox() override;

    /** Marks the time while a modal dialog of the box or of the preset buttons is open (the open
        and save dialogs, the box confirming a replacement, a message box). The host may restore
        its state during the dialog's modal loop, on any thread: the box follows the new tree as at
        any other time, and where the message thread has not got to it yet, when the dialog ends,
        so that what the user chose in the dialog is acted on with the box bound to the state it is
        meant for. The box may be deleted during the dialog; the scope then does nothing. Message
        thread only.
    */
    class DialogScope
    {
    public:
        explicit DialogScope (PresetBox& box);
        ~DialogScope();

        /** False once the box has been deleted (the window closed during the dialog). */
        bool boxExists() const  { return box != nullptr; }

    private:
        juce::Component::SafePointer<PresetBox> box;
        JUCE_DECLARE_NON_COPYABLE (DialogScope)
    };

    /** Rebuilds the items and the store's presetFiles from the preset folder and restores the
        shown text from the state tree's two preset properties. Loads nothing. */
    void refreshMenu();

    /** Scans one folder into one menu: sub-folders first as sub-menus, in the order the file
        system lists them, then the folder's preset files by full path, ignoring case. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds modifiedValue and currentPresetValue to the current state tree. */
    void updateValueRefs();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** The change handler: loads the selected item's preset file, or asks for a file when it has
        gone, and names the current preset after the file loaded. When nothing is loaded (the
        dialog is cancelled, or the entry is no regular file, too large or holds no state), the
        box shows the current preset again as before the pick. Ignores the selections the box
        makes itself to show the current preset: they are no pick. */
    void loadSelectedPreset();

    /** Shows the current preset from the state tree's two properties, without rescanning. */
    void showCurrentPreset();

    /** The index of the item that names the current preset (see the class comment), or -1. */
    int indexOfCurrentPreset();

    /** Drops parameter changes reported from other threads and not yet handled: a load or save
        that has just happened covers them. */
    void forgetPendingPropertyChanges();

    /** The modal "Choose preset..." dialog that chooseOpenFile uses unless it is replaced. */
    static juce::File showOpenDialog (const juce::File& startFolder, const juce::String& filePattern);

    /** The message box that tellUser uses unless it is replaced; it does not block. */
    static void showMessage (const juce::String& title, const juce::String& message);

    /** True when the file is a regular file (following links): no folder, FIFO or device. */
    static bool isRegularFile (const juce::File& file);

    /** A preset holds a few kilobytes; anything above this is no preset and is never read. */
    static constexpr juce::int64 maxPresetFileSize = 1 << 20;

    /** Sub-folders deeper than this below the preset folder are not listed. */
    static constexpr int maxFolderDepth = 16;

    /** At most this many folders are scanned and this many entries looked at per refresh, so
        that many links to shared folders cannot make a scan explode. */
    static constexpr int maxFoldersPerScan = 1024;
    static constexpr int maxEntriesPerScan = 65536;

    //==============================================================================
    ProcessorPresetManager& manager;
    bool isLoading = false;           // while a picked file's state is taken and named: it marks no change
    int nextItemId = 1;
    juce::File presetDirectory;
    juce::String extension;
    juce::Value modifiedValue;
    juce::Value currentPresetValue;

    /** Asked for a file when the picked item's file no longer exists. */
    OpenFileChooser chooseOpenFile { showOpenDialog };

    /** Told when a save or delete could not be done. */
    MessageShower tellUser { showMessage };

private:
    struct Scan;
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder, Scan& scan);

    enum class LoadResult { nothingSelected, loaded, notLoaded };
    LoadResult loadSelectedFile();

    void showItem (int index);
    void showWithoutSelection (const juce::String& shown);
    void handlePropertyChange (const juce::Identifier& property);
    void handleChangesFromOtherThreads();

    // Changes the framework reported on another thread, for the message thread to handle.
    struct PendingChanges
    {
        bool treeReplaced = false, propertyChanged = false;
    };

    struct Relay : public juce::AsyncUpdater
    {
        explicit Relay (PresetBox& b) : box (b) {}
        void handleAsyncUpdate() override  { box.handleChangesFromOtherThreads(); }
        PresetBox& box;
    };

    juce::SpinLock pendingLock;
    PendingChanges pending;
    Relay relay { *this };

    bool selectingItself = false;     // while the box selects an item, or none, to show the current preset
    bool restoringFromFile = false;   // while loadSelectedFile gives the processor a preset's bytes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
