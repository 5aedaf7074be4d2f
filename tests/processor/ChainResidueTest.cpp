#include <gtest/gtest.h>

#include "ChainTestSupport.h"

#include <cstdio>

using namespace chaintest;

namespace
{
struct ResidueCase
{
    const char* name;
    bool eqOn, extreme;
    int os;
};

// After one second of a -12 dBFS 1 kHz sine, the output falls below -100 dBFS within two seconds
// of silence, and while the sine plays the output carries no DC offset above -90 dBFS: the
// remanent magnetisation that the hysteresis leaves is removed, and no low filter keeps ringing,
// at every rate.
TEST (ChainResidue, SilenceAfterMusicFallsBelowMinus100DecibelsAtEveryRate)
{
    static constexpr ResidueCase cases[] { { "default, EQ off", false, false, 0 },
                                           { "default", true, false, 0 },
                                           { "extreme, os off", true, true, 0 },
                                           { "extreme, 8x", true, true, 3 } };
    constexpr int blockSize = 512;

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.name);
            GuipluginAudioProcessor p;
            prepare (p, 2, rate, blockSize);
            ASSERT_TRUE (waitForImpulseResponses (p, blockSize));

            setParameter (p, "EqP power", c.eqOn ? 1.0f : 0.0f);
            setParameter (p, "os", (float) c.os);

            if (c.extreme)
            {
                setParameter (p, "knob1", 24.0f);
                setParameter (p, "knob3", 10.0f);
                setParameter (p, "knob5", 10.0f);
                setParameter (p, "knob6", 10.0f);
                setParameter (p, "knob8", 10.0f);
            }

            prepare (p, 2, rate, blockSize);

            const auto second = (juce::int64) rate;
            const auto amplitude = std::pow (10.0, -12.0 / 20.0);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double musicSum = 0.0, tailPeak = 0.0;
            juce::int64 musicCount = 0;

            // One second of sine, then 2.5 s of silence.
            for (juce::int64 start = 0; start < second * 7 / 2; start += blockSize)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto n = start + i;
                    const auto x = n < second ? (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate))
                                              : 0.0f;
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                p.processBlock (buffer, midi);

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto n = start + i;

                    // 0.4 s of the settled sine (a whole number of periods) for the offset.
                    if (n >= second / 2 && n < second * 9 / 10)
                    {
                        musicSum += buffer.getSample (0, i);
                        ++musicCount;
                    }

                    if (n >= second * 3)
                        tailPeak = std::max (tailPeak, (double) std::max (std::abs (buffer.getSample (0, i)),
                                                                          std::abs (buffer.getSample (1, i))));
                }
            }

            const auto offsetDb = juce::Decibels::gainToDecibels (std::abs (musicSum / (double) musicCount), -300.0);
            const auto tailDb = juce::Decibels::gainToDecibels (tailPeak, -300.0);
            EXPECT_LT (offsetDb, -90.0);
            EXPECT_LT (tailDb, -100.0);
            std::printf ("%6.0f Hz %-16s offset %7.1f dB, tail %7.1f dB\n", rate, c.name, offsetDb, tailDb);
        }
    }
}
} // namespace
