/*
 * Tests TapeProcessor, the stage that holds ten TapeTypeProcessor models. It runs the model at
 * currentIndex, then a high-pass, and crossfades over one block when currentIndex differs from
 * previousIndex. Most tests build a lone reference model with the same type and speed and prepare
 * both with their responses in use. They set the stage's high-pass to unit gain where it would
 * differ and then require bit-identical output. Other tests cover latency, how oversampling
 * reaches every model, the 10 Hz high-pass, silence in and out, and that process allocates nothing
 * after prepare.
 */
#include "TapeTestSupport.h"
#include "models/TapeProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tapetest;

namespace
{
    constexpr double hostRate = 48000.0;

    /** Prepares the stage and waits, bounded, until all ten models have their responses. */
    bool prepareWithImpulseResponses (TapeProcessor& stage, double rate, int blockSize)
    {
        // prepare runs once here and is handed to the wait as well; the result is false if the
        // wait's bound passes first.
        const auto prepare = [&] { stage.prepare (rate, blockSize); };
        prepare();
        return stage.waitForImpulseResponses (prepare);
    }

    /** A unit-gain high-pass: the stage's output is then the models' output alone. */
    void bypassHighPass (TapeProcessor& stage)
    {
        *stage.highPass.state = std::array<double, 6> { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
    }

    // Each call builds a fresh model with its own state; EXPECT_TRUE rather than ASSERT_TRUE
    // because a helper that returns a value cannot use ASSERT.
    std::unique_ptr<TapeTypeProcessor> referenceModel (int index, double rate, int blockSize)
    {
        auto model = std::make_unique<TapeTypeProcessor> (typeOf (index), speedOf (index));
        EXPECT_TRUE (prepareWithImpulseResponse (*model, rate, blockSize));
        return model;
    }

    /** Processes a copy of the block through the stage and through a lone model; both must agree. */
    void expectStageMatchesModel (TapeProcessor& stage, TapeTypeProcessor& model, juce::AudioBuffer<float> block)
    {
        // The block comes by value, so both copies start equal and the caller's buffer is left
        // alone.
        auto expected = block;
        stage.process (block);
        model.process (expected);
        expectSameBlocks (block, expected);
    }

    /** The gains of a linear fade over n samples: the gain starts at from and moves by
        (to - from) / n per sample, summed in single precision. */
    std::vector<float> fadeGains (int n, float from, float to)
    {
        std::vector<float> gains;
        // The step is taken in float: for n = 4 it is exactly 0.25, for n = 10 it is float 0.1,
        // whose running sum drifts from i / 10.
        const auto increment = (to - from) / (float) n;

        // The loop counts the gains pushed rather than testing against to, so rounding cannot add
        // or drop a step.
        for (auto gain = from; (int) gains.size() < n; gain += increment)
            gains.push_back (gain);

        return gains;
    }

    /** Runs a change of model from index 0 to 5 on a block of n samples and checks the fade. */
    void checkCrossfade (int numChannels, int n, const std::vector<float>& newGains,
                         const std::vector<float>& previousGains = {})
    {
        // The fade block n must not exceed this prepared size of 64.
        constexpr int maxBlock = 64;
        TapeProcessor stage;
        ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, maxBlock));
        // Stage and both references run at the same oversampling index, so their outputs can match
        // bit for bit.
        stage.setOversampling (1);
        bypassHighPass (stage);

        // By typeOf and speedOf, index 0 is type 0 at speed 0 and index 5 is type 0 at speed 1.
        auto previous = referenceModel (0, hostRate, maxBlock);
        auto next = referenceModel (5, hostRate, maxBlock);
        previous->setOversampling (1);
        next->setOversampling (1);

        // Some history on the previous model first.
        for (int b = 0; b < 3; ++b)
            expectStageMatchesModel (stage, *previous, sineBlock (numChannels, maxBlock, hostRate, 300.0, 0.7f, b * maxBlock));

        // Changing currentIndex while previousIndex is still 0 is what makes the next process call
        // fade.
        stage.currentIndex = 5;
        auto block = sineBlock (numChannels, n, hostRate, 300.0, 0.7f, 3 * maxBlock);
        // The new and previous models each process a copy, giving the two signals the stage should
        // mix.
        auto fromNew = block, fromPrevious = block;
        stage.process (block);
        next->process (fromNew);
        previous->process (fromPrevious);

        // previousIndex has followed to 5, so the following block runs without a fade.
        EXPECT_EQ (stage.previousIndex, 5);
        // The crossfade buffer takes the block's channel count, one for mono.
        EXPECT_EQ (stage.crossfadeBuffer.getNumChannels(), numChannels);
        ASSERT_EQ ((int) newGains.size(), n);
        ASSERT_TRUE (previousGains.empty() || (int) previousGains.size() == n);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Without a separate list the previous gain is 1 minus the new one: for n = 4,
                // sample 2 mixes 0.5 of each.
                const auto previousGain = previousGains.empty() ? 1.0f - newGains[(size_t) i] : previousGains[(size_t) i];
                EXPECT_EQ (block.getSample (c, i), fromNew.getSample (c, i) * newGains[(size_t) i]
                                                   + fromPrevious.getSample (c, i) * previousGain)
                    << "channel " << c << " sample " << i;
            }

        // From the next block on, the new model runs alone and the previous one rests.
        const auto restingH = stage.typeProcessorTable[0]->hysteresis[0].prevH;
        // The new model alone must now match its reference.
        expectStageMatchesModel (stage, *next, sineBlock (numChannels, maxBlock, hostRate, 300.0, 0.7f, 4 * maxBlock));
        // An unchanged prevH shows that model 0 was not run once the fade ended.
        EXPECT_EQ (stage.typeProcessorTable[0]->hysteresis[0].prevH, restingH);
    }
}

TEST (TapeProcessor, TableHoldsTheTenModelsInIndexOrder)
{
    TapeProcessor stage;
    EXPECT_EQ (stage.currentIndex, 0);
    EXPECT_EQ (stage.previousIndex, 0);
    EXPECT_EQ (stage.crossfadeBuffer.getNumChannels(), 0);

    for (int k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k);
        // The table points into typeProcessors in order, so both give the same model for any
        // index.
        EXPECT_EQ (stage.typeProcessorTable[(size_t) k], &stage.typeProcessors[(size_t) k]);

        // The reference is built from typeOf and speedOf, so equal gains and hysteresis parameters
        // confirm the index order.
        const TapeTypeProcessor expected (typeOf (k), speedOf (k));
        EXPECT_EQ (stage.typeProcessors[(size_t) k].outputGain, expected.outputGain);
        EXPECT_EQ (stage.typeProcessors[(size_t) k].hysteresis[0].a, expected.hysteresis[0].a);
        EXPECT_EQ (stage.typeProcessors[(size_t) k].hysteresis[0].c, expected.hysteresis[0].c);
    }

    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, 256));
    // prepare sizes the crossfade buffer to two channels and the block size; before it the buffer
    // has no channels.
    EXPECT_EQ (stage.crossfadeBuffer.getNumChannels(), 2);
    EXPECT_EQ (stage.crossfadeBuffer.getNumSamples(), 256);
}

TEST (TapeProcessor, LatencyIsTheSelectedModelsOversamplerAndConvolution)
{
    TapeProcessor stage;
    EXPECT_EQ (stage.getLatencyInSamples(), 0);   // nothing prepared: no convolution latency yet

    for (const auto blockSize : { 64, 512 })
    {
        ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, blockSize));

        for (int os = 0; os < 4; ++os)
        {
            stage.setOversampling (os);

            for (const auto index : { 0, 1, 5, 6 })
            {
                SCOPED_TRACE (testing::Message() << "block " << blockSize << ", os " << os << ", index " << index);
                stage.currentIndex = index;
                const auto& model = *stage.typeProcessorTable[(size_t) index];
                // Only the model at currentIndex counts: its oversampler latency at the chosen
                // index plus its convolution latency.
                const auto expected = (int) model.oversamplers[(size_t) os]->getLatencyInSamples()
                                    + model.convolution.getLatency();
                EXPECT_EQ (stage.getLatencyInSamples(), expected);
                // For these two sizes the convolution latency is 128 with 64-sample blocks and 512
                // with 512-sample blocks.
                EXPECT_EQ (model.convolution.getLatency(), blockSize == 64 ? 128 : 512);
            }
        }
    }
}

TEST (TapeProcessor, SetOversamplingReachesEveryModelAndRewritesItsSolver)
{
    TapeProcessor stage;
    stage.prepare (44100.0, 128);

    for (auto* model : stage.typeProcessorTable)
    {
        for (auto& h : model->hysteresis)
        {
            // Zero iterations and a null solver make sure the values checked below can only have
            // come from setOversampling.
            h.numIterations = 0;
            h.solver = nullptr;
        }
    }

    stage.setOversampling (3);

    for (auto* model : stage.typeProcessorTable)
    {
        EXPECT_EQ (model->osIndex, 3);
        // Index 3 gives the factor 8, that is 2^3.
        EXPECT_EQ (model->osFactor, 8);

        for (auto& h : model->hysteresis)
        {
            EXPECT_EQ (h.numIterations, 4);
            EXPECT_TRUE (h.solver == &HysteresisProcessing::NR);
            // samplePeriod follows the oversampled rate: 1 / (8 × 44100).
            EXPECT_EQ (h.samplePeriod, 1.0 / (8.0 * 44100.0));
        }
    }
}

TEST (TapeProcessor, ChangeOfModelFadesOverOneBlock)
{
    {
        SCOPED_TRACE ("stereo, 4 samples");
        // The new model's gain starts at 0 and steps by 1 / n, so it never reaches 1 within the
        // block.
        checkCrossfade (2, 4, { 0.0f, 0.25f, 0.5f, 0.75f });
    }
    {
        SCOPED_TRACE ("mono, 4 samples");
        checkCrossfade (1, 4, { 0.0f, 0.25f, 0.5f, 0.75f });
    }
    {
        SCOPED_TRACE ("stereo, 1 sample: only the previous model is heard");
        // With one sample the new gain is 0, so the block is the previous model's output alone.
        checkCrossfade (2, 1, { 0.0f });
    }
    {
        // Over 10 samples the summed steps of 1/10 are not i / 10 and 1 - i / 10 in single
        // precision: the fades are the summed ones.
        SCOPED_TRACE ("stereo, 10 samples");
        // Both lists are given because 1 minus the rising sum differs in float from the falling
        // sum.
        checkCrossfade (2, 10, fadeGains (10, 0.0f, 1.0f), fadeGains (10, 1.0f, 0.0f));
    }
}

TEST (TapeProcessor, PrepareDropsAPendingChange)
{
    constexpr int blockSize = 128;
    TapeProcessor stage;
    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, blockSize));

    auto warmUp = sineBlock (2, blockSize, hostRate);
    stage.process (warmUp);
    const auto restingH = stage.typeProcessorTable[0]->hysteresis[0].prevH;

    stage.currentIndex = 5;
    // Preparing again while a change is pending sets previousIndex to 5, so the next block runs
    // model 5 alone with no fade.
    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, blockSize));
    EXPECT_EQ (stage.previousIndex, 5);
    bypassHighPass (stage);

    auto next = referenceModel (5, hostRate, blockSize);
    expectStageMatchesModel (stage, *next, sineBlock (2, blockSize, hostRate, 220.0, 0.5f, blockSize));
    // Model 0 keeps its warm-up state: it was not run after the prepare.
    EXPECT_EQ (stage.typeProcessorTable[0]->hysteresis[0].prevH, restingH);
}

TEST (TapeProcessor, SteadyIndexRunsOneModelThenTheHighPass)
{
    constexpr int blockSize = 256;
    TapeProcessor stage;
    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, blockSize));
    stage.setOversampling (2);
    // Equal indexes mean no change is pending.
    stage.currentIndex = stage.previousIndex = 6;

    auto model = referenceModel (6, hostRate, blockSize);
    model->setOversampling (2);
    // The high-pass in double precision: coefficients and state, one filter per channel.
    std::array<juce::dsp::IIR::Filter<double>, 2> highPass;

    for (auto& filter : highPass)
    {
        // Copies the stage's double-precision coefficients into a filter per channel, starting
        // from zero state, to apply the same high-pass after the reference model.
        filter.coefficients = new juce::dsp::IIR::Coefficients<double> (*stage.highPass.state);
        filter.reset();
    }

    stage.crossfadeBuffer.clear();
    // A marker sample: any copy into the crossfade buffer would overwrite it.
    stage.crossfadeBuffer.setSample (1, 7, 123.0f);

    for (int b = 0; b < 5; ++b)
    {
        auto block = sineBlock (2, blockSize, hostRate, 440.0, 0.6f, b * blockSize);
        // Halving channel 1 keeps the two channels different.
        block.applyGain (1, 0, blockSize, 0.5f);

        for (int c = 0; c < 2; ++c)   // a DC offset for the high-pass to remove
            juce::FloatVectorOperations::add (block.getWritePointer (c), 0.2f, blockSize);

        auto expected = block;
        stage.process (block);
        model->process (expected);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                expected.setSample (c, i, (float) highPass[(size_t) c].processSample ((double) expected.getSample (c, i)));

        expectSameBlocks (block, expected);
    }

    // No copy into the crossfade buffer and no other model touched.
    EXPECT_EQ (stage.crossfadeBuffer.getSample (1, 7), 123.0f);

    for (int k = 0; k < 10; ++k)
    {
        if (k != 6)
        {
            // Every other model keeps a zero prevH, so none was run.
            EXPECT_EQ (stage.typeProcessorTable[(size_t) k]->hysteresis[0].prevH, 0.0) << k;
        }
    }
}

TEST (TapeProcessor, HighPassIsA10HertzButterworthAtTheHostRate)
{
    TapeProcessor stage;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        stage.prepare (rate, 128);
        const auto& coefficients = *stage.highPass.state;
        EXPECT_EQ (coefficients.getFilterOrder(), 2u);
        // Double-precision coefficients: -3 dB at 10 Hz, 40 dB per decade below, nothing at DC,
        // at every rate.
        EXPECT_NEAR (coefficients.getMagnitudeForFrequency (10.0, rate), std::sqrt (0.5), 1.0e-6);
        EXPECT_NEAR (coefficients.getMagnitudeForFrequency (1000.0, rate), 1.0, 1.0e-4);
        EXPECT_NEAR (coefficients.getMagnitudeForFrequency (1.0, rate), 0.01, 1.0e-4);
        const auto* c = coefficients.getRawCoefficients();
        // With JUCE's raw layout b0, b1, b2, a1, a2, this ratio is the response at z = 1, the gain
        // at DC.
        EXPECT_NEAR ((c[0] + c[1] + c[2]) / (1.0 + c[3] + c[4]), 0.0, 1.0e-9);
    }
}

TEST (TapeProcessor, SilenceThroughAnIdleStageStaysSilent)
{
    TapeProcessor stage;
    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, 512));

    for (const int index : { 0, 1, 5, 6 })
    {
        stage.currentIndex = index;
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        block.setSample (0, 0, 0.0f);
        stage.process (block);
        // Zeros in must give exact zeros out through each model and the high-pass.
        EXPECT_TRUE (isSilent (block)) << index;
    }
}

TEST (TapeProcessor, ProcessDoesNotAllocateAfterPrepare)
{
    constexpr int blockSize = 512;
    TapeProcessor stage;
    ASSERT_TRUE (prepareWithImpulseResponses (stage, hostRate, blockSize));
    stage.setOversampling (0);

    auto stereo = sineBlock (2, blockSize, hostRate);
    auto mono = sineBlock (1, blockSize / 2, hostRate);
    auto small = sineBlock (2, 7, hostRate);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;

        for (int b = 0; b < 40; ++b)
        {
            // b / 10 steps through oversampling indexes 0 to 3, ten blocks each.
            stage.setOversampling (b / 10);                       // 1x, 2x, 4x, 8x
            // Every fourth block moves currentIndex, for example to 1 at b = 4 and 2 at b = 8, so
            // changes of model start crossfades; at b = 0 it stays 0.
            stage.currentIndex = (b % 4 == 0) ? (b / 4) % 10 : stage.currentIndex;   // a crossfade every 4 blocks

            // b = 0, 3, 6 ... use the 256-sample mono block; other multiples of 5, such as 5 and
            // 25, use 7 samples; the rest use stereo 512.
            auto& block = b % 3 == 0 ? mono : (b % 5 == 0 ? small : stereo);
            stage.process (block);
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // The stereo block, processed in place again and again, stays finite.
    EXPECT_TRUE (allFinite (stereo));
}

TEST (TapeProcessor, FirstBlocksAfterPrepareDoNotAllocate)
{
    // Right after construction and prepare, without waiting: prepare itself takes over the
    // response (the convolution finishes any pending load there), so process has nothing to install.
    TapeProcessor stage;
    // Prepared once, with no wait for the responses.
    stage.prepare (hostRate, 256);
    stage.setOversampling (1);
    auto block = sineBlock (2, 256, hostRate);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;

        for (int b = 0; b < 8; ++b)
        {
            // Alternating 1 and 6 makes every block after the first start a crossfade.
            stage.currentIndex = b % 2 == 0 ? 1 : 6;
            stage.process (block);
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    // The responses are in use after these blocks without any wait.
    EXPECT_TRUE (stage.areImpulseResponsesInUse());
}
