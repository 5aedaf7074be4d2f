// The editor window's speed and memory, on a virtual X display (run it under xvfb-run -a):
//   - opening: construction to the first painted frame at scale 1.0 (the whole window painted
//     with every child), warm (the film strips already decoded in JUCE's image cache) and cold
//     (the cache emptied first), against JUCE's generic parameter editor opened the same way;
//   - the heap memory the first editor adds (strips decoded) and a second one open beside it;
//   - the message thread's CPU time per second of wall time while the needle and the meters move
//     at their 33 ms rate, with the window on screen at scale 0.5, 1.0 and 1.5, against the same
//     message loop with no window open.
#include "editor/EditorSettings.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <malloc.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double heapBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void storeScale (double scale)
{
    juce::PropertiesFile settings (EditorSettings::options());
    settings.setValue ("sizeRatio", scale);
    settings.save();
}

std::unique_ptr<GuipluginAudioProcessor> theProcessor;

GuipluginAudioProcessor& processor()
{
    if (theProcessor == nullptr)
        theProcessor = std::make_unique<GuipluginAudioProcessor>();

    return *theProcessor;
}

/** Opens an editor and paints its first frame, as the host's first paint would. */
template <typename Editor>
void openAndPaint()
{
    auto editor = std::make_unique<Editor> (processor());
    auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    benchmark::DoNotOptimize (frame);
}

void editorOpenWarm (benchmark::State& state)
{
    storeScale (1.0);
    openAndPaint<GuipluginAudioProcessorEditor>();   // the strips are decoded and cached now

    for (auto _ : state)
        openAndPaint<GuipluginAudioProcessorEditor>();
}

void editorOpenCold (benchmark::State& state)
{
    storeScale (1.0);

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();
        openAndPaint<GuipluginAudioProcessorEditor>();
    }
}

void genericEditorOpen (benchmark::State& state)
{
    for (auto _ : state)
        openAndPaint<juce::GenericAudioProcessorEditor>();
}

void editorMemory (benchmark::State& state)
{
    storeScale (1.0);
    double first = 0.0, second = 0.0;

    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        const auto before = heapBytes();
        auto one = std::make_unique<GuipluginAudioProcessorEditor> (processor());
        const auto withOne = heapBytes();
        auto two = std::make_unique<GuipluginAudioProcessorEditor> (processor());
        const auto withTwo = heapBytes();
        first += withOne - before;
        second += withTwo - withOne;
    }

    const auto n = (double) state.iterations();
    state.counters["first_editor_MiB"] = first / n / (1024.0 * 1024.0);
    state.counters["second_editor_KiB"] = second / n / 1024.0;
}

/** Music-like audio through the processor on a thread of its own, so the needle and the meters move. */
class AudioThread
{
public:
    AudioThread()
    {
        processor().prepareToPlay (48000.0, 512);
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::int64 n = 0;

            while (running)
            {
                for (int i = 0; i < 512; ++i, ++n)
                {
                    const auto t = (double) n / 48000.0;
                    const auto x = (float) (0.9 * std::exp (-8.0 * std::fmod (t, 0.3)) * std::sin (700.0 * t));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, 0.7f * x);
                }

                processor().processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (10667));   // real time
            }
        });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace

// JUCE's own message loop step (what its application loop runs): waits for and dispatches the
// next event or message.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
/** An idle 33 ms timer: the reference keeps the loop waking at the meters' rate. */
struct IdleTimer : juce::Timer
{
    IdleTimer()  { startTimer (33); }
    void timerCallback() override {}
};

/** Message-thread CPU per wall second over two seconds of the message loop, run as a host runs it
    (sleeping until the next event). */
double messageThreadLoad()
{
    IdleTimer wakeUp;
    const auto cpu0 = threadCpuSeconds();
    const auto t0 = Clock::now();

    while (Clock::now() - t0 < std::chrono::seconds (2))
        juce::dispatchNextMessageOnSystemQueue (false);

    const auto wall = std::chrono::duration<double> (Clock::now() - t0).count();
    return (threadCpuSeconds() - cpu0) / wall;
}

void meterLoad (benchmark::State& state)
{
    const auto scale = (double) state.range (0) / 100.0;
    storeScale (scale);
    AudioThread audio;
    double load = 0.0;

    for (auto _ : state)
    {
        std::unique_ptr<GuipluginAudioProcessorEditor> editor;

        if (scale > 0.0)
        {
            editor = std::make_unique<GuipluginAudioProcessorEditor> (processor());
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        // Let the first frames paint and whatever an earlier benchmark left in the queue pass.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        load += messageThreadLoad();
    }

    state.counters["message_thread_percent_of_a_core"] = 100.0 * load / (double) state.iterations();
}

BENCHMARK (genericEditorOpen)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (editorOpenWarm)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (editorOpenCold)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (editorMemory)->Iterations (3);
// Scale in percent; 0 is the reference: the same message loop with no window open, woken by an
// idle 33 ms timer.
BENCHMARK (meterLoad)->Arg (0)->Arg (50)->Arg (100)->Arg (150)->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The processor's preset store writes under HOME, the editor its settings file: both go into
    // a temporary folder.
    char homeTemplate[] = "/tmp/tarrock-bench-home-XXXXXX";
    const char* home = useTemporaryHome (homeTemplate);

    if (home == nullptr)
        return 1;

    EditorSettings::useFolder (juce::File (home).getChildFile ("settings"));

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        theProcessor.reset();
    }

    juce::File (home).deleteRecursively();
    return 0;
}
