#include "ProcessorPresetManager.h"

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& treeStateToUse,
                                                const juce::File& directory)
    : processor (processorToUse),
      treeState (treeStateToUse),
      presetDirectory (directory)
{
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    treeState.state.setProperty (currentPresetId, "Default", nullptr);
    treeState.state.setProperty (presetModifiedId, false, nullptr);

    const auto defaultPreset = presetDirectory.getChildFile ("Default" + extension);

    if (! defaultPreset.existsAsFile())
        savePresetInternal (nullptr, defaultPreset);
}

juce::File ProcessorPresetManager::getDefaultPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Sorvane/Presets/TarrockV2/");
}

juce::File ProcessorPresetManager::showSaveDialog (const juce::File& proposal, const juce::String& filePattern)
{
    juce::FileChooser chooser ("Choose output file location...", proposal, filePattern);

    const auto flags = juce::FileBrowserComponent::saveMode
                     | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    if (chooser.showDialog (flags, nullptr))
        return chooser.getResult();

    return {};
}

void ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        file = chooseSaveFile (presetDirectory.getNonexistentChildFile ("New Preset", extension, true),
                               "*" + extension);

        if (file == juce::File())
            return;
    }

    if (file.existsAsFile())
        file.deleteFile();

    // Parameter changes still pending for the tree reach its listeners now, before the preset is
    // marked unmodified, not in the middle of writing it.
    treeState.copyState();

    treeState.state.setPropertyExcludingListener (listenerToExclude, currentPresetId,
                                                  file.getFileNameWithoutExtension(), nullptr);
    treeState.state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);

    juce::MemoryBlock data;
    processor.getStateInformation (data);

    juce::FileOutputStream stream (file, 16384);

    if (! stream.openedOk())
        return;

    // A file that could not be deleted above is overwritten from its start, not appended to.
    if (stream.getPosition() > 0)
    {
        stream.setPosition (0);
        stream.truncate();
    }

    if (data.getSize() > 0)
        stream.write (data.getData(), data.getSize());
}
