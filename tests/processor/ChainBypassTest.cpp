#include <gtest/gtest.h>

#include "ChainTestSupport.h"

#include <vector>

using namespace chaintest;

namespace
{
/** Drives a processor block by block with a continuous music signal, keeps the whole input, and
    checks that bypassed blocks give exactly the input of getLatencySamples() samples before. */
struct BypassRun
{
    BypassRun (GuipluginAudioProcessor& processor, int channels) : p (processor), input ((size_t) channels) {}

    enum class Mode { processed, powerOff, hostBypass, powerOffAndHostBypass };

    /** Runs one block; returns the number of samples of a bypassed block that differ from the
        delayed input (0 for a processed block). */
    int runBlock (int length, Mode mode)
    {
        const auto channels = (int) input.size();
        juce::AudioBuffer<float> buffer (channels, length);
        juce::MidiBuffer midi;

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                input[(size_t) c].push_back (musicSample (c, position + i, 48000.0));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, input[(size_t) c][(size_t) (position + i)]);

        setParameter (p, "poweR power", mode == Mode::powerOff || mode == Mode::powerOffAndHostBypass ? 0.0f : 1.0f);

        if (mode == Mode::hostBypass || mode == Mode::powerOffAndHostBypass)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        auto mismatches = 0;

        if (mode != Mode::processed)
        {
            const auto latency = p.getLatencySamples();

            for (int c = 0; c < channels; ++c)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto source = position + i - latency;
                    const auto expected = source < 0 ? 0.0f : input[(size_t) c][(size_t) source];

                    // Bit for bit: the same float, not merely a close one.
                    if (buffer.getSample (c, i) != expected || std::signbit (buffer.getSample (c, i)) != std::signbit (expected))
                        ++mismatches;
                }
            }
        }

        position += length;
        return mismatches;
    }

    GuipluginAudioProcessor& p;
    std::vector<std::vector<float>> input;
    juce::int64 position = 0;
};

TEST (ChainBypass, PowerOffAndHostBypassGiveTheInputDelayedByTheReportedLatency)
{
    static constexpr int lengths[] { 512, 100, 37, 0, 511, 1, 256, 512 };
    using Mode = BypassRun::Mode;

    for (int channels : { 2, 1 })
    {
        for (int os : { 0, 3 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, os " << os);
            GuipluginAudioProcessor p;
            setParameter (p, "os", (float) os);
            setParameter (p, "knob1", 12.0f);
            prepare (p, channels, 48000.0, 512);

            const auto latency = p.getLatencySamples();
            EXPECT_GT (latency, os == 0 ? 128 : 512);

            BypassRun run (p, channels);
            auto mismatches = 0, bypassedSamples = 0;
            int block = 0;

            // Switched back and forth during playback, in blocks of mixed lengths: each bypassed
            // stretch starts with the input from before the switch.
            for (auto mode : { Mode::powerOff, Mode::processed, Mode::hostBypass, Mode::processed,
                               Mode::powerOffAndHostBypass, Mode::powerOff, Mode::hostBypass, Mode::processed,
                               Mode::powerOff })
            {
                for (int b = 0; b < 6; ++b, ++block)
                {
                    const auto length = lengths[(size_t) block % std::size (lengths)];
                    mismatches += run.runBlock (length, mode);
                    bypassedSamples += mode == Mode::processed ? 0 : length;
                }
            }

            EXPECT_EQ (p.getLatencySamples(), latency);
            EXPECT_GT (bypassedSamples, 10 * latency);
            EXPECT_EQ (mismatches, 0);
        }
    }
}

TEST (ChainBypass, ALatencyChangeWhileBypassedMovesTheDelayWithIt)
{
    GuipluginAudioProcessor p;
    prepare (p, 2, 48000.0, 256);
    BypassRun run (p, 2);
    auto mismatches = 0;

    for (int os : { 0, 3, 1, 2, 0 })
    {
        setParameter (p, "os", (float) os);

        for (int b = 0; b < 8; ++b)
            mismatches += run.runBlock (b % 3 == 0 ? 200 : 256, b % 2 == 0 ? BypassRun::Mode::powerOff
                                                                            : BypassRun::Mode::hostBypass);
    }

    EXPECT_EQ (mismatches, 0);
}
} // namespace
