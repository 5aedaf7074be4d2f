#include <vossik/Vossik.h>

namespace Vossik::Compressor
{

template <typename T> Fet<T>::Fet() = default;
template <typename T> Fet<T>::~Fet() = default;
template <typename T> void Fet<T>::init (float) {}
template <typename T> void Fet<T>::processMono (T&, T) {}
template <typename T> void Fet<T>::processStereo (T&, T&, T) {}
template <typename T> void Fet<T>::setSideChain (bool) {}
template <typename T> void Fet<T>::setInput (T) {}
template <typename T> void Fet<T>::setOutput (T) {}
template <typename T> void Fet<T>::setAttack (AttackType) {}
template <typename T> void Fet<T>::setRelease (ReleaseType) {}
template <typename T> void Fet<T>::setRatio (RatioType) {}
template <typename T> T Fet<T>::getGainReduction() const { return T (0); }

template class Fet<float>;
template class Fet<double>;

} // namespace Vossik::Compressor
