// libFuzzer target: arbitrary bytes as host state (or preset file content) for
// GuipluginAudioProcessor::setStateInformation.
//
// Each input starts from the default state. Besides the sanitizers' checks, it traps when a
// parameter ends up outside its range (or not a number), or when the resulting state does not
// save and restore to itself.

#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;
    juce::MemoryBlock defaultState;

    Harness() { processor.getStateInformation (defaultState); }
};

Harness* harness = nullptr;

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

juce::MemoryBlock stateOf (GuipluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The preset store writes its "Default" preset under HOME: keep it out of the user's folders.
    auto homeTemplate = temporaryFolderTemplate ("tarrock-fuzz-home");

    if (useTemporaryHome (homeTemplate.data()) == nullptr)
        std::abort();

    harness = new Harness(); // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = harness->processor;
    p.setStateInformation (harness->defaultState.getData(), (int) harness->defaultState.getSize());

    const auto numBytes = (int) std::min (size, (std::size_t) std::numeric_limits<int>::max());
    p.setStateInformation (data, numBytes);

    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        check (ranged != nullptr);

        const auto value = p.treeState->getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        check (value >= range.start && value <= range.end);
    }

    const auto saved = stateOf (p);
    check (saved.getSize() > 0);

    p.setStateInformation (saved.getData(), (int) saved.getSize());
    check (stateOf (p) == saved);
    return 0;
}
