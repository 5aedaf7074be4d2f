/*
 * Decides whether the framework's WAV and AIFF readers decode a sample format, and names the
 * format when they don't.
 */
#include "SampleFormat.h"

namespace
{
juce::String undecodable (juce::uint32 bits, bool floatingPoint)
{
    const auto decoded = floatingPoint ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    // For example, 12-bit integers give "12-bit integers", and 64-bit floating point is named
    // likewise.
    return decoded ? juce::String() : juce::String (bits) + "-bit " + (floatingPoint ? "floating point" : "integers");
}
} // namespace

juce::String SampleFormat::undecodable() const
{
    switch (coding)
    {
        case Coding::integer:        return ::undecodable (bitsPerSample, false);
        case Coding::floatingPoint:  return ::undecodable (bitsPerSample, true);
        case Coding::other:          return "coded as " + otherCoding;
        // An unknown coding returns empty, like a decodable format.
        case Coding::unknown:        break;
    }

    return {};
}
