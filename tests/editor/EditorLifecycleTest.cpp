#include "EditorTestSupport.h"

#include <fstream>

using namespace editortest;

namespace
{
// Built with a sanitizer that keeps memory of its own beside every allocation: AddressSanitizer
// (its quarantine holds freed memory) or ThreadSanitizer (its shadow and history of every address
// touched).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
constexpr bool builtWithMemoryKeepingSanitizer = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
constexpr bool builtWithMemoryKeepingSanitizer = true;
 #else
constexpr bool builtWithMemoryKeepingSanitizer = false;
 #endif
#else
constexpr bool builtWithMemoryKeepingSanitizer = false;
#endif

/** Resident memory of this process in kilobytes (Linux), or 0 when unknown. */
long residentKilobytes()
{
    std::ifstream statm ("/proc/self/statm");
    long size = 0, resident = 0;

    if (! (statm >> size >> resident))
        return 0;

    return resident * (long) (sysconf (_SC_PAGESIZE) / 1024);
}
} // namespace

using EditorLifecycle = EditorTest;

// The host opens and closes the window again and again while audio runs and the meters move:
// every open editor is torn down completely (its looks detached, its timers stopped, its window
// gone from the desktop) and memory does not grow with the openings.
TEST_F (EditorLifecycle, OpenAndCloseFiftyTimesWhileAudioRuns)
{
    AudioThread audio (*processor);
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks > 10; }));

    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    long residentAfterWarmUp = 0;

    for (int opening = 0; opening < 50; ++opening)
    {
        SCOPED_TRACE (opening);
        auto* editor = processor->createEditorIfNeeded();
        ASSERT_NE (dynamic_cast<GuipluginAudioProcessorEditor*> (editor), nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // Let the 33 ms timers run and paint a few frames of moving meters, while audio runs.
        const auto blocksBefore = audio.blocks.load();
        pumpFor (40);
        EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > blocksBefore; }));

        if (opening % 7 == 3)
            editor->setSize (550 + 20 * opening, (int) ((550 + 20 * opening) * 790.0 / 1100.0));

        processor->editorBeingDeleted (editor);   // as the format wrappers do before deleting it
        delete editor;
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);

        if (opening == 4)
            residentAfterWarmUp = residentKilobytes();
    }

    pumpFor (20);

    // 45 more openings may not hold on to memory (one editor's strips are tens of megabytes).
    // Under those sanitizers the resident size says nothing about our memory; the plain build
    // checks it, and AddressSanitizer's leak check at exit covers it there.
    if (! builtWithMemoryKeepingSanitizer)
    {
        const auto growth = residentKilobytes() - residentAfterWarmUp;
        EXPECT_LT (growth, 8 * 1024) << growth << " kB";
    }

    // The needle and the levels moved while the windows were open.
    EXPECT_GT (processor->meterLevels[2].value.load(), 0.0f);
    EXPECT_LT (processor->gainReductionValue.load(), 1.0f);
}
