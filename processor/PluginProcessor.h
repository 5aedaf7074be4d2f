#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ProcessorPresetManager.h"

#include <array>
#include <atomic>
#include <memory>

/** The plug-in's processor: buses, the 19 parameters and their state tree, and the values that
    the editor polls.

    The host's wrapper constructs it and calls it through juce::AudioProcessor: processBlock on
    the audio thread, the rest on the host's set-up or message thread.
*/
class GuipluginAudioProcessor : public juce::AudioProcessor
{
public:
    /** A meter value shared with the editor: stored by the audio thread, polled by the editor. */
    struct Level
    {
        std::atomic<float> value { 0.0f };
    };

    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    //==============================================================================
    std::atomic<float> gainReductionValue { 0.0f };
    std::array<Level, 4> meterLevels;

    juce::StringArray oversamplingChoices { "off", "2x", "4x", "8x" };

    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    bool mainPowerOn = true, compressorOn = true, eqOn = true;
    int lastOversamplingIndex = -1;

    /** Live parameter values, in this order, as the audio thread reads them. */
    enum RawParameter
    {
        typeAPower, typeBPower, typeCPower, typeDPower, oversampling,
        mainPower, compressorPower, eqPower,
        knob1, knob8, knob2, knob3, knob5, knob6, knob4, knob7, knob9, knob10, knob11,
        numRawParameters
    };

    std::array<std::atomic<float>*, numRawParameters> rawParameterValues {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
