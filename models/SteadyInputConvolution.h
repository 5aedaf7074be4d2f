#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

/** Runs a juce::dsp::Convolution (non-zero latency, uniform partitions, as the tape models build
    it) and skips its work while each channel's input holds one value, bit for bit: silence, or
    the constant that a tape model's remanent magnetisation leaves after music.

    Once the input has held long enough for every past block inside the convolution to be that
    value (its partitions, overlap and output hold nothing else), the convolution repeats one
    output period of its partition length. That period is recorded from real processing and then
    played back instead of the transforms; when the input changes, the convolution is first
    brought to the position the skipped samples would have left it at by feeding it the held
    values, so every output sample and the convolution's state are those of uninterrupted
    processing.

    The recorded period stands for the convolution's own arithmetic only while every call runs
    in the same floating-point mode (the processor sets flush-to-zero for every block).
    prepare() runs from the owner's preparation after the convolution's own; process() on the
    audio thread, allocating nothing.
*/
class SteadyInputConvolution
{
public:
    /** Sizes the period and scratch storage for the convolution as just prepared. */
    void prepare (const juce::dsp::Convolution& convolution, double sampleRate, int maxBlockSize);

    /** Convolves block in place (one or two channels, at most the prepared block size).
        responseInUse tells whether the convolution runs with its final response: until then
        nothing is skipped. */
    void process (juce::dsp::Convolution& convolution, juce::dsp::AudioBlock<float>& block, bool responseInUse) noexcept;

    /** Blocks whose convolution was skipped since the last prepare(). */
    int64_t getSkippedBlocks() const noexcept  { return skippedBlocks; }

private:
    static constexpr size_t maxChannels = 2;

    void restart() noexcept;
    void updateFlushLength (int irSize) noexcept;
    bool isHeld (const juce::dsp::AudioBlock<float>& block) noexcept;
    void catchUp (juce::dsp::Convolution& convolution, size_t numChannels) noexcept;
    void record (const juce::dsp::AudioBlock<float>& block) noexcept;
    void playBack (juce::dsp::AudioBlock<float>& block) noexcept;

    juce::AudioBuffer<float> period, scratch;
    double rate = 44100.0;
    int partition = 0;          // the convolution's partition (and latency) length; 0: never skip
    int currentIrSize = -1;
    int64_t flushLength = 0;    // held samples after which nothing else is left inside

    std::array<uint32_t, maxChannels> heldBits {};
    size_t heldChannels = 0;
    int64_t heldRun = 0;        // samples processed with the held values in a row
    int recorded = 0;           // samples of the period recorded in a row
    int position = 0;           // where in its partition the input stands
    int lag = 0;                // samples played back that the convolution has not processed
    int64_t skippedBlocks = 0;
};
