// What an instance of the processor costs while it is not processing, as a host holding several
// of them sees it: CPU time of 8 constructed and prepared but unprocessed processors over 10 s
// (all threads, the message loop running as in a host, from the kernel's own accounting), against
// references in the same run: the framework's polling loading threads alone, as many as one
// convolution per tape model would start (80) and one, and the framework's polling message loop
// of hosts that drive none. Also threads and resident memory for 1 and 10 processors, and the
// time to construct and prepare one.
#include "processor/PluginProcessor.h"
#include "ProcessorBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <malloc.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace juce
{
    // The framework's own step of its message loop (juce_linux_Messaging.cpp): waits for the next
    // event and dispatches it. MessageManager::runDispatchLoopUntil polls every millisecond
    // instead, which a host's message loop does not.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** CPU time in nanoseconds and voluntary context switches (wake-ups) of each thread. */
struct ThreadTimes
{
    struct Entry { double cpuNs = 0.0; double wakeups = 0.0; };
    std::map<juce::String, Entry> byThread;

    static ThreadTimes read()
    {
        ThreadTimes t;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            Entry e;
            e.cpuNs = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();

            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    e.wakeups = line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue();

            t.byThread[task.getFileName()] = e;
        }

        return t;
    }

    /** CPU time and wake-ups of all threads since before. */
    Entry since (const ThreadTimes& before) const
    {
        Entry sum;

        for (const auto& [tid, e] : byThread)
        {
            const auto it = before.byThread.find (tid);
            sum.cpuNs += e.cpuNs - (it != before.byThread.end() ? it->second.cpuNs : 0.0);
            sum.wakeups += e.wakeups - (it != before.byThread.end() ? it->second.wakeups : 0.0);
        }

        return sum;
    }
};

int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    double size = 0.0, resident = 0.0;
    statm >> size >> resident;
    return resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double heapMiB()
{
    const auto info = mallinfo2();
    return ((double) info.uordblks + (double) info.hblkhd) / (1024.0 * 1024.0);
}

std::unique_ptr<GuipluginAudioProcessor> makePreparedProcessor()
{
    auto p = std::make_unique<GuipluginAudioProcessor>();
    p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** Runs the message loop as a host's message thread does (sleeping until the next event) for
    at least the given time; returns the time it ran in seconds. */
double runMessageLoop (std::chrono::milliseconds duration)
{
    const auto start = Clock::now();
    const auto end = start + duration;

    // Wakes the loop at the end even when nothing else would.
    std::thread waker ([end]
    {
        std::this_thread::sleep_until (end);
        juce::MessageManager::callAsync ([] {});
    });

    while (Clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);

    waker.join();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct IdleCost
{
    ThreadTimes::Entry cost;
    double seconds = 0.0;
};

/** CPU of the whole process while the calling thread runs the message loop for the given time. */
IdleCost idleCost (std::chrono::seconds duration)
{
    const auto before = ThreadTimes::read();
    const auto seconds = runMessageLoop (duration);
    return { ThreadTimes::read().since (before), seconds };
}

void reportIdle (benchmark::State& state, const IdleCost& idle)
{
    const auto& cost = idle.cost;
    const auto seconds = idle.seconds;

    state.counters["cpu_percent_of_a_core"] = 100.0 * cost.cpuNs * 1.0e-9 / seconds;
    state.counters["wakeups_per_second"] = cost.wakeups / seconds;
}

/** Eight processors that a host has constructed and prepared, then left alone. */
void idleProcessors (benchmark::State& state)
{
    const auto seconds = std::chrono::seconds (state.range (0));

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<GuipluginAudioProcessor>> processors;

        for (int i = 0; i < 8; ++i)
            processors.push_back (makePreparedProcessor());

        // Let the loading thread finish whatever preparation left it, and the parameter state's
        // timers slow down to their idle rate.
        runMessageLoop (std::chrono::milliseconds (2000));
        reportIdle (state, idleCost (seconds));
        state.counters["threads"] = countThreads();
    }
}

/** The reference: the framework's convolution loading threads alone, idle, as many as a
    convolution with a queue of its own per tape model gives eight processors. */
void idleLoaderThreads (benchmark::State& state)
{
    const auto seconds = std::chrono::seconds (state.range (0));

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<juce::dsp::ConvolutionMessageQueue>> queues;

        for (int i = 0; i < (int) state.range (1); ++i)
            queues.push_back (std::make_unique<juce::dsp::ConvolutionMessageQueue>());

        runMessageLoop (std::chrono::milliseconds (200));
        reportIdle (state, idleCost (seconds));
    }
}

/** The framework's own message loop where a host drives none (the plug-in wrappers' message
    thread on Linux polls the same way as runDispatchLoopUntil: a dispatch, then a 1 ms sleep),
    with no processor: a cost of the framework, for comparison. */
void idleFrameworkMessageThread (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = ThreadTimes::read();
        const auto start = Clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) state.range (0) * 1000);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        reportIdle (state, { ThreadTimes::read().since (before), seconds });
    }
}

/** Threads and memory for 1 and 10 processors, and the time to construct and prepare one. */
void instances (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto threads0 = countThreads();
        const auto resident0 = residentMiB();
        const auto heap0 = heapMiB();

        std::vector<std::unique_ptr<GuipluginAudioProcessor>> processors;
        double constructMs = 0.0, prepareMs = 0.0;
        double threads1 = 0, resident1 = 0.0, heap1 = 0.0;

        for (int i = 0; i < 10; ++i)
        {
            const auto t0 = Clock::now();
            auto p = std::make_unique<GuipluginAudioProcessor>();
            const auto t1 = Clock::now();
            p->setPlayConfigDetails (2, 2, sampleRate, blockSize);
            p->prepareToPlay (sampleRate, blockSize);
            const auto t2 = Clock::now();
            processors.push_back (std::move (p));

            // The first one pays for what the process builds once (shared data, the loading
            // thread); the others show the cost per further instance.
            if (i > 0)
            {
                constructMs += std::chrono::duration<double, std::milli> (t1 - t0).count();
                prepareMs += std::chrono::duration<double, std::milli> (t2 - t1).count();
            }

            if (i == 0)
            {
                threads1 = countThreads();
                resident1 = residentMiB();
                heap1 = heapMiB();
            }
        }

        state.counters["threads_added_by_1"] = threads1 - threads0;
        state.counters["threads_added_by_10"] = countThreads() - threads0;
        state.counters["resident_MiB_first"] = resident1 - resident0;
        state.counters["resident_MiB_per_further"] = (residentMiB() - resident1) / 9.0;
        state.counters["heap_MiB_first"] = heap1 - heap0;
        state.counters["heap_MiB_per_further"] = (heapMiB() - heap1) / 9.0;
        state.counters["construct_ms"] = constructMs / 9.0;
        state.counters["prepare_ms"] = prepareMs / 9.0;

        // A host usually prepares a while after constructing: by then the loading thread has
        // decoded the responses, and preparation only builds the convolutions for the rate.
        auto later = std::make_unique<GuipluginAudioProcessor>();
        runMessageLoop (std::chrono::milliseconds (1000));
        const auto t0 = Clock::now();
        later->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        later->prepareToPlay (sampleRate, blockSize);
        state.counters["prepare_ms_after_loading"] = std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
    }
}

BENCHMARK (idleProcessors)->Arg (10)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (idleLoaderThreads)->Args ({ 10, 80 })->Args ({ 10, 1 })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (idleFrameworkMessageThread)->Arg (10)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (instances)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return runProcessorBenchmarks (argc, argv);
}
