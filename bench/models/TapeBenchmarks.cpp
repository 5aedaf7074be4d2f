// Cost of the tape colour model and of its hysteresis solver, as ratios to a reference loop of
// five std::tanh calls in double per sample, measured in the same run; and the two channels'
// solvers in lock step against the same two solvers one channel at a time.

#include "models/HysteresisLockStep.h"
#include "models/TapeTypeProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    double threadCpuSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
    }

    std::vector<double> testField (int numSamples)
    {
        std::vector<double> field ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            field[(size_t) i] = 0.4 * std::sin (0.0031 * i) + 0.05 * std::sin (0.17 * i);

        return field;
    }

    /** One pass of the reference loop: five std::tanh calls in double per sample. */
    double fiveTanh (const std::vector<double>& field)
    {
        double sum = 0.0;

        for (const auto x : field)
            sum += std::tanh (x) + std::tanh (x + 0.1) + std::tanh (x - 0.1) + std::tanh (1.5 * x) + std::tanh (0.5 * x);

        return sum;
    }

    /** One pass of the solver as the tape model runs it per oversampled sample. */
    float solve (HysteresisProcessing& h, const std::vector<double>& field)
    {
        thread_local std::vector<float> samples;
        samples.assign (field.begin(), field.end());
        TapeTypeProcessor::applyHysteresis (h, samples.data(), samples.size());
        return samples.back();
    }

    /** CPU nanoseconds per sample of a subject and of the reference loop, measured alternately
        (best of nine each), so that both see the same machine state. */
    struct Costs { double subject = 1.0e30, reference = 1.0e30; };

    template <typename Fn>
    Costs interleavedCosts (double subjectSamples, Fn&& subjectPass)
    {
        static const auto field = testField (1 << 15);
        Costs costs;

        for (int rep = 0; rep < 9; ++rep)
        {
            const auto t0 = threadCpuSeconds();
            benchmark::DoNotOptimize (fiveTanh (field));
            const auto t1 = threadCpuSeconds();
            subjectPass();
            const auto t2 = threadCpuSeconds();

            costs.reference = std::min (costs.reference, (t1 - t0) * 1.0e9 / (double) field.size());
            costs.subject = std::min (costs.subject, (t2 - t1) * 1.0e9 / subjectSamples);
        }

        return costs;
    }

    HysteresisProcessing makeSolver (int os)
    {
        TapeTypeProcessor model (tapeType0, tapeSpeed0);
        model.prepare (hostRate, blockSize);
        model.setOversampling (os);
        return model.hysteresis[0];
    }
}

//==============================================================================
static void FiveTanhReference (benchmark::State& state)
{
    const auto field = testField (4096);

    for (auto _ : state)
        benchmark::DoNotOptimize (fiveTanh (field));

    state.SetItemsProcessed (state.iterations() * (int64_t) field.size());
}
BENCHMARK (FiveTanhReference);

static void HysteresisSolve (benchmark::State& state)
{
    auto h = makeSolver ((int) state.range (0));
    const auto field = testField (4096);

    for (auto _ : state)
        benchmark::DoNotOptimize (solve (h, field));

    const auto costs = interleavedCosts ((double) field.size(), [&] { benchmark::DoNotOptimize (solve (h, field)); });

    state.SetItemsProcessed (state.iterations() * (int64_t) field.size());
    state.counters["ns_per_os_sample"] = costs.subject;
    state.counters["five_tanh_ns"] = costs.reference;
    state.counters["x_five_tanh"] = costs.subject / costs.reference;
}
BENCHMARK (HysteresisSolve)->Arg (0)->Arg (3);

/** Two channels of oversampled field through two solvers, one channel at a time or in lock step,
    measured alternately (best of nine each) in the same run. */
static void HysteresisStereoSolve (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    std::array<HysteresisProcessing, 2> perChannel { makeSolver (os), makeSolver (os) };
    auto lockStep = perChannel;

    const auto left = testField (1 << 15);
    auto right = left;
    std::rotate (right.begin(), right.begin() + 1234, right.end());

    std::vector<float> leftSamples, rightSamples;

    const auto load = [&]
    {
        leftSamples.assign (left.begin(), left.end());
        rightSamples.assign (right.begin(), right.end());
    };

    const auto solveEachChannel = [&]
    {
        TapeTypeProcessor::applyHysteresis (perChannel[0], leftSamples.data(), leftSamples.size());
        TapeTypeProcessor::applyHysteresis (perChannel[1], rightSamples.data(), rightSamples.size());
        benchmark::DoNotOptimize (rightSamples.back());
    };

    const auto solveInLockStep = [&]
    {
        HysteresisLockStep::apply (lockStep[0], lockStep[1], leftSamples.data(), rightSamples.data(), leftSamples.size());
        benchmark::DoNotOptimize (rightSamples.back());
    };

    for (auto _ : state)
    {
        load();
        solveInLockStep();
    }

    double eachChannelSeconds = 1.0e30, lockStepSeconds = 1.0e30;

    for (int rep = 0; rep < 9; ++rep)
    {
        load();
        const auto t0 = threadCpuSeconds();
        solveEachChannel();
        const auto t1 = threadCpuSeconds();
        load();
        const auto t2 = threadCpuSeconds();
        solveInLockStep();
        const auto t3 = threadCpuSeconds();

        eachChannelSeconds = std::min (eachChannelSeconds, t1 - t0);
        lockStepSeconds = std::min (lockStepSeconds, t3 - t2);
    }

    const auto samplePairs = (double) left.size();
    state.SetItemsProcessed (state.iterations() * (int64_t) left.size());
    state.counters["each_channel_ns_per_pair"] = eachChannelSeconds * 1.0e9 / samplePairs;
    state.counters["lock_step_ns_per_pair"] = lockStepSeconds * 1.0e9 / samplePairs;
    state.counters["speed_up"] = eachChannelSeconds / lockStepSeconds;
}
BENCHMARK (HysteresisStereoSolve)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

static void TapeTypeProcess (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    TapeTypeProcessor model (tapeType0, tapeSpeed0);
    model.setOversampling (os);
    model.prepare (hostRate, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.5f * (float) std::sin (0.03 * (i + 17 * c)));

    const auto processBlock = [&]
    {
        block.makeCopyOf (input, true);
        model.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    };

    const auto start = threadCpuSeconds();

    for (auto _ : state)
        processBlock();

    const auto cpuSeconds = threadCpuSeconds() - start;
    const auto audioSeconds = (double) state.iterations() * blockSize / hostRate;

    // Per oversampled sample of both channels, against the reference measured alongside.
    constexpr int blocksPerPass = 16;
    const auto costs = interleavedCosts (blocksPerPass * blockSize * 2.0 * (double) (1 << os),
                                         [&] { for (int b = 0; b < blocksPerPass; ++b) processBlock(); });

    state.counters["realtime_factor"] = audioSeconds / cpuSeconds;
    state.counters["ns_per_os_sample"] = costs.subject;
    state.counters["x_five_tanh"] = costs.subject / costs.reference;
}
BENCHMARK (TapeTypeProcess)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
