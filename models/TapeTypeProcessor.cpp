/*
 * Builds and runs one tape model from a static table that gives each type and speed its embedded
 * impulse response, channel layout, hysteresis shape and gains. process() scales the input, zeroes
 * non-finite samples, upsamples through the oversampler chosen by osIndex, runs each channel's
 * hysteresis solver (both in lock step when they can), downsamples, applies the double-precision
 * 25 Hz low shelf, convolves through SteadyInputConvolution and applies the output gain.
 * setOversampling() picks the oversampler and retunes the solvers; prepare() readies all five
 * oversamplers, the solvers, the convolution and the low shelf before process() runs.
 */
#include "TapeTypeProcessor.h"
#include "HysteresisLockStep.h"

#include <BinaryData.h>

#include <cmath>
#include <cstring>

namespace
{
    /** One row of the model table: the impulse response and the shape and gains of a tape model. */
    struct TapeModel
    {
        TapeType type;
        TapeSpeed speed;
        const char* impulseResponse;
        int impulseResponseSize;
        juce::dsp::Convolution::Stereo stereo;
        bool oneChannelResponse;   // loaded with Stereo::no, or a one-channel file
        // Shape inputs, mapped to the solver's Ms, a and c in configureHysteresis.
        float s, d, w;
        float inputGain, outputGain;
    };

    // Gives nullptr for a pair not in the table; callers then fall back to no response, shape 0.5
    // and unit gains.
    const TapeModel* findTapeModel (TapeType type, TapeSpeed speed)
    {
        using Stereo = juce::dsp::Convolution::Stereo;
        using namespace BinaryData;

        // Built once on first use; the returned pointers stay valid for the rest of the program.
        static const TapeModel models[] =
        {
            { tapeType0, tapeSpeed0, irType0Speed0_wav, irType0Speed0_wavSize, Stereo::yes, false, 0.7f, 0.82f, 0.65f, 0.3f,  8.3f   },
            { tapeType0, tapeSpeed1, irType0Speed1_wav, irType0Speed1_wavSize, Stereo::no,  true,  0.7f, 0.82f, 0.65f, 0.3f,  3.7f   },
            { tapeType1, tapeSpeed0, irType1Speed0_wav, irType1Speed0_wavSize, Stereo::yes, true,  0.6f, 0.82f, 0.7f,  0.3f,  4.8f   },
            { tapeType1, tapeSpeed1, irType1Speed1_wav, irType1Speed1_wavSize, Stereo::yes, false, 0.6f, 0.82f, 0.1f,  0.3f,  9.5f   },
            { tapeType2, tapeSpeed0, irType2Speed0_wav, irType2Speed0_wavSize, Stereo::yes, false, 0.6f, 0.8f,  0.7f,  0.5f,  1.2f   },
            { tapeType2, tapeSpeed1, irType2Speed1_wav, irType2Speed1_wavSize, Stereo::yes, false, 0.7f, 1.15f, 0.1f,  0.18f, 1.5f   },
            { tapeType3, tapeSpeed0, irType3Speed0_wav, irType3Speed0_wavSize, Stereo::yes, false, 0.7f, 0.82f, 0.65f, 0.18f, 1.2f   },
            { tapeType3, tapeSpeed1, irType3Speed1_wav, irType3Speed1_wavSize, Stereo::yes, false, 0.7f, 1.15f, 0.1f,  0.18f, 1.3f   },
            { tapeType4, tapeSpeed0, irType4Speed0_wav, irType4Speed0_wavSize, Stereo::yes, false, 0.7f, 0.82f, 0.1f,  0.18f, 7.148f },
            { tapeType4, tapeSpeed1, irType4Speed1_wav, irType4Speed1_wavSize, Stereo::yes, false, 0.7f, 1.15f, 0.1f,  0.18f, 6.1f   },
        };

        for (const auto& model : models)
            if (model.type == type && model.speed == speed)
                return &model;

        return nullptr;
    }

    // The low shelf below the hysteresis.
    constexpr float lowShelfCornerHz = 25.0f;
    constexpr float lowShelfQ = 0.70710677f;

    // 10^-1.2 ≈ 0.0631, the -24 dB also written as lowShelfGain's initial value.
    float getLowShelfGain() noexcept    { return std::pow (10.0f, -1.2f); }

    /** Replaces non-finite samples of one channel by 0; returns true when there were any. */
    bool zeroNonFiniteSamples (float* samples, int numSamples) noexcept
    {
        bool found = false;

        for (int i = 0; i < numSamples; ++i)
        {
            // Catches NaN and both infinities.
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                found = true;
            }
        }

        return found;
    }
}

//==============================================================================
TapeTypeProcessor::TapeTypeProcessor (TapeType type, TapeSpeed speed)
{
    // Without a row the convolution loads nothing, hasImpulseResponse stays false and
    // oneChannelResponse stays true.
    if (const auto* model = findTapeModel (type, speed))
    {
        impulseResponseLoader->load (convolution, model->impulseResponse,
                                     static_cast<size_t> (model->impulseResponseSize), model->stereo);
        oneChannelResponse = model->oneChannelResponse;
        hasImpulseResponse = true;
    }

    inputGain = getInputGain (type, speed);
    outputGain = getOutputGain (type, speed);
    lowShelfFrequency = lowShelfCornerHz;
    lowShelfGain = getLowShelfGain();

    using Oversampler = juce::dsp::Oversampling<float>;

    for (size_t k = 0; k < oversamplers.size(); ++k)
    {
        // Entry k oversamples by 2^k: 0 runs at the host rate, 4 at 16 times it, matching osFactor
        // = 1 << osIndex.
        oversamplers[k] = std::make_unique<Oversampler> (2, k, Oversampler::filterHalfBandPolyphaseIIR, true, false);
        oversamplers[k]->setUsingIntegerLatency (true);
    }

    for (auto& h : hysteresis)
        configureHysteresis (h, type, speed);
}

TapeTypeProcessor::~TapeTypeProcessor() = default;

void TapeTypeProcessor::configureHysteresis (HysteresisProcessing& h, TapeType type, TapeSpeed speed) noexcept
{
    float s = 0.5f, d = 0.5f, w = 0.5f;

    if (const auto* model = findTapeModel (type, speed))
    {
        s = model->s;
        d = model->d;
        w = model->w;
    }

    // Type 0 at speed 0 (s 0.7, d 0.82, w 0.65): Ms = 0.5 + 1.5 × 0.3 = 0.95, a = 0.95 / 4.93 ≈
    // 0.193, c = √0.35 − 0.01 ≈ 0.582.
    const auto Ms = 0.5 + 1.5 * (1.0 - static_cast<double> (s));
    const auto a = Ms / (0.01 + 6.0 * static_cast<double> (d));
    // The square root needs w at most 1; the table's w runs from 0.1 to 0.7.
    const auto c = std::sqrt (1.0 - static_cast<double> (w)) - 0.01;

    h.setParameters (Ms, a, c);
    h.solver = &HysteresisProcessing::NR;
    h.numIterations = 4;
}

float TapeTypeProcessor::getInputGain (TapeType type, TapeSpeed speed) noexcept
{
    const auto* model = findTapeModel (type, speed);
    return model != nullptr ? model->inputGain : 1.0f;
}

float TapeTypeProcessor::getOutputGain (TapeType type, TapeSpeed speed) noexcept
{
    const auto* model = findTapeModel (type, speed);
    return model != nullptr ? model->outputGain : 1.0f;
}

std::array<double, 6> TapeTypeProcessor::makeLowShelfCoefficients (double sampleRate)
{
    // Uses the fixed constants rather than the member fields prepare() designs from; the two agree
    // while those fields keep their constructor values.
    return juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (sampleRate, (double) lowShelfCornerHz,
                                                                    (double) lowShelfQ, (double) getLowShelfGain());
}

bool TapeTypeProcessor::applyHysteresis (HysteresisProcessing& h, float* samples, size_t numSamples) noexcept
{
    bool metNonFiniteField = false;

    // A solve depends only on the history, the field and its derivative (the parameters do not
    // change within a block). When they repeat the last solve's bit for bit, as they do for a
    // constant field once the history has settled (silence), its result is taken again.
    double lastInputs[5] {};
    double lastSolve = 0.0;
    bool haveLastSolve = false;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto H = static_cast<double> (samples[i]);
        // A smoothed derivative: from rest, a step of H from 0 to 0.1 gives Hd = 0.18 /
        // samplePeriod, and a following sample at the same H gives −0.8 times that.
        const auto Hd = (1.8 / h.samplePeriod) * (H - h.prevH) - 0.8 * h.prevHd;

        if (! (std::isfinite (H) && std::isfinite (Hd)))
        {
            h.resetHistory();
            samples[i] = 0.0f;
            metNonFiniteField = true;
            // The history changed, so the cached solve no longer matches it.
            haveLastSolve = false;
            continue;
        }

        // Compared as raw bytes, so the cache is reused only on a bit-for-bit match; −0.0 and 0.0
        // count as different.
        const double inputs[5] { h.prevM, h.prevH, h.prevHd, H, Hd };

        // haveLastSolve, not the zeroed lastInputs, decides the first sample, so a history of all
        // zeros still gets a real solve.
        if (! haveLastSolve || std::memcmp (inputs, lastInputs, sizeof (inputs)) != 0)
        {
            lastSolve = (h.*h.solver) (H, Hd);
            std::memcpy (lastInputs, inputs, sizeof (inputs));
            haveLastSolve = true;
        }

        // The limit is applied to every sample, a reused result included.
        const auto M = h.limitSolve (lastSolve, h.prevM);

        h.prevM = M;
        h.prevH = H;
        h.prevHd = Hd;
        samples[i] = static_cast<float> (M);
    }

    return metNonFiniteField;
}

//==============================================================================
int TapeTypeProcessor::getLatencyInSamples() const noexcept
{
    const auto oversamplerLatency = oversamplers[(size_t) osIndex]->getLatencyInSamples();
    // The oversampler's latency, a whole number under integer latency, is truncated to int and
    // added to the convolution's.
    return (int) oversamplerLatency + convolution.getLatency();
}

bool TapeTypeProcessor::isImpulseResponseInUse() const noexcept
{
    // Before its response the convolution runs an empty engine of 1 sample (none before prepare()).
    return convolution.getCurrentIRSize() > (hasImpulseResponse ? 1 : 0);
}

void TapeTypeProcessor::prepare (double newSampleRate, int samplesPerBlock)
{
    sampleRate = static_cast<float> (newSampleRate);
    // prevOsIndex is synced here so that a later setOversampling() with the same index skips
    // retuning.
    osFactor = 1 << osIndex;

    for (auto& oversampler : oversamplers)
        oversampler->initProcessing (static_cast<size_t> (samplesPerBlock));

    prevOsIndex = osIndex;

    // The solvers run at the oversampled rate: osIndex 2 at 48 kHz gives 192 kHz.
    const auto rate = static_cast<double> (osFactor) * newSampleRate;

    for (auto& h : hysteresis)
        h.setSampleRate (rate);

    const juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32> (samplesPerBlock), 2 };
    convolution.prepare (spec);
    // After convolution.prepare(), so steadyConvolution reads the new latency and response size.
    steadyConvolution.prepare (convolution, newSampleRate, samplesPerBlock);

    *lowShelf.state = juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (newSampleRate, (double) lowShelfFrequency,
                                                                               (double) lowShelfQ, (double) lowShelfGain);
    lowShelf.prepare (spec);
}

void TapeTypeProcessor::setOversampling (int os)
{
    osIndex = os;

    // osIndex is stored first so process() uses the new oversampler; only a change of index
    // retunes the solvers.
    if (os == prevOsIndex)
        return;

    osFactor = 1 << os;
    prevOsIndex = os;

    // The same rate prepare() computes, here from the float sampleRate it kept.
    const auto rate = static_cast<double> (static_cast<float> (osFactor) * sampleRate);

    for (auto& h : hysteresis)
        h.setSampleRate (rate);
}

void TapeTypeProcessor::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    jassert (numChannels <= static_cast<int> (hysteresis.size()));

    // Input gain comes first, so every later stage, the non-finite check included, sees the scaled
    // signal.
    buffer.applyGain (0, numSamples, inputGain);

    // A non-finite input sample never reaches the oversampler's filters: it becomes 0 and that
    // channel's magnetisation starts again from rest.
    for (int channel = 0; channel < numChannels; ++channel)
        if (zeroNonFiniteSamples (buffer.getWritePointer (channel), numSamples))
            hysteresis[(size_t) channel].resetHistory();

    // block wraps buffer, so processSamplesDown later writes the hysteresis result back into
    // buffer.
    auto& oversampler = *oversamplers[(size_t) osIndex];
    juce::dsp::AudioBlock<float> block (buffer);
    auto up = oversampler.processSamplesUp (block);

    // Guards against the oversampler giving fewer channels than the buffer has.
    const auto numUpChannels = juce::jmin (static_cast<size_t> (numChannels), up.getNumChannels());
    bool overflowed = false;

    // Stereo runs both channels' solvers in lock step; the result is the same as one at a time.
    if (numUpChannels == 2 && HysteresisLockStep::canRunTogether (hysteresis[0], hysteresis[1]))
    {
        overflowed = HysteresisLockStep::apply (hysteresis[0], hysteresis[1], up.getChannelPointer (0),
                                                up.getChannelPointer (1), up.getNumSamples());
    }
    else
    {
        for (size_t channel = 0; channel < numUpChannels; ++channel)
            overflowed = applyHysteresis (hysteresis[channel], up.getChannelPointer (channel), up.getNumSamples()) || overflowed;
    }

    oversampler.processSamplesDown (block);

    // The up-sampling filters overflowed on a huge input: their memory is not usable any more.
    if (overflowed)
        oversampler.reset();

    lowShelf.process (juce::dsp::ProcessContextReplacing<float> (block));

    if (oneChannelResponse)
    {
        // A one-channel response convolves the first channel only, and every further channel
        // carries a copy of its result.
        auto first = block.getSingleChannelBlock (0);
        // The check runs each block, so skipping can start only once the model's response is
        // running.
        steadyConvolution.process (convolution, first, isImpulseResponseInUse());

        for (size_t channel = 1; channel < block.getNumChannels(); ++channel)
            block.getSingleChannelBlock (channel).copyFrom (first);
    }
    else
    {
        steadyConvolution.process (convolution, block, isImpulseResponseInUse());
    }

    // Output gain comes last, after the convolution: type 0 at speed 0 ends with ×8.3 after its
    // ×0.3 input.
    buffer.applyGain (0, numSamples, outputGain);
}
