#pragma once

/** The gain-reduction needle's curve: how the compressor's gain reduction becomes the needle
    position 0..1 that the editor's meter shows. The processor publishes it, the artwork generator
    prints the meter scale from it, and the tests check it.

    Plain functions of their arguments, safe on any thread.
*/
namespace NeedleCurve
{
    /** The needle reads the compressor's gain reduction with this much more reduction (dB), so
        with no reduction it rests just below full scale. */
    constexpr double offsetDb = -0.2;

    /** The needle's polynomial of a linear gain g, unclamped. */
    double polynomial (double g);

    /** Needle position 0..1 for a linear gain g: the polynomial, narrowed to float and clamped. */
    float needleFromGain (double g);

    /** Where the needle rests with no gain reduction (about 0.979, the meter's "0" mark): the
        position the processor publishes for a reduction of 0 dB, computed as it computes it. */
    float atNoReduction();
}
