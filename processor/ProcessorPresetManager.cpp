#include "ProcessorPresetManager.h"

#include "FileReplacement.h"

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

    // An empty or unreadable Default preset (left by a failed write, say) counts as missing.
    if (! defaultPreset.existsAsFile() || defaultPreset.getSize() == 0
        || ! juce::FileInputStream (defaultPreset).openedOk())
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

    // Parameter changes still pending for the tree reach its listeners now, before the preset is
    // marked unmodified, not in the middle of writing it.
    treeState.copyState();

    treeState.state.setPropertyExcludingListener (listenerToExclude, currentPresetId,
                                                  file.getFileNameWithoutExtension(), nullptr);
    treeState.state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);

    juce::MemoryBlock data;
    processor.getStateInformation (data);

    // The bytes go to a new file beside the target, which replaces the target only once they are
    // all on disk: a failed write leaves the previous preset as it was, and a link planted under
    // the preset's name is replaced rather than written through. Failures are not reported.
    FileReplacement replacement (file);

    if (replacement.isOpen())
    {
        if (data.getSize() > 0)
            replacement.write (data.getData(), data.getSize());

        replacement.commit();
        return;
    }

    // A folder that allows no new file but holds the preset as a writable file (not a link): the
    // file is rewritten in place from its start, as the only way left to save it there.
    if (file.existsAsFile() && ! file.isSymbolicLink() && file.hasWriteAccess())
    {
        juce::FileOutputStream stream (file, 16384);

        if (stream.openedOk() && stream.setPosition (0)
            && (data.getSize() == 0 || stream.write (data.getData(), data.getSize())))
            stream.truncate();
    }
}
