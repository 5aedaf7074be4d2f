// Runs the processor's processBlock inside RealtimeSanitizer's real-time scope: any heap
// allocation, blocking lock or system call made by a block in steady state makes the sanitizer
// print the call's stack and end the program with a non-zero status.
//
// Set-up (construction, preparation, loading the tape impulse responses) and parameter changes
// run outside the scope, as a host does them on other threads; so does the first block after each
// oversampling change, since a latency change notifies the host through the processor's listener
// lock. Everything else runs inside: every oversampling setting, every combination of the power,
// compressor, EQ and Type switches, random knob values, full and partial blocks, mono and stereo,
// and now and then a block through the host's bypass (processBlockBypassed).

#include "tests/processor/ChainTestSupport.h"
#include "tests/support/TemporaryHome.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();

namespace
{
/** True when the sanitizer's runtime is live: a child process that allocates inside the
    real-time scope must be stopped by it. Guards against a build that passes for lack of it. */
bool sanitizerCatchesAnAllocation()
{
    const auto child = fork();

    if (child == 0)
    {
        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDERR_FILENO);

        void* (*volatile allocate) (std::size_t) = std::malloc;   // not optimised away
        __rtsan_realtime_enter();
        auto* memory = allocate (64);
        __rtsan_realtime_exit();
        std::free (memory);
        _exit (0);
    }

    int status = 0;
    return child > 0 && waitpid (child, &status, 0) == child && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setNormalised (GuipluginAudioProcessor& p, const char* id, float value0to1)
{
    auto* parameter = p.treeState->getParameter (id);

    if (parameter == nullptr)
    {
        std::fprintf (stderr, "ProcessBlockRealtime: no parameter \"%s\"\n", id);
        std::exit (2);
    }

    parameter->setValueNotifyingHost (value0to1);
}

/** Runs the steady-state blocks of one channel layout; returns the number run inside the scope,
    or -1 when the impulse responses did not load in time. */
int runLayout (int channels)
{
    GuipluginAudioProcessor p;
    chaintest::prepare (p, channels, sampleRate, blockSize);

    if (! chaintest::waitForImpulseResponses (p, blockSize))
        return -1;

    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    const auto processOutside = [&]
    {
        buffer.setSize (channels, blockSize, false, false, true);
        chaintest::fillMusic (buffer, position, sampleRate);
        position += blockSize;
        p.processBlock (buffer, midi);
    };

    processOutside();

    static constexpr const char* switches[] { "poweR power", "ComP power", "EqP power",
                                              "TypeA power", "TypeB power", "TypeC power", "TypeD power" };
    static constexpr const char* knobs[] { "knob1", "knob2", "knob3", "knob4", "knob5", "knob6",
                                           "knob7", "knob8", "knob9", "knob10", "knob11" };
    std::mt19937 random (20260 + (unsigned) channels);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int inside = 0;

    for (int os = 0; os < 4; ++os)
    {
        setNormalised (p, "os", (float) os / 3.0f);
        processOutside();

        for (int combination = 0; combination < (1 << 7); ++combination)
        {
            for (int s = 0; s < 7; ++s)
                setNormalised (p, switches[s], (combination >> s) & 1 ? 1.0f : 0.0f);

            // Two blocks per setting: the one that sees the change and one after it.
            for (int b = 0; b < 2; ++b)
            {
                for (int k = 0; k < 3; ++k)
                    setNormalised (p, knobs[random() % std::size (knobs)], unit (random));

                // Full blocks, partial ones and now and then an empty one.
                const auto length = combination % 17 == 0 && b == 1 ? 0 : (combination % 3 == 0 ? 100 + b : blockSize);
                buffer.setSize (channels, length, false, false, true);
                chaintest::fillMusic (buffer, position, sampleRate);
                position += length;

                // Now and then the host's bypass takes the second block.
                __rtsan_realtime_enter();
                if (combination % 5 == 4 && b == 1)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                __rtsan_realtime_exit();
                ++inside;

                if (! chaintest::allFinite (buffer))
                {
                    std::fprintf (stderr, "ProcessBlockRealtime: non-finite output (%d channels, os %d)\n", channels, os);
                    std::exit (3);
                }
            }
        }
    }

    return inside;
}
} // namespace

int main()
{
    if (! sanitizerCatchesAnAllocation())
    {
        std::fprintf (stderr, "ProcessBlockRealtime: RealtimeSanitizer's runtime is not active\n");
        return 1;
    }

    // The preset store writes its "Default" preset under HOME: keep it out of the user's folders.
    auto homeTemplate = temporaryFolderTemplate ("tarrock-rtsan-home");
    const char* home = useTemporaryHome (homeTemplate.data());

    if (home == nullptr)
        return 2;

    auto result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        for (int channels : { 2, 1 })
        {
            const auto blocks = runLayout (channels);

            if (blocks < 0)
            {
                std::fprintf (stderr, "ProcessBlockRealtime: impulse responses not loaded (%d channels)\n", channels);
                result = 1;
                break;
            }

            std::printf ("ProcessBlockRealtime: %d channel(s): %d blocks inside the real-time scope, no violation\n",
                         channels, blocks);
        }
    }

    juce::File (home).deleteRecursively();
    return result;
}
