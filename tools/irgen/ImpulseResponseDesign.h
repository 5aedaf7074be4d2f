#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace irgen
{

/** The file format of one embedded impulse response: what the tape model's loader expects. */
struct ImpulseResponseFormat
{
    std::string name;          // file name in resources/, e.g. "irType0Speed0.wav"
    int type = 0;              // tape type 0 to 4
    int speed = 0;             // tape speed 0 (7.5 ips) or 1 (15 ips)
    int channels = 2;
    int sampleRate = 44100;
    int bitsPerSample = 24;
    int frames = 0;
    bool extensible = false;   // WAVE_FORMAT_EXTENSIBLE with a PCM sub-format
    uint32_t channelMask = 0;  // only written for extensible files
};

/** The ten embedded responses, tape types 0 to 4 at speed 0, then at speed 1. */
const std::vector<ImpulseResponseFormat>& getImpulseResponseFormats();

/** The playback response of one channel of one (type, speed), as the sum of its terms in dB.

    A magnetic playback chain heard through its equalisation: a high-pass where the recorded
    wavelength outgrows the head, the head bump and the contour ripple above it (spaced by tape
    speed / head length), the spacing loss (54.6 dB per wavelength of head-to-tape distance), the
    gap loss, the electronics' low-pass and a gentle presence bell that sets tapes apart.
*/
struct ChannelDesign
{
    double tapeSpeed = 0.1905;      // m/s
    double headLength = 0.0064;     // m: the head bump lies at tapeSpeed / headLength
    double bumpDb = 2.5;
    double bumpWidthOctaves = 0.55;
    double lowCornerRatio = 0.5;    // high-pass corner as a fraction of the bump frequency
    int lowOrder = 2;
    double rippleDb = 0.8;
    double spacing = 0.9e-6;        // m
    double gap = 2.0e-6;            // m
    double highCorner = 14000.0;    // Hz
    int highOrder = 3;
    double presenceDb = 0.0;
    double presenceHz = 5000.0;
    double couplingHz = 2.0;        // first-order high-pass of the playback amplifier

    double getBumpFrequency() const    { return tapeSpeed / headLength; }
    double getMagnitudeDb (double frequency) const;
};

/** The design of one channel of the given response (0 = left, 1 = right). */
ChannelDesign getChannelDesign (const ImpulseResponseFormat& format, int channel);

/** Minimum-phase FIR of the given length whose magnitude follows the design, normalised to
    0 dB at 1 kHz, faded out over its last part so that it ends at exactly zero. */
std::vector<double> makeMinimumPhaseResponse (const ChannelDesign& design, double sampleRate, int frames);

/** The response's channels with the given gain at 1 kHz (the linear factor by which its tape
    model's chain around the convolution is to be made up), quantised to the format's integer
    sample values. A response that would come near full scale is turned down as a whole. */
std::vector<std::vector<int32_t>> makeQuantisedResponse (const ImpulseResponseFormat& format, double gainAt1kHz);

/** In-place radix-2 complex FFT in double precision (size a power of two). inverse = true
    computes the unscaled inverse transform. */
void fft (std::vector<double>& re, std::vector<double>& im, bool inverse);

} // namespace irgen
