#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/TemporaryHome.h"

// Every test binary runs with HOME in a fresh temporary folder, so that nothing a test does
// (preset folders, settings files) reaches a real user's Documents or settings.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tarrock-test-home-XXXXXX";
    const char* home = useTemporaryHome (homeTemplate);

    if (home == nullptr)
        return 2;

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
