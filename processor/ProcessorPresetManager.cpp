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

    // An empty or unreadable Default preset (left by a failed write, say) counts as missing. A
    // failure to write it is not reported: there is nobody to tell yet.
    if (! defaultPreset.existsAsFile() || defaultPreset.getSize() == 0
        || ! juce::FileInputStream (defaultPreset).openedOk())
        savePresetInternal (nullptr, defaultPreset);

    setCurrentPresetFile (defaultPreset);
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

bool ProcessorPresetManager::showReplaceBox (const juce::String& title, const juce::String& message)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                               "Replace", "Cancel", nullptr, nullptr);
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    const juce::ScopedLock sl (stateLock);
    return currentPresetFile;
}

void ProcessorPresetManager::setCurrentPresetFile (const juce::File& file)
{
    const juce::ScopedLock sl (stateLock);
    currentPresetFile = file;
}

juce::Result ProcessorPresetManager::askForFile (juce::File& target)
{
    target = juce::File();

    // Copies: the dialogs run modal loops, during which the caller may replace the seams and the
    // host may destroy this store. After a dialog only these are used, and only while it exists.
    const juce::WeakReference<ProcessorPresetManager> store (this);
    const auto presetExtension = extension;
    const auto pattern = "*" + presetExtension;
    const auto choose = chooseSaveFile;
    const auto confirm = confirmReplace;
    auto proposal = presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true);

    // A name typed without the extension gets it, as the file is listed only with it. The dialog
    // warned only about a file under the name as typed: where the full name is taken, the dialog
    // is shown again proposing it, and the second time such a name is typed the box asks. A link
    // whose target is missing the dialog takes for a free name: the box asks about it at once.
    // Either ask can be cancelled, and there are never more than two dialogs and one box.
    for (int asked = 1;; ++asked)
    {
        const auto chosen = choose (proposal, pattern);

        if (store == nullptr || chosen == juce::File())
            return juce::Result::ok();

        const auto typedWithExtension = chosen.hasFileExtension (presetExtension);
        const auto file = typedWithExtension ? chosen : chosen.getSiblingFile (chosen.getFileName() + presetExtension);

        if (file.isDirectory())
            return juce::Result::fail ("\"" + file.getFileName() + "\" is a folder (in " + file.getParentDirectory().getFullPathName()
                                       + "), which a preset cannot replace; choose another name.");

        const auto taken = file.exists() || file.isSymbolicLink();

        if (! taken || (typedWithExtension && file.exists()))
        {
            target = file;
            return juce::Result::ok();
        }

        if (! typedWithExtension && asked == 1)
        {
            proposal = file;
            continue;
        }

        const auto replace = confirm ("Replace the preset \"" + file.getFileNameWithoutExtension() + "\"?",
                                      "A preset named \"" + file.getFileName() + "\" already exists in "
                                          + file.getParentDirectory().getFullPathName()
                                          + ". Replacing it overwrites its settings.");

        if (replace && store != nullptr)
            target = file;

        return juce::Result::ok();
    }
}

juce::Result ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        // Nothing of this store is touched when it was destroyed during the dialogs (the answer is
        // then the empty file). A listener named before them may have gone: every one is told.
        if (const auto answer = askForFile (file); answer.failed() || file == juce::File())
            return answer;

        listenerToExclude = nullptr;
    }

    const juce::ScopedLock sl (stateLock);
    const auto name = file.getFileNameWithoutExtension();

    // The bytes that getStateInformation gives once the preset is named after the file; the
    // state itself is named only when they are on disk. copyState also passes parameter changes
    // still pending for the tree to its listeners now, before the preset is marked unmodified.
    auto named = treeState.copyState();
    named.setProperty (currentPresetId, name, nullptr);
    named.setProperty (presetModifiedId, false, nullptr);

    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream stream (data, false);
        named.writeToStream (stream);
    }

    // The bytes go to a new file beside the target, which replaces the target only once they are
    // all on disk: a failed write leaves the previous preset as it was, and a link planted under
    // the preset's name is replaced rather than written through.
    FileReplacement replacement (file);

    if (! replacement.isOpen())
        return replacement.getStatus();

    replacement.write (data.getData(), data.getSize());
    const auto result = replacement.commit();

    if (result.failed())
        return result;

    // The file first, so that a listener told of the new name finds the file it came from.
    currentPresetFile = file;
    treeState.state.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
    treeState.state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    return result;
}
