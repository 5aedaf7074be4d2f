/*
 * Builds the demonstration by layering three parts into a cleared stereo buffer. Drum bursts and a
 * bass line are added together over the first five seconds. A sine sweep then overwrites the tail.
 * The random generator has a fixed seed, so each call at the same rate yields identical samples.
 */
#include "DemoSignal.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// One bar of a simple beat at 120 bpm, in sixteenth notes: 'k' kick, 's' snare, 'h' hi-hat.
constexpr const char* pattern = "k.h.s.h.k.hks.hh";
// At 120 bpm a beat lasts 0.5 s, so a sixteenth note is 0.125 s.
constexpr double sixteenth = 0.125;
} // namespace

juce::AudioBuffer<float> DemoSignal::make (double sampleRate)
{
    const auto numSamples = (int) std::lround (lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    juce::Random random (0x7a4c0de);
    const auto beatsEnd = 5.0;   // drums and bass first, then the sweep alone

    // Drum-like bursts.
    for (auto start = 0.0; start < beatsEnd; start += sixteenth)
    {
        // The step index wraps every 16 steps: a start of 1.25 s is step 10, which is 'k'.
        const auto hit = pattern[(int) std::lround (start / sixteenth) % 16];
        const auto first = (int) std::lround (start * sampleRate);
        // Bursts last up to 0.4 s, so they overlap the following steps and addSample sums them.
        // The last burst is cut at the buffer's end.
        const auto length = juce::jmin (numSamples - first, (int) (0.4 * sampleRate));
        auto phase = 0.0;

        for (int i = 0; i < length && hit != '.'; ++i)
        {
            const auto t = (double) i / sampleRate;
            double left = 0.0, right = 0.0;

            if (hit == 'k')
            {
                // The kick's pitch glides from 155 Hz down toward 45 Hz. The phase is accumulated
                // per sample so the glide stays continuous.
                const auto frequency = 45.0 + 110.0 * std::exp (-t * 30.0);
                phase += twoPi * frequency / sampleRate;
                left = right = 0.6 * std::exp (-t * 9.0) * std::sin (phase);
            }
            else if (hit == 's')
            {
                const auto body = 0.35 * std::exp (-t * 25.0) * std::sin (twoPi * 190.0 * t);
                left = body + 0.3 * std::exp (-t * 18.0) * (random.nextDouble() * 2.0 - 1.0);
                right = body + 0.3 * std::exp (-t * 18.0) * (random.nextDouble() * 2.0 - 1.0);
            }
            else
            {
                const auto envelope = 0.18 * std::exp (-t * 70.0);
                left = envelope * (random.nextDouble() * 2.0 - 1.0);
                right = envelope * (random.nextDouble() * 2.0 - 1.0);
            }

            buffer.addSample (0, first + i, (float) left);
            buffer.addSample (1, first + i, (float) right);
        }
    }

    // A bass line under the beat, with a little second harmonic.
    const double notes[] { 55.0, 55.0, 65.41, 49.0 };
    auto bassPhase = 0.0;

    // The loop stops at 5 s or at the end of the buffer, whichever comes first.
    for (int i = 0; i < (int) (beatsEnd * sampleRate) && i < numSamples; ++i)
    {
        const auto t = (double) i / sampleRate;
        // The note changes each second and cycles through the four notes every 4 s.
        const auto note = notes[(int) (t / 1.0) % 4];
        bassPhase += twoPi * note / sampleRate;
        const auto withinBeat = std::fmod (t, 0.5);
        // The envelope restarts every half second. It rises with a 5 ms time constant, then decays
        // slowly.
        const auto envelope = 0.2 * (1.0 - std::exp (-withinBeat * 200.0)) * std::exp (-withinBeat * 3.0);
        const auto sample = (float) (envelope * (std::sin (bassPhase) + 0.25 * std::sin (2.0 * bassPhase)));
        buffer.addSample (0, i, sample);
        buffer.addSample (1, i, sample);
    }

    // Logarithmic sine sweep from 30 Hz to 16 kHz (capped below half the rate), with fades.
    const auto sweepStart = beatsEnd + 0.25;
    // With the 8 s length, the sweep runs for 8 - 5.25 - 0.25 = 2.5 s.
    const auto sweepLength = lengthSeconds - sweepStart - 0.25;
    // At 22050 Hz the cap is 0.45 × 22050 = 9922.5 Hz instead of 16 kHz.
    const auto f0 = 30.0, f1 = juce::jmin (16000.0, 0.45 * sampleRate);
    // Chosen so that f0·exp(k·t) reaches f1 at the sweep's end. The sine's phase is the integral
    // of that frequency: 2π·f0·(exp(k·t) − 1)/k.
    const auto k = std::log (f1 / f0) / sweepLength;
    const auto first = (int) (sweepStart * sampleRate);

    for (int i = first; i < numSamples; ++i)
    {
        const auto t = (double) (i - first) / sampleRate;

        if (t > sweepLength)
            break;

        // Fades in and out over 50 ms each to avoid clicks at the sweep's edges.
        const auto fade = juce::jmin (1.0, t / 0.05, (sweepLength - t) / 0.05);
        const auto sample = (float) (0.5 * fade * std::sin (twoPi * f0 * (std::exp (k * t) - 1.0) / k));
        // setSample replaces anything already at these samples instead of adding to it.
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, sample);
    }

    return buffer;
}
