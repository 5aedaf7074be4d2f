#pragma once

#include <cmath>

/** Peak follower of one output channel for the level meter: jumps to a larger magnitude at once
    and falls towards a smaller one exponentially (to exp(-1) after releaseSeconds).

    Prepared on the preparing thread, stepped once per sample on the audio thread.
*/
struct LevelFollower
{
    float state = 0.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float releaseSeconds = 0.1f;

    void prepare (float sampleRate) noexcept
    {
        state = 0.0f;
        attackCoef = 1.0f;
        releaseCoef = 1.0f - std::exp (-1.0f / (releaseSeconds * sampleRate));
    }

    float processSample (float x) noexcept
    {
        const auto magnitude = std::abs (x);
        const auto coef = magnitude > state ? attackCoef : releaseCoef;
        state = state + (magnitude - state) * coef;
        return state;
    }
};
