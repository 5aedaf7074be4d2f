#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// Every test binary runs with HOME in a fresh temporary folder, so that nothing a test does
// (preset folders, settings files) reaches a real user's Documents or settings.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tarrock-test-home-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr)
        return 2;

    setenv ("HOME", home, 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_CONFIG_HOME");

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
