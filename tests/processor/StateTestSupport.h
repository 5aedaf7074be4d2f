#pragma once

#include "processor/PluginProcessor.h"

#include <map>
#include <string>

/** Helpers for the host state and preset store tests: parameter access by ID, state bytes and
    parsed trees. */
namespace StateTestSupport
{
// The defaults of all 19 parameters, by ID.
inline const std::map<std::string, float>& defaults()
{
    static const std::map<std::string, float> table {
        { "knob2", 0.0f },   { "knob4", 20.0f },  { "knob3", 0.0f },  { "knob5", 0.0f },
        { "knob6", 0.0f },   { "knob1", 0.0f },   { "knob7", 100.0f }, { "knob8", -10.0f },
        { "knob9", 1.0f },   { "knob10", 1.0f },  { "knob11", 1.0f },
        { "poweR power", 1.0f }, { "ComP power", 1.0f }, { "EqP power", 1.0f },
        { "TypeA power", 1.0f }, { "TypeB power", 0.0f }, { "TypeC power", 0.0f },
        { "TypeD power", 0.0f }, { "os", 0.0f }
    };
    return table;
}

// A set of values that differs from the defaults in every parameter, each on its interval grid.
inline const std::map<std::string, float>& nonDefaults()
{
    static const std::map<std::string, float> table {
        { "knob2", 12.5f },  { "knob4", 35.0f },  { "knob3", -4.5f },  { "knob5", 3.25f },
        { "knob6", 7.0f },   { "knob1", 6.0f },   { "knob7", 42.0f },  { "knob8", -20.0f },
        { "knob9", 3.0f },   { "knob10", 5.0f },  { "knob11", 2.0f },
        { "poweR power", 0.0f }, { "ComP power", 0.0f }, { "EqP power", 0.0f },
        { "TypeA power", 0.0f }, { "TypeB power", 1.0f }, { "TypeC power", 1.0f },
        { "TypeD power", 1.0f }, { "os", 3.0f }
    };
    return table;
}

inline float value (GuipluginAudioProcessor& p, const std::string& id)
{
    return p.treeState->getRawParameterValue (id)->load();
}

// Sets a value the way a host or an attachment does, through the normalised interface.
inline void setValue (GuipluginAudioProcessor& p, const std::string& id, float newValue)
{
    auto* parameter = p.treeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (newValue));
}

// Sets every parameter, then copies the values into the state tree as the state object's own
// timer would (copyState flushes them).
inline void setValues (GuipluginAudioProcessor& p, const std::map<std::string, float>& values)
{
    for (const auto& [id, v] : values)
        setValue (p, id, v);

    p.treeState->copyState();
}

// All 19 values a processor holds.
inline std::map<std::string, float> valuesOf (GuipluginAudioProcessor& p)
{
    std::map<std::string, float> values;

    for (const auto& entry : defaults())
        values[entry.first] = value (p, entry.first);

    return values;
}

// The values a processor holds after it is given these (float values snap to their interval).
inline std::map<std::string, float> held (const std::map<std::string, float>& values)
{
    GuipluginAudioProcessor reference;
    setValues (reference, values);
    const auto all = valuesOf (reference);

    std::map<std::string, float> result;

    for (const auto& entry : values)
        result[entry.first] = all.at (entry.first);

    return result;
}

inline const std::map<std::string, float>& heldNonDefaults()
{
    static const auto values = held (nonDefaults());
    return values;
}

inline juce::MemoryBlock stateOf (GuipluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (GuipluginAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::ValueTree parse (const juce::MemoryBlock& block)
{
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

inline juce::String currentPreset (GuipluginAudioProcessor& p)
{
    return p.treeState->state.getProperty (p.presetManager->currentPresetId).toString();
}

inline juce::var presetModified (GuipluginAudioProcessor& p)
{
    return p.treeState->state.getProperty (p.presetManager->presetModifiedId);
}

inline juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Sorvane/Presets/TarrockV2");
}

// Removes every preset folder, so that the next processor starts as on a fresh machine.
inline void removePresetFolders()
{
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Sorvane").deleteRecursively();
}
} // namespace StateTestSupport
