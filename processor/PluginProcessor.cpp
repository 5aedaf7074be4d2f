#include "PluginProcessor.h"
#include "StateTreeReader.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float minimum, float maximum, float interval,
                                                      float defaultValue, const char* label)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id },
                                                        name,
                                                        juce::NormalisableRange<float> (minimum, maximum, interval),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name,
                                                    bool defaultValue, const char* label)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id },
                                                       name,
                                                       defaultValue,
                                                       juce::AudioParameterBoolAttributes().withLabel (label));
}
} // namespace

//==============================================================================
GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    treeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr,
                                                                       juce::Identifier ("TarrockV3"),
                                                                       generateLayout());

    presetManager = std::make_unique<ProcessorPresetManager> (*this, *treeState,
                                                              ProcessorPresetManager::getDefaultPresetDirectory());

    // Looked up once here; the audio thread only loads through these pointers.
    static constexpr std::pair<RawParameter, const char*> lookupOrder[] {
        { knob1, "knob1" }, { knob8, "knob8" }, { knob7, "knob7" }, { knob4, "knob4" },
        { knob3, "knob3" }, { knob5, "knob5" }, { knob6, "knob6" }, { knob2, "knob2" },
        { knob10, "knob10" }, { knob9, "knob9" }, { knob11, "knob11" }, { oversampling, "os" },
        { mainPower, "poweR power" }, { compressorPower, "ComP power" }, { eqPower, "EqP power" },
        { typeAPower, "TypeA power" }, { typeBPower, "TypeB power" },
        { typeCPower, "TypeC power" }, { typeDPower, "TypeD power" }
    };

    for (const auto& [index, id] : lookupOrder)
        rawParameterValues[(size_t) index] = treeState->getRawParameterValue (id);
}

GuipluginAudioProcessor::~GuipluginAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("knob2", "Threshold",   0.0f,  25.0f, 0.0001f, 0.0f,   "Knob2"));
    layout.add (makeFloat ("knob4", "Low Cut",     20.0f, 60.0f, 0.001f,  20.0f,  "Knob4"));
    layout.add (makeFloat ("knob3", "Low Gain",   -10.0f, 10.0f, 0.001f,  0.0f,   "Knob3"));
    layout.add (makeFloat ("knob5", "Mid Gain",   -10.0f, 10.0f, 0.001f,  0.0f,   "Knob5"));
    layout.add (makeFloat ("knob6", "High Gain",  -10.0f, 10.0f, 0.001f,  0.0f,   "Knob6"));
    layout.add (makeFloat ("knob1", "Drive",       0.0f,  24.0f, 0.1f,    0.0f,   "Knob1"));
    layout.add (makeFloat ("knob7", "Dry/Wet",     0.0f,  100.0f, 0.0001f, 100.0f, "Knob7"));
    layout.add (makeFloat ("knob8", "Output Gain", -81.0f, 10.0f, 0.1f,   -10.0f, "Knob8"));
    layout.add (makeFloat ("knob9", "Ratio",       1.0f,  5.0f,  1.0f,    1.0f,   "Knob9"));
    layout.add (makeFloat ("knob10", "Attack",     1.0f,  6.0f,  1.0f,    1.0f,   "Knob10"));
    layout.add (makeFloat ("knob11", "Release",    1.0f,  6.0f,  1.0f,    1.0f,   "Knob11"));

    layout.add (makeBool ("poweR power", "Main Power",  true,  "poweR Power"));
    layout.add (makeBool ("ComP power",  "Comp on/off", true,  "ComP Power"));
    layout.add (makeBool ("EqP power",   "EQ on/off",   true,  "EqP Power"));
    layout.add (makeBool ("TypeA power", "Type A ",     true,  "TypeA Power"));
    layout.add (makeBool ("TypeB power", "Type B ",     false, "TypeB Power"));
    layout.add (makeBool ("TypeC power", "Type C ",     false, "TypeC Power"));
    layout.add (makeBool ("TypeD power", "Type D ",     false, "TypeD Power"));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "os" },
                                                              "OverSampling",
                                                              oversamplingChoices,
                                                              0,
                                                              juce::AudioParameterChoiceAttributes().withLabel ("Oversampling Factor")));
    return layout;
}

//==============================================================================
const juce::String GuipluginAudioProcessor::getName() const       { return "TarrockV2"; }
double GuipluginAudioProcessor::getTailLengthSeconds() const      { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const                 { return false; }
bool GuipluginAudioProcessor::producesMidi() const                { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const                { return false; }
bool GuipluginAudioProcessor::hasEditor() const                   { return true; }
int GuipluginAudioProcessor::getNumPrograms()                     { return 1; }
int GuipluginAudioProcessor::getCurrentProgram()                  { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int)             {}
const juce::String GuipluginAudioProcessor::getProgramName (int)  { return {}; }
void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void GuipluginAudioProcessor::prepareToPlay (double, int)
{
}

void GuipluginAudioProcessor::releaseResources()
{
}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

//==============================================================================
void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() first copies parameter values that changed since the state object's timer last
    // ran into the tree, so a save right after a change (or in a host without a running message
    // loop) holds the current values.
    juce::MemoryOutputStream stream (destData, false);
    treeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateTreeReader::read (data, sizeInBytes);

    if (! tree.isValid())
        return;

    StateTreeReader::prepareForParameters (tree, *treeState);
    treeState->state = tree;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
