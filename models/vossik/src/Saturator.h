#pragma once

#include <cmath>

namespace Vossik::Detail
{
namespace
{

/* The shaping curve of the compressor's saturation stage: a hyperbolic tangent, in place.
   Called once per sample by the compressor model on whichever thread runs it. */
template <typename T>
class Saturator final
{
public:
    virtual void process (T& x)
    {
        x = std::tanh (x);
    }
};

} // namespace
} // namespace Vossik::Detail
