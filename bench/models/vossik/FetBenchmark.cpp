// Cost of the compressor model per stereo sample, float and double, as a ratio to a reference
// loop in the same run that does only the maths every sample needs: one log10, one power of ten,
// one tanh and one square root.
#include <vossik/Vossik.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr int numSamples = 4096;

// A stereo test signal: two detuned tones under a slow swell from about -26 dB to +10 dB, plus a
// little noise, so the model moves through attack, release and saturation all the time.
template <typename T>
struct Signal
{
    Signal()
    {
        std::mt19937 random { 7 };
        std::uniform_real_distribution<double> noise (-0.01, 0.01);

        for (int i = 0; i < numSamples; ++i)
        {
            const double swell = std::pow (10.0, (-8.0 + 18.0 * std::sin (i * 0.0046)) / 20.0);
            left.push_back (T (swell * std::sin (i * 0.0572) + noise (random)));
            right.push_back (T (swell * std::sin (i * 0.0581 + 0.3) + noise (random)));
        }
    }

    std::vector<T> left, right;
};

template <typename T>
const Signal<T>& signal()
{
    static const Signal<T> s;
    return s;
}

// One block of the model, in place of the caller's samples as the plug-in runs it.
template <typename T>
struct ModelLoop
{
    using Fet = Vossik::Compressor::Fet<T>;

    ModelLoop()
    {
        fet.init (48000.0f);
        fet.setRatio (Fet::ratio16Saturated);
        fet.setAttack (Fet::attack0_8ms);
        fet.setRelease (Fet::release225ms);
        fet.setInput (T (3));
        fet.setOutput (T (-2));
    }

    void run (const Signal<T>& in, T* out)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            T l = in.left[size_t (i)], r = in.right[size_t (i)];
            fet.processStereo (l, r, T (0));
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
    }

    Fet fet;
};

// One block of the reference: per sample only the maths the model cannot avoid, each on a
// realistic argument, with the power of ten depending on the logarithm as in the model.
template <typename T>
struct ReferenceLoop
{
    void run (const Signal<T>& in, T* out)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const T l = in.left[size_t (i)], r = in.right[size_t (i)];
            const T m = (std::abs (l) + std::abs (r)) * T (0.5) + T (1.0e-6);
            const T g = std::pow (T (10), std::log10 (m) * T (-0.05));
            const T wet = std::sqrt (m);
            const T c = std::tanh (m);
            out[2 * i] = l * g + c * wet;
            out[2 * i + 1] = r * g - c * wet;
        }
    }
};

template <typename Loop, typename T>
void perSample (benchmark::State& state)
{
    const auto& in = signal<T>();
    std::vector<T> out (2 * numSamples);
    Loop loop;

    for (auto _ : state)
    {
        loop.run (in, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * numSamples);
}

// The model and the reference in alternating blocks, so that both see the same machine load;
// reports the ratio of their accumulated times.
template <typename T>
void ratio (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto& in = signal<T>();
    std::vector<T> out (2 * numSamples);
    ModelLoop<T> model;
    ReferenceLoop<T> reference;
    Clock::duration modelTime {}, referenceTime {};

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        reference.run (in, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        model.run (in, out.data());
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();

        referenceTime += t1 - t0;
        modelTime += t2 - t1;
    }

    const auto samples = double (state.iterations()) * numSamples;
    const auto ns = [samples] (Clock::duration d) { return std::chrono::duration<double, std::nano> (d).count() / samples; };
    state.counters["model_ns"] = ns (modelTime);
    state.counters["reference_ns"] = ns (referenceTime);
    state.counters["ratio"] = ns (modelTime) / ns (referenceTime);
}

BENCHMARK_TEMPLATE (perSample, ReferenceLoop<float>, float);
BENCHMARK_TEMPLATE (perSample, ModelLoop<float>, float);
BENCHMARK_TEMPLATE (perSample, ReferenceLoop<double>, double);
BENCHMARK_TEMPLATE (perSample, ModelLoop<double>, double);
BENCHMARK_TEMPLATE (ratio, float);
BENCHMARK_TEMPLATE (ratio, double);

} // namespace

BENCHMARK_MAIN();
