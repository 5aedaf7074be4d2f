// Cost of the tape colour model and of its hysteresis solver, as ratios to a reference loop of
// five std::tanh calls in double per sample, measured in the same run.

#include "models/TapeTypeProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    // Uses thread CPU time rather than wall time, so time spent descheduled or in other threads is
    // not counted; seconds and nanoseconds are folded into one double.
    double threadCpuSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
    }

    // The field is a slow sine of amplitude 0.4 plus a faster ripple of 0.05, so every value stays
    // within ±0.45; sample 0 is exactly 0.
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
        // The thread_local buffer keeps its capacity between passes. The solver rewrites the float
        // copy in place, and the last sample is returned so that the work has a visible result.
        thread_local std::vector<float> samples;
        samples.assign (field.begin(), field.end());
        TapeTypeProcessor::applyHysteresis (h, samples.data(), samples.size());
        return samples.back();
    }

    /** Best-of-seven thread CPU time per sample of a loop over the field, in nanoseconds. */
    template <typename Fn>
    double nanosecondsPerSample (const std::vector<double>& field, Fn&& pass)
    {
        // Starts far above any real time, so the first repetition always sets best; keeping the
        // minimum of seven drops repetitions slowed by interruptions.
        double best = 1.0e30;

        for (int rep = 0; rep < 7; ++rep)
        {
            const auto start = threadCpuSeconds();
            benchmark::DoNotOptimize (pass (field));
            // Nanoseconds per sample are the elapsed CPU seconds times 1e9 over the field length:
            // 1.3 ms over 131072 samples gives about 9.9 ns.
            best = std::min (best, (threadCpuSeconds() - start) * 1.0e9 / (double) field.size());
        }

        return best;
    }

    double referenceNanosecondsPerSample()
    {
        // This function-local static is measured once, on the first call, on a 131072-sample
        // field. Every benchmark that reports a ratio then divides by the same number.
        static const double value = nanosecondsPerSample (testField (1 << 17), fiveTanh);
        return value;
    }

    HysteresisProcessing makeSolver (int os)
    {
        TapeTypeProcessor model (tapeType0, tapeSpeed0);
        model.prepare (hostRate, blockSize);
        model.setOversampling (os);
        // The model is a local, so the solver is returned by value as prepare and setOversampling
        // left it.
        return model.hysteresis[0];
    }
}

//==============================================================================
static void FiveTanhReference (benchmark::State& state)
{
    const auto field = testField (4096);

    for (auto _ : state)
        benchmark::DoNotOptimize (fiveTanh (field));

    // Items are field samples, so the reported items per second is samples per second.
    state.SetItemsProcessed (state.iterations() * (int64_t) field.size());
    state.counters["ns_per_sample"] = referenceNanosecondsPerSample();
}
BENCHMARK (FiveTanhReference);

static void HysteresisSolve (benchmark::State& state)
{
    auto h = makeSolver ((int) state.range (0));
    const auto field = testField (4096);

    for (auto _ : state)
        benchmark::DoNotOptimize (solve (h, field));

    // A second solver from makeSolver, so the ratio pass does not start from the state the timed
    // loop left in h.
    auto fresh = makeSolver ((int) state.range (0));
    const auto perSample = nanosecondsPerSample (testField (1 << 17), [&fresh] (const auto& f) { return solve (fresh, f); });

    state.SetItemsProcessed (state.iterations() * (int64_t) field.size());
    state.counters["ns_per_os_sample"] = perSample;
    // A ratio of 2.0 means one oversampled sample of the solver costs as much as ten std::tanh
    // calls.
    state.counters["x_five_tanh"] = perSample / referenceNanosecondsPerSample();
}
BENCHMARK (HysteresisSolve)->Arg (0)->Arg (3);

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

    // Timing is taken around the whole state loop on the thread CPU clock, separately from the
    // library's own timer.
    const auto start = threadCpuSeconds();

    for (auto _ : state)
    {
        block.makeCopyOf (input, true);
        model.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const auto cpuSeconds = threadCpuSeconds() - start;
    const auto audioSeconds = (double) state.iterations() * blockSize / hostRate;
    // Two channels, each oversampled by 1 << os: at os 3, one block is 512 × 2 × 8 = 8192 samples.
    const auto oversampledSamples = (double) state.iterations() * blockSize * 2.0 * (double) (1 << os);
    const auto perSample = cpuSeconds * 1.0e9 / oversampledSamples;

    // Audio seconds over CPU seconds: 1000 blocks are 512000 / 48000 ≈ 10.67 s of audio, so 0.5 s
    // of CPU gives about 21.
    state.counters["realtime_factor"] = audioSeconds / cpuSeconds;
    state.counters["ns_per_os_sample"] = perSample;
    state.counters["x_five_tanh"] = perSample / referenceNanosecondsPerSample();
}
BENCHMARK (TapeTypeProcess)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
