#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The preset store: the preset folder, the preset file extension, the two state properties that
    name the current preset, and saving the processor's state as a preset file.

    A preset file holds exactly the bytes of the processor's getStateInformation; it is written
    beside its final name and moved there only when complete (see FileReplacement). The processor
    builds the store right after its parameter state; the constructor runs on that thread, and
    savePresetInternal and the preset selector use it on the message thread.
*/
class ProcessorPresetManager
{
public:
    /** Chooses the file a preset is saved to, given the proposed file and the file pattern;
        answers the empty file when the user dismisses the choice. */
    using SaveFileChooser = std::function<juce::File (const juce::File& proposal, const juce::String& filePattern)>;

    /** Creates the preset folder if needed, names the current preset "Default" (not modified)
        and writes the "Default" preset when no such file exists or it is empty or unreadable. */
    ProcessorPresetManager (juce::AudioProcessor& processor,
                            juce::AudioProcessorValueTreeState& treeState,
                            const juce::File& presetDirectory);

    /** Saves the current state to the given file, or to a file the user chooses when it is the
        empty file. The two preset properties are set without telling listenerToExclude. */
    void savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** "Sorvane/Presets/TarrockV2/" in the user's Documents folder. */
    static juce::File getDefaultPresetDirectory();

    /** The modal save dialog that chooseSaveFile uses unless it is replaced. */
    static juce::File showSaveDialog (const juce::File& proposal, const juce::String& filePattern);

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
