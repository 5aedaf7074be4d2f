#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "support/MessageLoop.h"

using namespace chaintest;

namespace
{
float oversamplerLatency (size_t factorExponent, bool integerLatency)
{
    juce::dsp::Oversampling<float> oversampler (2, factorExponent,
                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                true, false);
    oversampler.setUsingIntegerLatency (integerLatency);
    oversampler.initProcessing (512);
    return oversampler.getLatencyInSamples();
}

// The latency of the default tape model (no fractional share of its own oversampler) and the
// compressor oversampler, by the float rule: the sum is formed in float, then truncated once.
int expectedLatency (int os, int convolutionLatency)
{
    const auto base = (int) oversamplerLatency ((size_t) os, true) + convolutionLatency + 5;
    return os == 0 ? base : (int) (oversamplerLatency ((size_t) os, false) + (float) base);
}

/** The number of threads of this process. */
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The thread count once it reaches n, or the last count seen after a bounded wait: a thread
    that has been told to stop and joined can still be listed for a moment while it exits. */
int threadCountReaching (int n)
{
    auto count = countThreads();
    waitUntil ([&] { return count == n; }, [&] { juce::Thread::sleep (10); count = countThreads(); });
    return count;
}

/** The thread count once it has held still for a few reads (threads still exiting are gone). */
int settledThreadCount()
{
    auto count = countThreads();
    auto still = 0;

    waitUntil ([&] { return still >= 5; }, [&]
    {
        juce::Thread::sleep (10);
        const auto next = countThreads();
        still = next == count ? still + 1 : 0;
        count = next;
    });

    return count;
}

TEST (ChainPreparation, ProcessorsShareOneImpulseResponseLoaderThread)
{
    // A processor made and destroyed first starts whatever else the framework keeps running (its
    // timer thread); the loading thread ends with the last tape model.
    std::make_unique<GuipluginAudioProcessor>().reset();
    const auto before = settledThreadCount();

    {
        std::vector<std::unique_ptr<GuipluginAudioProcessor>> processors;

        for (int i = 0; i < 4; ++i)
        {
            processors.push_back (std::make_unique<GuipluginAudioProcessor>());
            EXPECT_EQ (threadCountReaching (before + 1), before + 1) << "processors: " << i + 1;
        }

        for (auto& p : processors)
        {
            prepare (*p, 2, 48000.0, 512);

            // Preparation carries out the loads still queued: every response is in use at once.
            EXPECT_TRUE (p->tapeProcessor.areImpulseResponsesInUse());
        }

        EXPECT_EQ (threadCountReaching (before + 1), before + 1);
    }

    EXPECT_EQ (threadCountReaching (before), before);
}

TEST (ChainPreparation, LevelFollowerAttacksAtOnceAndReleasesToOneOverE)
{
    LevelFollower follower;
    follower.prepare (44100.0f);

    EXPECT_EQ (follower.state, 0.0f);
    EXPECT_EQ (follower.attackCoef, 1.0f);
    EXPECT_NEAR (follower.releaseCoef, 0.00022673166f, 1.0e-8f);
    EXPECT_EQ (follower.releaseSeconds, 0.1f);

    EXPECT_EQ (follower.processSample (-1.0f), 1.0f);

    float level = 0.0f;
    for (int i = 0; i < 4410; ++i)
        level = follower.processSample (0.0f);

    EXPECT_NEAR (level, std::exp (-1.0f), 1.0e-3f);

    // A NaN input steps with the release coefficient; a later preparation starts again at 0.
    follower.state = 0.5f;
    EXPECT_TRUE (std::isnan (follower.processSample (std::numeric_limits<float>::quiet_NaN())));
    follower.prepare (48000.0f);
    EXPECT_EQ (follower.state, 0.0f);
}

struct LatencyCase
{
    int blockSize, os, convolutionLatency;
};

TEST (ChainPreparation, ReportsTapeConvolutionAndOversamplerLatency)
{
    for (const auto& c : { LatencyCase { 512, 0, 512 }, LatencyCase { 64, 0, 128 },
                           LatencyCase { 512, 1, 512 }, LatencyCase { 512, 2, 512 },
                           LatencyCase { 512, 3, 512 }, LatencyCase { 64, 3, 128 },
                           LatencyCase { 100, 2, 128 }, LatencyCase { 1000, 1, 1024 } })
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << ", os " << c.os);
        GuipluginAudioProcessor p;
        setParameter (p, "os", (float) c.os);
        prepare (p, 2, 48000.0, c.blockSize);
        EXPECT_EQ (p.getLatencySamples(), expectedLatency (c.os, c.convolutionLatency));
    }

    EXPECT_EQ (expectedLatency (0, 512), 517);
    EXPECT_EQ (expectedLatency (0, 128), 133);
}

TEST (ChainPreparation, RestoredOversamplingIsReportedByPreparationOnly)
{
    juce::MemoryBlock state;
    {
        GuipluginAudioProcessor source;
        setParameter (source, "os", 2.0f);
        juce::MemoryOutputStream stream (state, false);
        source.treeState->copyState().writeToStream (stream);
    }

    GuipluginAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    LatencyReports reports (p);

    prepare (p, 2, 44100.0, 512);
    EXPECT_EQ (reports.count, 1);
    EXPECT_EQ (p.getLatencySamples(), expectedLatency (2, 512));
    EXPECT_EQ (p.preparedOversamplingIndex, 2);
    EXPECT_EQ (p.lastOversamplingIndex, 2);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    EXPECT_EQ (reports.count, 1);
}

TEST (ChainPreparation, ChangeOfOversamplingInABlockIsReportedOnce)
{
    auto p = makeProcessor (2, 48000.0, 256);
    LatencyReports reports (*p);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    auto expectedReports = 0;

    for (int os : { 2, 2, 3, 3, 0, 1 })
    {
        const auto before = reports.count;

        if (expectedLatency (os, 256) != p->getLatencySamples())
            ++expectedReports;

        setParameter (*p, "os", (float) os);
        buffer.clear();
        p->processBlock (buffer, midi);

        EXPECT_EQ (p->lastOversamplingIndex, os);
        EXPECT_EQ (p->getLatencySamples(), expectedLatency (os, 256));
        EXPECT_LE (reports.count - before, 1);
    }

    EXPECT_EQ (reports.count, expectedReports);
    EXPECT_GE (reports.count, 3);
}

TEST (ChainPreparation, SecondPreparationReplacesOversamplersAndReportsOnlyAChange)
{
    auto p = makeProcessor (2, 48000.0, 512);
    const auto* firstOversampler = p->compressorOversamplers[0].get();
    LatencyReports reports (*p);

    prepare (*p, 2, 48000.0, 512);
    EXPECT_NE (p->compressorOversamplers[0].get(), firstOversampler);
    EXPECT_EQ (reports.count, 0);

    prepare (*p, 2, 48000.0, 64);
    EXPECT_EQ (reports.count, 1);
    EXPECT_EQ (p->getLatencySamples(), 133);
}

TEST (ChainPreparation, GainsStartSilentAndFadeInOverTwentyMilliseconds)
{
    auto p = makeProcessor (2, 48000.0, 480);

    for (auto* gain : { &p->driveGain, &p->outputGain, &p->dryGain, &p->wetGain, &p->driveCompensationGain })
    {
        EXPECT_EQ (gain->getGainLinear(), 0.0f);
        EXPECT_FALSE (gain->isSmoothing());
    }

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    buffer.clear();
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->outputGain.isSmoothing());

    buffer.clear();
    p->processBlock (buffer, midi);   // 960 samples = 20 ms at 48 kHz
    EXPECT_FALSE (p->outputGain.isSmoothing());
    EXPECT_NEAR (p->outputGain.getGainLinear(), 0.90268f, 1.0e-5f);

    // A later preparation keeps the targets without a new fade.
    prepare (*p, 2, 48000.0, 480);
    EXPECT_FALSE (p->outputGain.isSmoothing());
    EXPECT_NEAR (p->outputGain.getGainLinear(), 0.90268f, 1.0e-5f);
}

TEST (ChainPreparation, ReleaseClearsFilterStateAndTheNextBlockRuns)
{
    auto p = makeProcessor (2, 44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < 4; ++b)
    {
        fillMusic (buffer, b * 256, 44100.0);
        p->processBlock (buffer, midi);
    }

    p->releaseResources();

    // With cleared state, a zero input gives a zero output from each filter.
    const auto expectCleared = [] (auto& filters)
    {
        for (auto& filter : filters)
            EXPECT_EQ (filter.processSample (0.0f), 0.0f);
    };

    expectCleared (p->lowCutFilters);
    expectCleared (p->lowBellFilters);
    expectCleared (p->midBellFilters);
    expectCleared (p->highBellFilters);

    fillMusic (buffer, 1024, 44100.0);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}
} // namespace
