#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <vossik/Vossik.h>

#include "models/RMSLevelDetector.h"
#include "models/TapeProcessor.h"
#include "processor/BypassDelay.h"
#include "processor/LevelFollower.h"
#include "processor/NeedleCurve.h"

#include "processor/ProcessorPresetManager.h"

#include <array>
#include <atomic>
#include <limits>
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

    /** The host's bypass: the input delayed by the reported latency, like main power off. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    Vossik::Compressor::Fet<float> compressor;

    juce::StringArray oversamplingChoices { "off", "2x", "4x", "8x" };

    using Filter = juce::dsp::IIR::Filter<float>;
    using FilterPair = std::array<Filter, 2>;

    // The low cut and the low bell keep coefficients and state in double precision: at high rates
    // their poles lie so close to 1 that single precision leaves a residue after the music stops.
    using WideFilter = juce::dsp::IIR::Filter<double>;
    using WideFilterPair = std::array<WideFilter, 2>;

    WideFilterPair lowCutFilters { makeLowCutAtRest(), makeLowCutAtRest() };
    WideFilterPair lowBellFilters { makeWideBellAtRest(), makeWideBellAtRest() };
    FilterPair midBellFilters { makeBellAtRest(), makeBellAtRest() };
    FilterPair highBellFilters { makeBellAtRest(), makeBellAtRest() };

    std::unique_ptr<juce::AudioProcessorValueTreeState> treeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    /** Orders a restore's replacement of the state tree against the message thread's own use of
        that tree. setStateInformation holds it while the restored tree replaces the state tree,
        on whichever thread the host restores from; code on the message thread holds it while it
        uses treeState->state itself (reads or sets its properties, binds Values or adds listeners
        to it). Never taken on the audio thread, nor inside a listener callback of the state tree:
        those may run inside the state object's own lock, which a restore takes after this one. */
    juce::CriticalSection stateTreeLock;

    bool mainPowerOn = true, compressorOn = true, eqOn = true;
    int lastOversamplingIndex = -1;

    using Oversampler = juce::dsp::Oversampling<float>;
    std::array<std::unique_ptr<Oversampler>, 3> compressorOversamplers;
    std::array<std::unique_ptr<Oversampler>, 3> dryOversamplers;

    std::array<std::unique_ptr<LevelFollower>, 2> levelFollowers;
    std::array<RMSLevelDetector, 4> rmsDetectors;

    juce::AudioBuffer<float> dryBuffer;

    juce::dsp::Gain<float> driveGain, outputGain, dryGain, wetGain, driveCompensationGain;

    int preparedOversamplingIndex = 0;

    TapeProcessor tapeProcessor;

    /** Live parameter values, in this order, as the audio thread reads them. */
    enum RawParameter
    {
        typeAPower, typeBPower, typeCPower, typeDPower, oversampling,
        mainPower, compressorPower, eqPower,
        knob1, knob8, knob2, knob3, knob5, knob6, knob4, knob7, knob9, knob10, knob11,
        numRawParameters
    };

    std::array<std::atomic<float>*, numRawParameters> rawParameterValues {};

    /** The value of a parameter through rawParameterValues. A value that is not finite (a host
        may send NaN) counts as the last finite one loaded, or the default before any. */
    float loadParameter (RawParameter index) noexcept;

    /** What one block sets from the eleven knob values (knobs[0] is "knob1"). */
    struct BlockSettings
    {
        float driveDb = 0.0f, compressorInputDb = 0.0f, compressorOutputDb = 0.0f;
        float lowCutFrequency = 20.0f, lowGain = 1.0f, midGain = 1.0f, highGain = 1.0f;
        int ratio = -1, attack = -1, release = -1;     // compressor enumeration values; -1 keeps the setting
        float dryGain = 0.0f, wetGain = 1.0f, outputDb = 0.0f, driveCompensationDb = 0.0f;
    };

    static BlockSettings makeBlockSettings (const std::array<float, 11>& knobs, int os);

    /** Needle position 0..1 of the gain-reduction meter for a linear gain g (the curve of
        NeedleCurve, which the artwork generator shares). */
    static float needleFromGain (double g) { return NeedleCurve::needleFromGain (g); }

    /** Sets the tape stage's model index from the four Type switches: the last one on wins. */
    void selectTapeType (float typeA, float typeB, float typeC, float typeD);

    /** Reports the latency of the selected tape model and oversampling index os to the host. */
    void updateLatency (int os);

    using Compressor = Vossik::Compressor::Fet<float>;

private:

    /** The last gain reduction seen, with its linear gain and needle value. */
    struct GainCache
    {
        double gainFor (float gainReductionDb) noexcept;
        float needleFor (float gainReductionDb) noexcept;

        double lastExponent = std::numeric_limits<double>::quiet_NaN();   // never equal: the first call computes
        double gain = 0.0;
        float needle = 0.0f;
        bool needleValid = false;
    };

    GainCache gainCache;

    // The last finite value loaded per parameter (the default before any).
    std::array<float, numRawParameters> lastFiniteValues {};

    // The input of the last samples, which a bypassed block plays back delayed by the latency.
    BypassDelay bypassDelay;

    // The largest block announced by the last preparation; longer blocks run in pieces of it.
    int preparedBlockSize = 0;

    void processInPieces (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void processPiece (juce::AudioBuffer<float>& buffer, bool hostBypassed);

    /** An upper bound of the latency that any oversampling choice and tape model can report. */
    int maximumLatency (int samplesPerBlock) const;

    static void applyGain (juce::dsp::Gain<float>& gain, juce::dsp::AudioBlock<float>& block);
    static WideFilter makeLowCutAtRest();
    static WideFilter makeWideBellAtRest();
    static Filter makeBellAtRest();

    void designFilters (double sampleRate, float lowCutFrequency, float lowGain, float midGain, float highGain);
    void runCompressor (int numSamples, int os, bool stereo, juce::dsp::AudioBlock<float>& mainBlock,
                        juce::dsp::AudioBlock<float>& dryBlock);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
