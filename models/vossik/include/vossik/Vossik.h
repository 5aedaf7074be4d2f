#pragma once

#include <cstdint>

namespace Vossik
{

/** Base of the compressor models: carries the virtual interface, no data and no code.
    Used on whichever thread owns the model; one thread at a time. */
template <typename T>
class Processor
{
public:
    virtual ~Processor() = default;
    virtual void init (float sampleRate) = 0;
    virtual void processMono (T& x, T sideChain) = 0;
    virtual void processStereo (T& left, T& right, T sideChain) = 0;
    virtual void setSideChain (bool on) = 0;
};

namespace Compressor
{

/** FET-style stereo compressor with stepped attack, release and ratio, a fixed 0 dB threshold,
    input and output gains in dB and a saturation stage on the last ratio step.

    Processes one sample at a time, in place. Not thread-safe: its owner (the audio thread,
    after set-up on the preparing thread) serialises every call. Instantiated for float and double.
*/
template <typename T>
class Fet : public Processor<T>
{
public:
    enum AttackType : std::int32_t
    {
        attack10ms = 0, attack0_8ms, attack0_67ms, attack0_54ms, attack0_41ms,
        attack0_28ms, attack0_15ms, attack0_02ms, attackInstant
    };

    enum ReleaseType : std::int32_t
    {
        release1100ms = 0, release925ms, release750ms, release575ms,
        release400ms, release225ms, release50ms, releaseInstant
    };

    enum RatioType : std::int32_t
    {
        ratio1 = 0, ratio2, ratio4, ratio8, ratio12, ratio20, ratio16Saturated
    };

    Fet();
    ~Fet() override;

    Fet (const Fet&) = delete;
    Fet& operator= (const Fet&) = delete;

    void init (float sampleRate) override;
    void processMono (T& x, T sideChain) override;
    void processStereo (T& left, T& right, T sideChain) override;
    void setSideChain (bool on) override;

    void setInput (T dB);
    void setOutput (T dB);
    void setAttack (AttackType type);
    void setRelease (ReleaseType type);
    void setRatio (RatioType type);
    T getGainReduction() const;

private:
    void* impl = nullptr;
};

} // namespace Compressor
} // namespace Vossik
