#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/TemporaryHome.h"
#include "editor/EditorSettings.h"

// Every test binary runs with HOME in a fresh temporary folder, and the editor's settings files
// inside it, so that nothing a test does (preset folders, settings files) reaches a real user's
// Documents or the machine's settings.
int main (int argc, char** argv)
{
    auto homeTemplate = temporaryFolderTemplate ("tarrock-test-home");
    const char* home = useTemporaryHome (homeTemplate.data());

    if (home == nullptr)
        return 2;

    // The editor's settings file too: on Linux the all-users one would lie outside HOME.
    EditorSettings::useFolder (juce::File (home).getChildFile ("settings"));

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
