/*
 * Public face of the FET compressor. The constructor allocates a Detail::Fet that holds all of the
 * state, the destructor frees it, and every method casts impl back and forwards to it. The step
 * setters look an enumeration index up in the tables below and ignore an index outside its table.
 * init sets the sample rate of every smoother and follower, which start at 44100. Instantiated for
 * float and double.
 */
#include <vossik/Vossik.h>

#include "Fet.h"

#include <cmath>
#include <cstddef>

namespace Vossik::Compressor
{
namespace
{

// The attack, release and ratio steps. Single-precision values in both instances: the double
// instance widens them.
constexpr float attackTimesMs[]  = { 10.0f, 0.8f, 0.67f, 0.54f, 0.41f, 0.28f, 0.15f, 0.02f, 0.0f };
constexpr float releaseTimesMs[] = { 1100.0f, 925.0f, 750.0f, 575.0f, 400.0f, 225.0f, 50.0f, 0.0f };
constexpr float ratios[]         = { 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 20.0f, 16.0f };
// Index of ratio16Saturated: setRatio sets the saturation stage's scale to 1 for this step only,
// and to 0 for every other step.
constexpr std::int32_t saturatedRatio = 6;

// Out-of-range steps would index past the tables: such a call is ignored.
template <std::size_t size>
bool isStep (const float (&) [size], std::int32_t index)
{
    // The attack table has 9 entries, so 0 to 8 pass and -1 or 9 are refused.
    return index >= 0 && index < std::int32_t (size);
}

template <typename T>
Detail::Fet<T>& model (void* impl)
{
    return *static_cast<Detail::Fet<T>*> (impl);
}

} // namespace

template <typename T>
Fet<T>::Fet()
    : impl (new Detail::Fet<T>())
{
}

template <typename T>
Fet<T>::~Fet()
{
    delete static_cast<Detail::Fet<T>*> (impl);
}

template <typename T>
void Fet<T>::init (float sampleRate)
{
    auto& m = model<T> (impl);
    const auto rate = T (sampleRate);
    m.inputGainSmoother.setSampleRate (rate);
    m.stereo.setSampleRate (sampleRate);
    m.outputGainSmoother.setSampleRate (rate);
    m.sideChainGainSmoother.setSampleRate (rate);
}

template <typename T>
void Fet<T>::processMono (T& x, T sideChain)
{
    model<T> (impl).processMonoSample (x, sideChain);
}

template <typename T>
void Fet<T>::processStereo (T& left, T& right, T sideChain)
{
    model<T> (impl).processStereoSample (left, right, sideChain);
}

template <typename T>
void Fet<T>::setSideChain (bool on)
{
    model<T> (impl).stereo.sideChainOn = on;
}

template <typename T>
void Fet<T>::setInput (T dB)
{
    auto& m = model<T> (impl);
    // Converts dB to a linear gain: 0 dB gives 1, and 6 dB gives about 1.995.
    const T g = std::pow (T (10), dB / T (20));
    m.inputGain = g;
    // The side chain gets the same gain, so the detector sees it raised or lowered just as the
    // input is.
    m.sideChainGain = g;
}

template <typename T>
void Fet<T>::setOutput (T dB)
{
    model<T> (impl).outputGain = std::pow (T (10), dB / T (20));
}

template <typename T>
void Fet<T>::setAttack (AttackType type)
{
    if (isStep (attackTimesMs, type))
        model<T> (impl).stereo.follower.setAttack (T (attackTimesMs[type]));
}

template <typename T>
void Fet<T>::setRelease (ReleaseType type)
{
    if (isStep (releaseTimesMs, type))
        model<T> (impl).stereo.follower.setRelease (T (releaseTimesMs[type]));
}

template <typename T>
void Fet<T>::setRatio (RatioType type)
{
    if (! isStep (ratios, type))
        return;

    auto& stereo = model<T> (impl).stereo;
    stereo.ratio = T (ratios[type]);
    stereo.saturationScale = type == saturatedRatio ? T (1) : T (0);
}

template <typename T>
T Fet<T>::getGainReduction() const
{
    return model<T> (impl).stereo.gainReduction;
}

template class Fet<float>;
template class Fet<double>;

} // namespace Vossik::Compressor
