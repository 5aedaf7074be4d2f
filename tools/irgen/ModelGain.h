#pragma once

namespace irgen
{

/** The level and rate at which each tape model is calibrated to unity gain: a 1 kHz sine at
    -18 dBFS, processed at 48 kHz without oversampling. */
struct CalibrationTone
{
    static constexpr double frequency = 1000.0;
    static constexpr double sampleRate = 48000.0;
    static constexpr double levelDb = -18.0;
};

/** The gain of the given tape model's chain before and after its impulse response, measured on
    the calibration tone by running the model's own code: its input gain, its hysteresis solver
    (the model's shape, 48 kHz, no oversampling), its low shelf and its output gain. The ratio of
    the output's 1 kHz component to the tone's amplitude; called on the tool's main thread.
*/
double measureGainWithoutResponse (int type, int speed);

} // namespace irgen
