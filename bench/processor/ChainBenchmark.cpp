// Cost of GuipluginAudioProcessor::processBlock at 48 kHz in 512-sample stereo blocks with the
// default parameters, for each oversampling choice, as a real-time factor and as a ratio to a
// reference in the same run: two HysteresisProcessing channels alone solving the same number of
// oversampled samples with the tape model's Hd rule (the part of the chain that cannot be made
// cheaper). Also the chain at digital silence after the tails have decayed, and the construction
// time and memory of one processor.
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int musicSeconds = 8;

float musicSample (int channel, int index)
{
    const auto t = (double) index / sampleRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto swell = 0.5 + 0.5 * std::sin (twoPi * 0.7 * t);
    const auto tone = 0.3 * std::sin (twoPi * 110.0 * t + channel) + 0.15 * std::sin (twoPi * 440.0 * t)
                    + 0.05 * std::sin (twoPi * 3520.0 * t * (1.0 + 0.1 * channel));
    const auto beat = std::fmod (t, 0.25);
    const auto burst = std::exp (-beat * 40.0) * std::sin (twoPi * 60.0 * beat);
    return (float) (swell * tone + 0.5 * burst);
}

const juce::AudioBuffer<float>& music()
{
    static const auto buffer = []
    {
        juce::AudioBuffer<float> b (2, musicSeconds * (int) sampleRate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, musicSample (c, i));

        return b;
    }();
    return buffer;
}

/** A prepared processor at os whose tape model uses its impulse response, gains at target. */
std::unique_ptr<GuipluginAudioProcessor> makeRunningProcessor (int os)
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    auto* parameter = p->treeState->getParameter ("os");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) os));
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto silentBlock = [&]
    {
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    for (int b = 0; b < 40; ++b)
        silentBlock();

    p->tapeProcessor.waitForImpulseResponses (silentBlock);
    return p;
}

/** The reference: the hysteresis of the default tape model, two channels, alone. */
struct HysteresisReference
{
    explicit HysteresisReference (int os)
    {
        // Tape type 0 at speed 0.
        const auto s = 0.7f, d = 0.82f, w = 0.65f;
        const auto Ms = 0.5 + 1.5 * (1.0 - (double) s);
        const auto a = Ms / (0.01 + 6.0 * (double) d);
        const auto c = std::sqrt (1.0 - (double) w) - 0.01;

        for (auto& h : channels)
        {
            h.setParameters (Ms, a, c);
            h.solver = &HysteresisProcessing::NR;
            h.numIterations = 4;
            h.setSampleRate ((double) ((float) (1 << os) * (float) sampleRate));
        }

        // The field the tape model sees: the music at its input gain, oversampled as it does.
        juce::dsp::Oversampling<float> oversampler (2, (size_t) os,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                    true, false);
        oversampler.setUsingIntegerLatency (true);
        oversampler.initProcessing (blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        field.setSize (2, music().getNumSamples() << os);

        for (int start = 0; start + blockSize <= music().getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, music().getSample (ch, start + i) * 0.3f);

            juce::dsp::AudioBlock<float> audio (block);
            auto up = oversampler.processSamplesUp (audio);

            for (int ch = 0; ch < 2; ++ch)
                field.copyFrom (ch, start << os, up.getChannelPointer ((size_t) ch), (int) up.getNumSamples());
        }

        samplesPerBlock = blockSize << os;
    }

    void runBlock (float* out)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& h = channels[ch];
            const auto* in = field.getReadPointer ((int) ch, position);

            for (int i = 0; i < samplesPerBlock; ++i)
            {
                const auto H = (double) in[i];
                const auto Hd = (1.8 / h.samplePeriod) * (H - h.prevH) - 0.8 * h.prevHd;
                auto M = (h.*(h.solver)) (H, Hd);

                if (std::isnan (M) || M > h.maxMagnetisation)
                    M = 0.0;

                h.prevM = M;
                h.prevH = H;
                h.prevHd = Hd;
                out[i] = (float) M;
            }
        }

        position = (position + samplesPerBlock) % (field.getNumSamples() - samplesPerBlock + 1);
    }

    std::array<HysteresisProcessing, 2> channels;
    juce::AudioBuffer<float> field;
    int samplesPerBlock = 0, position = 0;
};

double microseconds (Clock::duration d)  { return std::chrono::duration<double, std::micro> (d).count(); }

/** The chain on music (or on silence after the tails), alternating with the reference block by
    block so that both see the same machine load. */
void chain (benchmark::State& state, bool silence)
{
    const auto os = (int) state.range (0);
    auto processor = makeRunningProcessor (os);
    HysteresisReference reference (os);
    std::vector<float> scratch ((size_t) (blockSize << os));
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto nextBlock = [&]
    {
        if (silence)
        {
            buffer.clear();
            return;
        }

        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, music(), c, position, blockSize);

        position = (position + blockSize) % (music().getNumSamples() - blockSize + 1);
    };

    if (silence)
    {
        // Music first, then silence long enough for every tail (convolution, compressor release,
        // filters, gain ramps) to reach exact zeros.
        for (int b = 0; b < 200; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, music(), c, (b * blockSize) % (music().getNumSamples() - blockSize), blockSize);

            processor->processBlock (buffer, midi);
        }

        for (int b = 0; b < 30 * (int) sampleRate / blockSize; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
    }

    Clock::duration chainTime {}, referenceTime {};

    for (auto _ : state)
    {
        nextBlock();
        const auto t0 = Clock::now();
        reference.runBlock (scratch.data());
        benchmark::DoNotOptimize (scratch.data());
        const auto t1 = Clock::now();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        const auto t2 = Clock::now();

        referenceTime += t1 - t0;
        chainTime += t2 - t1;
    }

    const auto blocks = (double) state.iterations();
    const auto chainUs = microseconds (chainTime) / blocks;
    const auto referenceUs = microseconds (referenceTime) / blocks;
    state.counters["chain_us_per_block"] = chainUs;
    state.counters["reference_us_per_block"] = referenceUs;
    state.counters["ratio_to_reference"] = chainUs / referenceUs;
    state.counters["realtime_factor"] = (1.0e6 * blockSize / sampleRate) / chainUs;
}

void chainMusic (benchmark::State& state)    { chain (state, false); }
void chainSilence (benchmark::State& state)  { chain (state, true); }

/** Heap memory in use by the whole process (small blocks and mapped large ones). */
double heapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

/** Construction of one processor (its ten tape models start loading their impulse responses),
    its preparation at 48 kHz / 512, the time until the first tape model runs with its response,
    and the heap memory each step adds. */
void construction (benchmark::State& state)
{
    double constructUs = 0.0, prepareUs = 0.0, readyUs = 0.0, constructedBytes = 0.0, preparedBytes = 0.0;

    for (auto _ : state)
    {
        const auto before = heapBytes();
        const auto t0 = Clock::now();
        auto p = std::make_unique<GuipluginAudioProcessor>();
        const auto t1 = Clock::now();
        const auto afterConstruction = heapBytes();
        p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        p->prepareToPlay (sampleRate, blockSize);
        const auto t2 = Clock::now();

        // Silent blocks until the tape models run with their impulse responses.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        p->tapeProcessor.waitForImpulseResponses ([&]
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        });

        const auto t3 = Clock::now();

        // Let every loading thread finish before the memory is read.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const auto afterPreparation = heapBytes();

        constructUs += microseconds (t1 - t0);
        prepareUs += microseconds (t2 - t1);
        readyUs += microseconds (t3 - t0);
        constructedBytes += afterConstruction - before;
        preparedBytes += afterPreparation - before;
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }

    const auto n = (double) state.iterations();
    state.counters["construct_ms"] = constructUs / n / 1000.0;
    state.counters["prepare_ms"] = prepareUs / n / 1000.0;
    state.counters["first_response_in_use_ms"] = readyUs / n / 1000.0;
    state.counters["heap_after_construct_MiB"] = constructedBytes / n / (1024.0 * 1024.0);
    state.counters["heap_after_prepare_and_load_MiB"] = preparedBytes / n / (1024.0 * 1024.0);
}

BENCHMARK (chainMusic)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (chainSilence)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (construction)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The processor's preset store writes under HOME: keep it in a temporary folder.
    char homeTemplate[] = "/tmp/tarrock-bench-home-XXXXXX";
    const char* home = useTemporaryHome (homeTemplate);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (home != nullptr)
        juce::File (home).deleteRecursively();

    return 0;
}
