#include "ModelGain.h"

#include "models/TapeTypeProcessor.h"

#include <cmath>
#include <vector>

namespace irgen
{

double measureGainWithoutResponse (int type, int speed)
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr auto rate = CalibrationTone::sampleRate;
    constexpr auto hz = CalibrationTone::frequency;

    // One second for the hysteresis and the shelf to settle, then a whole number of periods
    // (exactly 48 samples each) to measure.
    constexpr int settleSamples = 48000;
    constexpr int measuredSamples = 48 * 500;

    const auto tapeType = static_cast<TapeType> (type);
    const auto tapeSpeed = static_cast<TapeSpeed> (speed);
    const auto amplitude = std::pow (10.0, CalibrationTone::levelDb / 20.0);

    std::vector<float> samples (settleSamples + measuredSamples);

    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<float> (amplitude * std::sin (2.0 * pi * hz * (double) n / rate));

    // The chain of TapeTypeProcessor::process without its convolution. Without oversampling its
    // oversampler only copies, and the solver runs at the host rate.
    const auto inputGain = TapeTypeProcessor::getInputGain (tapeType, tapeSpeed);

    for (auto& x : samples)
        x *= inputGain;

    HysteresisProcessing hysteresis;
    TapeTypeProcessor::configureHysteresis (hysteresis, tapeType, tapeSpeed);
    hysteresis.setSampleRate (rate);
    TapeTypeProcessor::applyHysteresis (hysteresis, samples.data(), samples.size());

    // The embedded responses were calibrated with the shelf designed and run in single
    // precision (the model has since moved it to double); this keeps that design so that the
    // generator reproduces them byte for byte (the models' gains at 1 kHz read the same to 0.01 dB
    // with either shelf).
    juce::dsp::IIR::Filter<float> lowShelf (new juce::dsp::IIR::Coefficients<float> (
        juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (rate, 25.0f, 0.70710677f, std::pow (10.0f, -1.2f))));

    const auto outputGain = TapeTypeProcessor::getOutputGain (tapeType, tapeSpeed);

    for (auto& x : samples)
        x = lowShelf.processSample (x) * outputGain;

    // The 1 kHz component of the settled part.
    double re = 0.0, im = 0.0;

    for (int n = settleSamples; n < (int) samples.size(); ++n)
    {
        const auto phase = 2.0 * pi * hz * (double) n / rate;
        re += (double) samples[(size_t) n] * std::cos (phase);
        im += (double) samples[(size_t) n] * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / (double) measuredSamples / amplitude;
}

} // namespace irgen
