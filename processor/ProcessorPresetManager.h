#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The preset store: the preset folder, the preset file extension, the two state properties that
    name the current preset, and saving the processor's state as a preset file.

    A preset file holds exactly the bytes of the processor's getStateInformation; it is written
    beside its final name and moved there only when complete (see FileReplacement), and the
    current preset is named after it only then. The store also remembers which file the current
    preset was last loaded from or saved to, so that the editor acts on that file even where
    several presets share its name.

    The processor builds the store right after its parameter state; the constructor runs on that
    thread. savePresetInternal and the preset selector use it on the message thread, while the
    host may save or restore the state on a thread of its own: stateLock orders them. The save
    dialogs run modal loops, during which the host may remove the plug-in: a caller that outlives
    a dialog checks the store still exists through a juce::WeakReference before it goes on.
*/
class ProcessorPresetManager
{
public:
    /** Chooses the file a preset is saved to, given the proposed file and the file pattern;
        answers the empty file when the user dismisses the choice. */
    using SaveFileChooser = std::function<juce::File (const juce::File& proposal, const juce::String& filePattern)>;

    /** Asks the user whether an existing preset may be replaced, given the box's title and
        message; answers true only for "Replace" (false for "Cancel" or a dismissed box). */
    using ReplaceConfirmer = std::function<bool (const juce::String& title, const juce::String& message)>;

    /** Creates the preset folder if needed, names the current preset "Default" (not modified)
        and writes the "Default" preset when no such file exists or it is empty or unreadable. */
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& treeState,
                            const juce::File& presetDirectory);

    /** Saves the current state to the given file, or to a file the user chooses when it is the
        empty file (see askForFile). Only once the file is completely written are the two preset
        properties set, without telling listenerToExclude; a failed write changes neither them nor
        the previous file, and its reason is returned. A dismissed dialog, or a store destroyed
        while it was open, changes nothing and counts as no failure. A listener to spare is
        honoured only with a given file: one named before a dialog may be gone when it ends, so
        after a dialog every listener is told. */
    juce::Result savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Asks the user for the file to save a preset to, in the save dialog and, where needed, the
        box confirming a replacement. A name typed with ".rcp" is taken as the dialog gives it (the
        dialog has warned about replacing an existing file). A name typed without it gets it;
        where that names an existing entry, the dialog is shown once more with the full name
        proposed, and if the answer there again needs ".rcp" and names an existing entry,
        replacing it is confirmed in the box. A link counts as an existing entry even where its
        target is missing (which the dialog does not warn about: the box asks then too).

        Sets target to the empty file when the user cancels, or when the store is destroyed
        during a dialog (then nothing of it is touched again and no further dialog is shown).
        Fails, before any box, when the name is a folder's, which no preset can replace. */
    juce::Result askForFile (juce::File& target);

    /** The file the current preset was loaded from or saved to, or the empty file when the state
        came from elsewhere (the host) or the preset was deleted. Any thread; takes stateLock. */
    juce::File getCurrentPresetFile() const;

    /** Records the file the current preset was loaded from or saved to (the empty file forgets
        it). Any thread; takes stateLock. */
    void setCurrentPresetFile (const juce::File& file);

    /** "Sorvane/Presets/TarrockV2/" in the user's Documents folder. */
    static juce::File getDefaultPresetDirectory();

    /** The modal save dialog that chooseSaveFile uses unless it is replaced. */
    static juce::File showSaveDialog (const juce::File& proposal, const juce::String& filePattern);

    /** The modal "Replace" / "Cancel" box that confirmReplace uses unless it is replaced. */
    static bool showReplaceBox (const juce::String& title, const juce::String& message);

    //==============================================================================
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& treeState;
    juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    juce::Identifier currentPresetId { "Current_Selected_Preset" };
    juce::Array<juce::File> presetFiles;
    juce::File presetDirectory;
    juce::String extension { ".rcp" };

    /** Asked for the target file when savePresetInternal is given the empty file. */
    SaveFileChooser chooseSaveFile { showSaveDialog };

    /** Asked before a name typed without ".rcp" replaces the preset that has it with ".rcp"
        (which the dialog's own overwrite warning does not know about). */
    ReplaceConfirmer confirmReplace { showReplaceBox };

    /** Held while the state tree is replaced, written whole into bytes, or changed outside the
        parameter state's own timer: by the processor's state operations on whichever thread the
        host calls them, and by the preset selector and buttons on the message thread. It is
        always taken before the parameter state's own lock, and never on the audio thread. */
    juce::CriticalSection stateLock;

private:
    juce::File currentPresetFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
