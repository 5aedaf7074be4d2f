#pragma once

#include "tests/support/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

/** The main function of a processor benchmark program: runs the registered benchmarks with the
    framework set up and HOME in a temporary folder (the processor's preset store writes there),
    which it removes afterwards. */
inline int runProcessorBenchmarks (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/tarrock-bench-home-XXXXXX";
    const char* home = useTemporaryHome (homeTemplate);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    if (home != nullptr)
        juce::File (home).deleteRecursively();

    return 0;
}
