#include <gtest/gtest.h>

#include "ChainTestSupport.h"

#include <random>

using namespace chaintest;

namespace
{
/** Peak of the output for white noise at -12 dBFS RMS into the given Type at full drive. */
float noisePeak (int channels, const char* typeSwitch, int os)
{
    GuipluginAudioProcessor p;
    prepare (p, channels, 48000.0, 512);
    EXPECT_TRUE (waitForImpulseResponses (p, 512));

    for (const auto* s : { "TypeA power", "TypeB power", "TypeC power", "TypeD power" })
        setParameter (p, s, juce::String (s) == typeSwitch ? 1.0f : 0.0f);

    setParameter (p, "knob1", 24.0f);
    setParameter (p, "os", (float) os);
    prepare (p, channels, 48000.0, 512);

    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, std::pow (10.0f, -12.0f / 20.0f));
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    auto peak = 0.0f;

    for (int b = 0; b < 48000 * 3 / 2 / 512; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, noise (random));

        p.processBlock (buffer, midi);

        if (b >= 10)   // after the gains' 20 ms ramps
            for (int c = 0; c < channels; ++c)
                peak = std::max (peak, buffer.getMagnitude (c, 0, 512));
    }

    return peak;
}

// At full drive a tape stage saturates: white noise comes out with peaks near the saturated level
// at every oversampling factor, not with spikes far above it (the hysteresis solve at the host
// rate used to throw them up to +8 dBFS, against -11 dBFS at 8x).
TEST (ChainSaturation, NoiseAtFullDrivePeaksNearTheSaturatedLevelAtEveryOversampling)
{
    struct Case
    {
        int channels;
        const char* type;
    };

    for (const auto& c : { Case { 2, "TypeA power" }, Case { 2, "TypeB power" }, Case { 2, "TypeC power" },
                           Case { 2, "TypeD power" }, Case { 1, "TypeD power" } })
    {
        const auto saturated = noisePeak (c.channels, c.type, 3);

        for (int os = 0; os < 3; ++os)
        {
            SCOPED_TRACE (testing::Message() << c.type << ", " << c.channels << " channels, os " << os);
            const auto peak = noisePeak (c.channels, c.type, os);
            EXPECT_LT (peak, 0.71f);                    // -3 dBFS
            EXPECT_LT (peak, saturated * 2.0f);         // within 6 dB of the peak at 8x
        }
    }
}
} // namespace
