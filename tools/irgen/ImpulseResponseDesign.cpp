#include "ImpulseResponseDesign.h"

#include <algorithm>
#include <cmath>

namespace irgen
{

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;
    constexpr double ips75 = 0.1905;   // 7.5 inches per second in m/s
    constexpr double ips15 = 0.381;    // 15 inches per second

    // The level of the fade-out and of the magnitude floor: far below the 24-bit step.
    constexpr double magnitudeFloorDb = -140.0;

    // Fraction of the response over which it fades to zero.
    constexpr double fadeFraction = 0.3;

    int nextPowerOfTwo (int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    double square (double x)    { return x * x; }
}

const std::vector<ImpulseResponseFormat>& getImpulseResponseFormats()
{
    static const std::vector<ImpulseResponseFormat> formats {
        { "irType0Speed0.wav", 0, 0, 2, 44100, 24,  5836, false, 0 },
        { "irType1Speed0.wav", 1, 0, 1, 96000, 16,  1024, true,  4 },
        { "irType2Speed0.wav", 2, 0, 2, 96000, 24, 47060, false, 0 },
        { "irType3Speed0.wav", 3, 0, 2, 96000, 24, 33012, false, 0 },
        { "irType4Speed0.wav", 4, 0, 2, 44100, 16, 22200, false, 0 },
        { "irType0Speed1.wav", 0, 1, 2, 44100, 24,  3620, false, 0 },
        { "irType1Speed1.wav", 1, 1, 2, 44100, 24,  7588, false, 0 },
        { "irType2Speed1.wav", 2, 1, 2, 96000, 24, 48828, false, 0 },
        { "irType3Speed1.wav", 3, 1, 2, 96000, 24, 31160, false, 0 },
        { "irType4Speed1.wav", 4, 1, 2, 44100, 24, 19081, false, 0 },
    };

    return formats;
}

double ChannelDesign::getMagnitudeDb (double f) const
{
    const auto bump = getBumpFrequency();

    // Long wavelengths: Butterworth high-pass below the bump.
    const auto xl = std::pow (f / (lowCornerRatio * bump), 2.0 * lowOrder);
    const auto lowDb = f > 0.0 ? 10.0 * std::log10 (xl / (1.0 + xl)) : magnitudeFloorDb;

    // Coupling of the playback amplifier: first-order high-pass.
    const auto xc = square (f / couplingHz);
    const auto couplingDb = f > 0.0 ? 10.0 * std::log10 (xc / (1.0 + xc)) : magnitudeFloorDb;

    // Head bump: a bell over log frequency.
    const auto octavesFromBump = f > 0.0 ? std::log2 (f / bump) : -100.0;
    const auto bumpTerm = bumpDb * std::exp (-0.5 * square (octavesFromBump / bumpWidthOctaves));

    // Contour ripple above the bump, one period per bump frequency, fading in and dying away.
    const auto onset = std::clamp ((f - 1.5 * bump) / bump, 0.0, 1.0);
    const auto rippleEnvelope = onset * onset * (3.0 - 2.0 * onset) * std::exp (-(f - 1.5 * bump) / (6.0 * bump));
    const auto rippleTerm = rippleDb * rippleEnvelope * std::cos (2.0 * pi * f / bump);

    // Spacing loss, 54.6 dB per wavelength of spacing, and gap loss (first null kept out of band).
    const auto wavelengthRatio = f / tapeSpeed;
    const auto spacingDb = -54.6 * spacing * wavelengthRatio;
    const auto gapArg = std::min (pi * gap * wavelengthRatio, 0.9 * pi);
    const auto gapDb = gapArg > 0.0 ? 20.0 * std::log10 (std::sin (gapArg) / gapArg) : 0.0;

    // Playback electronics: Butterworth low-pass.
    const auto highDb = -10.0 * std::log10 (1.0 + std::pow (f / highCorner, 2.0 * highOrder));

    // Presence: a bell of one octave's width.
    const auto octavesFromPresence = f > 0.0 ? std::log2 (f / presenceHz) : -100.0;
    const auto presenceTerm = presenceDb * std::exp (-0.5 * square (octavesFromPresence));

    return std::max (magnitudeFloorDb, couplingDb + lowDb + bumpTerm + rippleTerm + spacingDb + gapDb + highDb + presenceTerm);
}

ChannelDesign getChannelDesign (const ImpulseResponseFormat& format, int channel)
{
    // Per tape type: head length (mm), bump (dB), ripple (dB), spacing (um), presence (dB, Hz),
    // and the low-pass corners at 7.5 and at 15 ips.
    struct TypeRow { double headMm, bumpDb, rippleDb, spacingUm, presenceDb, presenceHz, corner75, corner15; };
    static constexpr TypeRow rows[] {
        { 6.4, 2.5, 0.8, 0.9,  0.4, 4000.0, 13500.0, 19000.0 },
        { 5.8, 2.0, 0.6, 0.8,  0.8, 6000.0, 14500.0, 20000.0 },
        { 7.0, 3.0, 0.9, 0.7,  0.0, 5000.0, 15000.0, 21000.0 },
        { 6.1, 1.6, 0.5, 1.0, -0.5, 3000.0, 12500.0, 18500.0 },
        { 6.7, 3.4, 1.1, 1.1,  0.3, 8000.0, 13000.0, 19500.0 },
    };

    const auto& row = rows[std::clamp (format.type, 0, 4)];
    const auto slow = format.speed == 0;

    ChannelDesign d;
    d.tapeSpeed = slow ? ips75 : ips15;
    d.headLength = row.headMm * 1.0e-3;
    d.bumpDb = row.bumpDb;
    d.rippleDb = row.rippleDb;
    d.spacing = row.spacingUm * 1.0e-6;
    d.presenceDb = row.presenceDb;
    d.presenceHz = row.presenceHz;
    d.highCorner = slow ? row.corner75 : row.corner15;
    d.highOrder = slow ? 3 : 2;

    // The coupling's tail, (2 pi fc / rate) exp (-2 pi fc t), reaches the last bits of a 24-bit
    // sample near the end of the response when fc = 1 / length; kept between 1 and 12 Hz.
    const auto seconds = (double) format.frames / format.sampleRate;
    d.couplingHz = std::clamp (1.0 / seconds, 1.0, 12.0);

    // A response of a few milliseconds cannot hold the contour ripple: keep only a broad bump.
    if (seconds < 0.05)
    {
        d.rippleDb = 0.0;
        d.bumpWidthOctaves = 1.0;
    }

    // The right channel's head differs slightly: a little more spacing, a slightly shorter pole
    // and a slightly lower corner.
    if (channel == 1)
    {
        d.spacing *= 1.07;
        d.headLength *= 0.98;
        d.highCorner *= 0.985;
        d.rippleDb *= 0.9;
    }

    return d;
}

void fft (std::vector<double>& re, std::vector<double>& im, bool inverse)
{
    const auto n = re.size();

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    // Twiddle factors of the full size; smaller stages step through them.
    std::vector<double> cosTable (n / 2), sinTable (n / 2);

    for (size_t k = 0; k < n / 2; ++k)
    {
        const auto angle = 2.0 * pi * (double) k / (double) n;
        cosTable[k] = std::cos (angle);
        sinTable[k] = inverse ? std::sin (angle) : -std::sin (angle);
    }

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto half = length / 2;
        const auto step = n / length;

        for (size_t start = 0; start < n; start += length)
        {
            for (size_t k = 0; k < half; ++k)
            {
                const auto wr = cosTable[k * step];
                const auto wi = sinTable[k * step];
                const auto a = start + k;
                const auto b = a + half;
                const auto tr = re[b] * wr - im[b] * wi;
                const auto ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
            }
        }
    }
}

std::vector<double> makeMinimumPhaseResponse (const ChannelDesign& design, double sampleRate, int frames)
{
    // A grid much longer than the response keeps the cepstrum's time aliasing negligible.
    const auto size = (size_t) std::clamp (16 * nextPowerOfTwo (frames), 1 << 16, 1 << 20);
    const auto referenceDb = design.getMagnitudeDb (1000.0);

    // Log magnitude (natural log) on the full circle, even in frequency.
    std::vector<double> re (size), im (size, 0.0);

    for (size_t k = 0; k <= size / 2; ++k)
    {
        const auto f = sampleRate * (double) k / (double) size;
        const auto db = std::max (magnitudeFloorDb, design.getMagnitudeDb (f) - referenceDb);
        re[k] = db * (std::log (10.0) / 20.0);

        if (k > 0 && k < size / 2)
            re[size - k] = re[k];
    }

    // Real cepstrum, folded onto positive quefrencies: the minimum-phase spectrum's logarithm.
    fft (re, im, true);

    const auto scale = 1.0 / (double) size;

    for (size_t n = 0; n < size; ++n)
    {
        const auto weight = (n == 0 || n == size / 2) ? 1.0 : (n < size / 2 ? 2.0 : 0.0);
        re[n] = re[n] * scale * weight;
        im[n] = 0.0;
    }

    fft (re, im, false);

    for (size_t k = 0; k < size; ++k)
    {
        const auto magnitude = std::exp (re[k]);
        const auto phase = im[k];
        re[k] = magnitude * std::cos (phase);
        im[k] = magnitude * std::sin (phase);
    }

    fft (re, im, true);

    std::vector<double> response ((size_t) frames);
    const auto fadeStart = (int) std::lround ((1.0 - fadeFraction) * frames);

    for (int n = 0; n < frames; ++n)
    {
        auto gain = 1.0;

        if (n >= fadeStart)
            gain = 0.5 * (1.0 + std::cos (pi * (double) (n - fadeStart + 1) / (double) (frames - fadeStart)));

        response[(size_t) n] = re[(size_t) n] * scale * gain;
    }

    return response;
}

std::vector<std::vector<int32_t>> makeQuantisedResponse (const ImpulseResponseFormat& format, double gainAt1kHz)
{
    const auto fullScale = (double) (int64_t { 1 } << (format.bitsPerSample - 1));
    std::vector<std::vector<double>> channels;

    for (int c = 0; c < format.channels; ++c)
        channels.push_back (makeMinimumPhaseResponse (getChannelDesign (format, c),
                                                      (double) format.sampleRate, format.frames));

    // The requested gain at 1 kHz; only a response that would then reach full scale is turned
    // down, all of its channels alike.
    double peak = 0.0;

    for (const auto& channel : channels)
        for (auto x : channel)
            peak = std::max (peak, std::abs (x) * gainAt1kHz);

    const auto gain = peak > 0.9 ? gainAt1kHz * (0.9 / peak) : gainAt1kHz;

    std::vector<std::vector<int32_t>> result;

    for (const auto& channel : channels)
    {
        std::vector<int32_t> samples;
        samples.reserve (channel.size());

        for (auto x : channel)
        {
            const auto q = std::llround (x * gain * fullScale);
            samples.push_back ((int32_t) std::clamp (q, (long long) -fullScale, (long long) fullScale - 1));
        }

        result.push_back (std::move (samples));
    }

    return result;
}

} // namespace irgen
