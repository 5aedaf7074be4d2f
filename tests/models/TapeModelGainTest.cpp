#include "TapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tapetest;

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    /** The gain in dB of each channel of a model at 1 kHz, on a -18 dBFS sine at 48 kHz without
        oversampling, once the hysteresis, the shelf and the whole response have settled. */
    std::array<double, 2> measureGainAt1kHz (TapeTypeProcessor& model)
    {
        constexpr double pi = 3.141592653589793;
        constexpr int settleBlocks = 150;     // 1.6 s: longer than the longest response at 48 kHz
        constexpr int measuredBlocks = 75;    // 38400 samples: 800 whole periods
        const auto amplitude = std::pow (10.0, -18.0 / 20.0);

        double re[2] {}, im[2] {};
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < settleBlocks + measuredBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = b * blockSize + i;
                const auto x = (float) (amplitude * std::sin (2.0 * pi * 1000.0 * n / hostRate));
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }

            model.process (block);

            if (b < settleBlocks)
                continue;

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto phase = 2.0 * pi * 1000.0 * (b * blockSize + i) / hostRate;
                    re[c] += block.getSample (c, i) * std::cos (phase);
                    im[c] += block.getSample (c, i) * std::sin (phase);
                }
            }
        }

        std::array<double, 2> gainDb {};

        for (int c = 0; c < 2; ++c)
        {
            const auto level = 2.0 * std::sqrt (re[c] * re[c] + im[c] * im[c]) / (measuredBlocks * blockSize);
            gainDb[(size_t) c] = 20.0 * std::log10 (level / amplitude);
        }

        return gainDb;
    }
}

// Each embedded response makes up for the rest of its model, so that a model as a whole passes
// a -18 dBFS 1 kHz tone at unity gain and switching tape types does not jump in level. The one
// exception is model (3, 0): it needs +13.2 dB from its response, which the response cannot hold
// below full scale, so its generator turns it down to a 0.9 peak, 1.9 dB short.
TEST (TapeModelGain, EachModelHasUnityGainAt1kHz)
{
    struct Row { TapeType type; TapeSpeed speed; double expectedDb; };
    static constexpr Row rows[] {
        { tapeType0, tapeSpeed0, 0.0 }, { tapeType1, tapeSpeed0, 0.0 }, { tapeType2, tapeSpeed0, 0.0 },
        { tapeType3, tapeSpeed0, -1.94 }, { tapeType4, tapeSpeed0, 0.0 },
        { tapeType0, tapeSpeed1, 0.0 }, { tapeType1, tapeSpeed1, 0.0 }, { tapeType2, tapeSpeed1, 0.0 },
        { tapeType3, tapeSpeed1, 0.0 }, { tapeType4, tapeSpeed1, 0.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("model (" + std::to_string ((int) row.type) + ", " + std::to_string ((int) row.speed) + ")");
        TapeTypeProcessor model (row.type, row.speed);
        ASSERT_TRUE (prepareWithImpulseResponse (model, hostRate, blockSize));

        const auto gainDb = measureGainAt1kHz (model);
        EXPECT_NEAR (row.expectedDb, gainDb[0], 0.5);
        EXPECT_NEAR (row.expectedDb, gainDb[1], 0.5);
        EXPECT_NEAR (gainDb[0], gainDb[1], 0.05) << "both channels alike";
    }
}

// The static accessors that the impulse-response generator calibrates with give what a model's
// processor uses.
TEST (TapeModelGain, StaticAccessorsMatchTheProcessor)
{
    for (int k = 0; k < 11; ++k)
    {
        const auto type = static_cast<TapeType> (k % 5 + (k == 10 ? 5 : 0));
        const auto speed = static_cast<TapeSpeed> (k < 10 ? k / 5 : 0);
        SCOPED_TRACE ("model (" + std::to_string ((int) type) + ", " + std::to_string ((int) speed) + ")");
        TapeTypeProcessor model (type, speed);

        HysteresisProcessing h;
        TapeTypeProcessor::configureHysteresis (h, type, speed);
        EXPECT_EQ (h.Ms, model.hysteresis[0].Ms);
        EXPECT_EQ (h.a, model.hysteresis[0].a);
        EXPECT_EQ (h.c, model.hysteresis[0].c);
        EXPECT_EQ (h.cAlpha2MsOverA2, model.hysteresis[0].cAlpha2MsOverA2);
        EXPECT_EQ (h.numIterations, model.hysteresis[0].numIterations);
        EXPECT_TRUE (h.solver == model.hysteresis[0].solver);

        EXPECT_EQ (TapeTypeProcessor::getInputGain (type, speed), model.inputGain);
        EXPECT_EQ (TapeTypeProcessor::getOutputGain (type, speed), model.outputGain);

        model.prepare (hostRate, blockSize);
        const juce::dsp::IIR::Coefficients<double> expected (TapeTypeProcessor::makeLowShelfCoefficients (hostRate));
        ASSERT_EQ (expected.coefficients.size(), model.lowShelf.state->coefficients.size());

        for (int i = 0; i < expected.coefficients.size(); ++i)
            EXPECT_EQ (expected.coefficients[i], model.lowShelf.state->coefficients[i]);
    }
}
