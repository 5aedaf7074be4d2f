#include "PluginProcessor.h"
#include "StateTreeReader.h"
#include "editor/PluginEditor.h"

#include <optional>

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
    {
        rawParameterValues[(size_t) index] = treeState->getRawParameterValue (id);

        const auto* parameter = treeState->getParameter (id);
        lastFiniteValues[(size_t) index] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }
}

GuipluginAudioProcessor::~GuipluginAudioProcessor()
{
    // The parameter state object copies parameter values into its tree from a timer on the
    // message thread, reading the parameters. A host may destroy the processor on a thread of
    // its own while the message thread runs (the LV2 wrapper does: its message thread is its
    // own), and a timer callback under way there would go on reading what is being freed here.
    // The state object, and the preset store that refers to it, go while the message thread is
    // held between two messages; after them no timer of theirs is left to run.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    std::optional<juce::MessageManagerLock> messageThreadHeld;

    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
        messageThreadHeld.emplace();

    presetManager.reset();
    treeState.reset();
}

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
    return new GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
GuipluginAudioProcessor::WideFilter GuipluginAudioProcessor::makeLowCutAtRest()
{
    return WideFilter (juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (44100.0, 20.0));
}

GuipluginAudioProcessor::WideFilter GuipluginAudioProcessor::makeWideBellAtRest()
{
    return WideFilter (juce::dsp::IIR::Coefficients<double>::makePeakFilter (44100.0, 20.0, 1.0, 1.0));
}

GuipluginAudioProcessor::Filter GuipluginAudioProcessor::makeBellAtRest()
{
    // A gain factor of 1 gives equal numerator and denominator: the filter passes the signal.
    return Filter (juce::dsp::IIR::Coefficients<float>::makePeakFilter (44100.0, 20.0f, 1.0f, 1.0f));
}

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto os = (int) loadParameter (oversampling);
    preparedOversamplingIndex = os;
    lastOversamplingIndex = os;

    const auto numChannels = (size_t) getTotalNumOutputChannels();

    for (auto* oversamplers : { &compressorOversamplers, &dryOversamplers })
    {
        for (size_t k = 0; k < oversamplers->size(); ++k)
        {
            auto& oversampler = (*oversamplers)[k];
            oversampler = std::make_unique<Oversampler> (numChannels, k + 1,
                                                         Oversampler::filterHalfBandPolyphaseIIR,
                                                         true, false);
            oversampler->initProcessing ((size_t) samplesPerBlock << (k + 1));
        }
    }

    tapeProcessor.prepare (sampleRate, samplesPerBlock);
    tapeProcessor.setOversampling (os);
    updateLatency (preparedOversamplingIndex);

    preparedBlockSize = juce::jmax (0, samplesPerBlock);
    bypassDelay.prepare ((int) numChannels, maximumLatency (preparedBlockSize));

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (0, samplesPerBlock),
                                        (juce::uint32) numChannels };

    const auto prepareFilters = [&spec] (auto& filters)
    {
        for (auto& filter : filters)
        {
            filter.prepare (spec);
            filter.reset();
        }
    };

    prepareFilters (lowCutFilters);
    prepareFilters (lowBellFilters);
    prepareFilters (midBellFilters);
    prepareFilters (highBellFilters);

    compressor.init ((float) sampleRate);
    compressor.setAttack (Compressor::attack0_8ms);
    compressor.setRatio (Compressor::ratio2);
    compressor.setRelease (Compressor::release50ms);
    compressor.setInput (0.0f);

    for (auto* gain : { &driveGain, &outputGain, &dryGain, &wetGain, &driveCompensationGain })
    {
        gain->prepare (spec);
        gain->setRampDurationSeconds (0.02);
    }

    for (auto& detector : rmsDetectors)
        detector.initialize ((float) sampleRate, (float) samplesPerBlock, 0);

    for (auto& follower : levelFollowers)
    {
        if (follower == nullptr)
            follower = std::make_unique<LevelFollower>();

        follower->prepare ((float) sampleRate);
    }

    // Room for the dry copy of the largest block, so that the audio thread never allocates it.
    dryBuffer.setSize (2, juce::jmax (0, samplesPerBlock), false, false, true);
    gainCache = {};
}

void GuipluginAudioProcessor::releaseResources()
{
    const auto resetFilters = [] (auto& filters)
    {
        for (auto& filter : filters)
            filter.reset();
    };

    resetFilters (lowCutFilters);
    resetFilters (lowBellFilters);
    resetFilters (midBellFilters);
    resetFilters (highBellFilters);
}

void GuipluginAudioProcessor::updateLatency (int os)
{
    if (os < 0 || os > 3)
        return;

    // Before the first preparation there are no compressor oversamplers: nothing to report yet
    // (the preparation reports the latency of its own choice).
    if (os != 0 && compressorOversamplers[(size_t) (os - 1)] == nullptr)
        return;

    const auto base = tapeProcessor.getLatencyInSamples() + 5;
    auto latency = base;

    if (os != 0)
        latency = (int) (compressorOversamplers[(size_t) (os - 1)]->getLatencyInSamples() + (float) base);

    setLatencySamples (latency);
}

int GuipluginAudioProcessor::maximumLatency (int samplesPerBlock) const
{
    // Each share at its largest over the oversampling choices and the tape models.
    auto compressorLatency = 0.0f, tapeLatency = 0.0f;
    auto convolutionLatency = juce::jmax (128, samplesPerBlock);

    for (const auto& oversampler : compressorOversamplers)
        if (oversampler != nullptr)
            compressorLatency = juce::jmax (compressorLatency, oversampler->getLatencyInSamples());

    for (const auto* model : tapeProcessor.typeProcessorTable)
    {
        for (size_t k = 0; k < 4; ++k)
            if (model->oversamplers[k] != nullptr)
                tapeLatency = juce::jmax (tapeLatency, model->oversamplers[k]->getLatencyInSamples());

        convolutionLatency = juce::jmax (convolutionLatency, model->convolution.getLatency());
    }

    return (int) std::ceil (compressorLatency) + (int) std::ceil (tapeLatency) + convolutionLatency + 5;
}

float GuipluginAudioProcessor::loadParameter (RawParameter index) noexcept
{
    const auto value = rawParameterValues[(size_t) index]->load();

    if (std::isfinite (value))
        return lastFiniteValues[(size_t) index] = value;

    return lastFiniteValues[(size_t) index];
}

void GuipluginAudioProcessor::selectTapeType (float typeA, float typeB, float typeC, float typeD)
{
    if (typeA != 0.0f)  tapeProcessor.currentIndex = 0;
    if (typeB != 0.0f)  tapeProcessor.currentIndex = 5;
    if (typeC != 0.0f)  tapeProcessor.currentIndex = 1;
    if (typeD != 0.0f)  tapeProcessor.currentIndex = 6;
}

double GuipluginAudioProcessor::GainCache::gainFor (float gainReductionDb) noexcept
{
    // The exponent often repeats from sample to sample (a reduction far below a millionth of a
    // dB vanishes in it, and it is constant with the compressor off): the power of ten is only
    // evaluated for a new exponent, and gives the same value as before for an old one.
    const auto exponent = (double) gainReductionDb + NeedleCurve::offsetDb;

    if (exponent != lastExponent)
    {
        lastExponent = exponent;
        gain = std::pow (10.0, exponent / 20.0);
        needleValid = false;
    }

    return gain;
}

float GuipluginAudioProcessor::GainCache::needleFor (float gainReductionDb) noexcept
{
    gainFor (gainReductionDb);

    if (! needleValid)
    {
        needle = needleFromGain (gain);
        needleValid = true;
    }

    return needle;
}

void GuipluginAudioProcessor::applyGain (juce::dsp::Gain<float>& gain, juce::dsp::AudioBlock<float>& block)
{
    // A gain that rests at exactly 1 leaves every sample as it is.
    if (gain.isSmoothing() || gain.getGainLinear() != 1.0f)
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

//==============================================================================
GuipluginAudioProcessor::BlockSettings GuipluginAudioProcessor::makeBlockSettings (const std::array<float, 11>& knobs,
                                                                                  int os)
{
    const auto knob = [&knobs] (int number) { return knobs[(size_t) (number - 1)]; };

    // Step tables of the stepped knobs (values 1 to 6) into the compressor's enumerations.
    static constexpr int ratioSteps[]   { Compressor::ratio2, Compressor::ratio4, Compressor::ratio8,
                                          Compressor::ratio20, Compressor::ratio16Saturated, -1 };
    static constexpr int attackSteps[]  { Compressor::attackInstant, Compressor::attack0_02ms,
                                          Compressor::attack0_15ms, Compressor::attack0_41ms,
                                          Compressor::attack0_67ms, Compressor::attack10ms };
    static constexpr int releaseSteps[] { Compressor::release50ms, Compressor::release225ms,
                                          Compressor::release400ms, Compressor::release575ms,
                                          Compressor::release750ms, Compressor::release925ms };

    const auto step = [] (const int (&table)[6], float knobValue)
    {
        const auto k = (int) knobValue;
        return k >= 1 && k <= 6 ? table[k - 1] : -1;
    };

    BlockSettings s;
    s.driveDb = knob (1);
    s.compressorInputDb = knob (2) + (os == 0 ? -5.0f : -3.0f);
    s.compressorOutputDb = 1.0f - s.compressorInputDb;
    s.lowCutFrequency = knob (4);
    s.lowGain = juce::Decibels::decibelsToGain (knob (3));
    s.midGain = juce::Decibels::decibelsToGain (knob (5));
    s.highGain = juce::Decibels::decibelsToGain (knob (6));
    s.ratio = step (ratioSteps, knob (9));
    s.attack = step (attackSteps, knob (10));
    s.release = step (releaseSteps, knob (11));

    const auto wet = knob (7) / 100.0f;
    s.dryGain = 1.0f - wet;
    s.wetGain = wet;
    s.outputDb = (float) ((double) (knob (8) + 10.0f) + (-0.889302));
    s.driveCompensationDb = (float) ((double) (0.0f - knob (1)));
    return s;
}

//==============================================================================
void GuipluginAudioProcessor::designFilters (double fs, float lowCutFrequency,
                                             float lowGain, float midGain, float highGain)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;
    using WideDesign = juce::dsp::IIR::ArrayCoefficients<double>;

    if (! (fs > 0.0))
        return;

    // At rates up to 30 kHz, 15 kHz is at or above half the rate, where the peak design
    // degenerates; there the high bell sits just below half the rate instead.
    const auto highBellFrequency = fs > 30000.0 ? 15000.0f : (float) (fs * 0.45);

    // The designs are the framework's own, written into each filter's existing coefficient
    // object: the same values as a new coefficient object, without allocating.
    const auto lowCut = WideDesign::makeFirstOrderHighPass (fs, (double) lowCutFrequency);
    const auto lowBell = WideDesign::makePeakFilter (fs, 65.0, 1.5, (double) lowGain);
    const auto midBell = Design::makePeakFilter (fs, 1500.0f, 0.5f, midGain);
    const auto highBell = Design::makePeakFilter (fs, highBellFrequency, 0.2f, highGain);

    for (auto& filter : lowCutFilters)    *filter.coefficients = lowCut;
    for (auto& filter : lowBellFilters)   *filter.coefficients = lowBell;
    for (auto& filter : midBellFilters)   *filter.coefficients = midBell;
    for (auto& filter : highBellFilters)  *filter.coefficients = highBell;
}

void GuipluginAudioProcessor::runCompressor (int numSamples, int os, bool stereo,
                                             juce::dsp::AudioBlock<float>& mainBlock,
                                             juce::dsp::AudioBlock<float>& dryBlock)
{
    if (compressorOn)
        compressor.setSideChain (false);

    const auto compress = [this, stereo] (float* left, float* right, size_t j)
    {
        if (compressorOn)
        {
            if (stereo)
                compressor.processStereo (left[j], right[j], 0.0f);
            else
                compressor.processMono (left[j], 0.0f);
        }
    };

    if (os == 0)
    {
        if (numSamples == 0)
            return;

        auto* left = mainBlock.getChannelPointer (0);
        auto* right = stereo ? mainBlock.getChannelPointer (1) : nullptr;
        auto needle = gainReductionValue.load();

        // Smoothed per sample; only the audio thread writes the value, so it is published once,
        // when the block's last sample has moved it.
        for (size_t i = 0; i < (size_t) numSamples; ++i)
        {
            compress (left, right, i);
            needle = 0.9999f * needle + 0.0001f * gainCache.needleFor (compressor.getGainReduction());
        }

        gainReductionValue.store (needle);
        return;
    }

    auto& compressorOversampler = *compressorOversamplers[(size_t) (os - 1)];
    auto& dryOversampler = *dryOversamplers[(size_t) (os - 1)];

    dryOversampler.processSamplesUp (dryBlock);
    auto up = compressorOversampler.processSamplesUp (mainBlock);
    const auto numUp = up.getNumSamples();

    if (numUp > 0)
    {
        auto* left = up.getChannelPointer (0);
        auto* right = stereo ? up.getChannelPointer (1) : nullptr;
        auto sum = 0.0f;

        for (size_t j = 0; j < numUp; ++j)
        {
            compress (left, right, j);
            sum = (float) ((double) sum + gainCache.gainFor (compressor.getGainReduction()));
        }

        const auto average = sum / (float) numUp;
        gainReductionValue.store (0.98f * gainReductionValue.load() + 0.02f * needleFromGain ((double) average));
    }

    compressorOversampler.processSamplesDown (mainBlock);
    dryOversampler.processSamplesDown (dryBlock);
}

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    processInPieces (buffer, false);
}

void GuipluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    processInPieces (buffer, true);
}

void GuipluginAudioProcessor::processInPieces (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    const auto numSamples = buffer.getNumSamples();

    // A block longer than the preparation announced runs in pieces of the prepared size, which
    // the oversamplers and buffers are sized for.
    if (preparedBlockSize <= 0 || numSamples <= preparedBlockSize)
    {
        processPiece (buffer, hostBypassed);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, juce::jmin (preparedBlockSize, numSamples - start));
        processPiece (piece, hostBypassed);
    }
}

void GuipluginAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto value = [this] (RawParameter index) { return loadParameter (index); };

    mainPowerOn = value (mainPower) != 0.0f;
    compressorOn = value (compressorPower) != 0.0f;
    eqOn = value (eqPower) != 0.0f;
    const auto os = (int) value (oversampling);
    const auto typeA = value (typeAPower), typeB = value (typeBPower);
    const auto typeC = value (typeCPower), typeD = value (typeDPower);

    tapeProcessor.setOversampling (os);

    if (os != lastOversamplingIndex)
    {
        updateLatency (os);
        lastOversamplingIndex = os;
    }

    selectTapeType (typeA, typeB, typeC, typeD);

    // The input is always recorded, so that a switch to bypass plays back what came before it.
    // Power off or the host's bypass: the input delayed by the reported latency. Before the
    // first preparation (no latency, no delay line) the block passes untouched.
    const auto bypassed = hostBypassed || ! mainPowerOn || levelFollowers[0] == nullptr;
    bypassDelay.process (buffer, getLatencySamples(), bypassed);

    if (bypassed)
        return;

    const auto stereo = getTotalNumOutputChannels() > 1 && buffer.getNumChannels() > 1;

    // A non-finite sample from upstream would stay in the filters, oversamplers and models for
    // good: it enters the chain as silence.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }

    //==============================================================================
    using R = RawParameter;
    const auto settings = makeBlockSettings ({ value (R::knob1), value (R::knob2), value (R::knob3),
                                               value (R::knob4), value (R::knob5), value (R::knob6),
                                               value (R::knob7), value (R::knob8), value (R::knob9),
                                               value (R::knob10), value (R::knob11) },
                                             os);
    driveGain.setGainDecibels (settings.driveDb);
    compressor.setInput (settings.compressorInputDb);
    compressor.setOutput (settings.compressorOutputDb);

    if (settings.ratio >= 0)    compressor.setRatio ((Compressor::RatioType) settings.ratio);
    if (settings.attack >= 0)   compressor.setAttack ((Compressor::AttackType) settings.attack);
    if (settings.release >= 0)  compressor.setRelease ((Compressor::ReleaseType) settings.release);

    dryGain.setGainLinear (settings.dryGain);
    wetGain.setGainLinear (settings.wetGain);
    designFilters (getSampleRate(), settings.lowCutFrequency, settings.lowGain, settings.midGain, settings.highGain);
    outputGain.setGainDecibels (settings.outputDb);
    driveCompensationGain.setGainDecibels (settings.driveCompensationDb);

    //==============================================================================
    juce::dsp::AudioBlock<float> mainBlock (buffer);
    applyGain (driveGain, mainBlock);
    tapeProcessor.process (buffer);
    applyGain (driveCompensationGain, mainBlock);

    dryBuffer.makeCopyOf (buffer, true);
    juce::dsp::AudioBlock<float> dryBlock (dryBuffer);

    rmsDetectors[2].addBlock (buffer);

    auto* left = buffer.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

    if (eqOn)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = (float) lowCutFilters[0].processSample ((double) left[i]);

            if (stereo)
                right[i] = (float) lowCutFilters[1].processSample ((double) right[i]);
        }
    }

    runCompressor (numSamples, os, stereo, mainBlock, dryBlock);

    if (eqOn)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
            {
                auto& x = c == 0 ? left[i] : right[i];
                x = (float) lowBellFilters[c].processSample ((double) x);
                x = midBellFilters[c].processSample (x);
                x = highBellFilters[c].processSample (x);
            }
        }
    }

    applyGain (dryGain, dryBlock);
    applyGain (wetGain, mainBlock);
    mainBlock.add (dryBlock);
    applyGain (outputGain, mainBlock);

    // The followers step per sample; the meters get the levels that the block's last sample
    // leaves (nothing reads the values in between).
    if (numSamples > 0)
    {
        auto& leftFollower = *levelFollowers[0];
        auto& rightFollower = *levelFollowers[1];
        const auto* rightSource = stereo ? right : left;

        for (int i = 0; i < numSamples; ++i)
        {
            leftFollower.processSample (left[i]);
            rightFollower.processSample (rightSource[i]);
        }

        meterLevels[2].value.store (leftFollower.state);
        meterLevels[3].value.store (rightFollower.state);
    }
}

//==============================================================================
void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState() first copies parameter values that changed since the state object's timer last
    // ran into the tree, so a save right after a change (or in a host without a running message
    // loop) holds the current values. The store's lock keeps the preset selector from changing
    // the tree meanwhile, whichever thread the host asks on.
    const juce::ScopedLock sl (presetManager->stateLock);
    juce::MemoryOutputStream stream (destData, false);
    treeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = StateTreeReader::read (data, sizeInBytes);

    if (! tree.isValid())
        return;

    StateTreeReader::prepareForParameters (tree, *treeState);

    // Hosts restore from threads of their own: the framework's locked replacement keeps its
    // timer off the tree while it is swapped, and the store's lock keeps the preset selector off
    // it. The new state names its preset but not the file it came from, if any.
    const juce::ScopedLock sl (presetManager->stateLock);
    presetManager->setCurrentPresetFile ({});
    treeState->replaceState (tree);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GuipluginAudioProcessor();
}
