#pragma once

#include "DoublePrecisionFilter.h"
#include "HysteresisProcessing.h"
#include "ImpulseResponseLoader.h"
#include "SteadyInputConvolution.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

enum TapeType : int { tapeType0 = 0, tapeType1, tapeType2, tapeType3, tapeType4 };
enum TapeSpeed : int { tapeSpeed0 = 0, tapeSpeed1 };

/** One tape colour model: input gain, oversampled hysteresis per channel, downsampling, a 25 Hz
    low shelf, convolution with the model's embedded impulse response, and output gain.

    Constructed on the processor's constructing thread (its convolution then loads the impulse
    response on the process's one loading thread, see ImpulseResponseLoader); prepare() runs from the processor's
    preparation, setOversampling() and process() on the audio thread. Works on one or two channels.
*/
class TapeTypeProcessor
{
public:
    TapeTypeProcessor (TapeType type, TapeSpeed speed);
    ~TapeTypeProcessor();

    void prepare (double newSampleRate, int samplesPerBlock);
    void setOversampling (int os);
    void process (juce::AudioBuffer<float>& buffer);

    /** The model's latency in host-rate samples: that of the oversampler in use, truncated, plus
        that of the convolution (0 before the first prepare()). */
    int getLatencyInSamples() const noexcept;

    /** True when the convolution runs with the model's own impulse response (a model without one:
        with its unit impulse, from the first prepare() on). */
    bool isImpulseResponseInUse() const noexcept;

    /** Blocks since the last prepare() in which the convolution's work was skipped because its
        input held still (see SteadyInputConvolution). */
    int64_t getSkippedConvolutionBlocks() const noexcept  { return steadyConvolution.getSkippedBlocks(); }

    /** Runs one channel of oversampled samples through its hysteresis solver, in place, keeping
        the solver's history. A non-finite field resets the history and gives 0; a solve that is
        not finite or exceeds maxMagnetisation in magnitude gives 0. Returns true when a
        non-finite field was met.
    */
    static bool applyHysteresis (HysteresisProcessing& h, float* samples, size_t numSamples) noexcept;

    /** Gives a solver the given model's hysteresis shape, solver and number of iterations, as a
        processor of that model sets up its own (the sample rate is left alone).
    */
    static void configureHysteresis (HysteresisProcessing& h, TapeType type, TapeSpeed speed) noexcept;

    /** The given model's input and output gains. */
    static float getInputGain (TapeType type, TapeSpeed speed) noexcept;
    static float getOutputGain (TapeType type, TapeSpeed speed) noexcept;

    /** The low shelf's coefficients at the given rate: 25 Hz, 10^-1.2 (-24 dB) below, designed
        and run in double precision. */
    static std::array<double, 6> makeLowShelfCoefficients (double sampleRate);

    //==============================================================================
    std::array<HysteresisProcessing, 2> hysteresis;
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 5> oversamplers;

    float sampleRate = 44100.0f;
    int osFactor = 1;
    int osIndex = 0;
    int prevOsIndex = 0;

    // In double precision: at high rates its poles lie very close to 1, and in single precision
    // the remanent magnetisation after the music kept it ringing (see DoublePrecisionFilter).
    DoublePrecisionFilter lowShelf;

    int convolutionLatency = 128;
    juce::SharedResourcePointer<ImpulseResponseLoader> impulseResponseLoader;
    juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { convolutionLatency },
                                         impulseResponseLoader->getQueue() };

    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float lowShelfFrequency = 25.0f;
    float lowShelfGain = 0.063095726f;

private:
    // The model's impulse response has one channel (also the unit impulse of a model without
    // one): only the first channel is convolved and its result copied into the others.
    bool oneChannelResponse = true;
    bool hasImpulseResponse = false;

    // Runs the convolution, skipping its transforms while its input holds still.
    SteadyInputConvolution steadyConvolution;

    JUCE_DECLARE_NON_COPYABLE (TapeTypeProcessor)
};
