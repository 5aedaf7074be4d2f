#include "SteadyInputConvolution.h"

#include <cmath>
#include <cstring>

namespace
{
    uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    float fromBits (uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    bool allEqual (const float* samples, size_t numSamples, uint32_t bits) noexcept
    {
        for (size_t i = 0; i < numSamples; ++i)
            if (bitsOf (samples[i]) != bits)
                return false;

        return true;
    }
}

//==============================================================================
void SteadyInputConvolution::prepare (const juce::dsp::Convolution& convolution, double sampleRate, int maxBlockSize)
{
    rate = sampleRate;
    partition = convolution.getLatency();
    period.setSize ((int) maxChannels, juce::jmax (1, partition));
    scratch.setSize ((int) maxChannels, juce::jmax (1, maxBlockSize));

    // A new preparation starts the convolution afresh, at the start of its partition.
    currentIrSize = convolution.getCurrentIRSize();
    updateFlushLength (currentIrSize);
    heldChannels = 0;
    restart();
    position = 0;
    lag = 0;
    skippedBlocks = 0;
}

void SteadyInputConvolution::restart() noexcept
{
    heldRun = 0;
    recorded = 0;
}

void SteadyInputConvolution::updateFlushLength (int irSize) noexcept
{
    if (partition <= 0)
        return;

    // The framework's uniform partitioned engine: transforms of twice the partition (four times
    // at 128 samples or less), as many input spectra as response partitions (three times as
    // many at 128 or less), and up to three partitions of overlap. A change of response fades
    // over 50 ms. Held input for longer than all of that leaves nothing else inside.
    const auto blockSize = (int64_t) partition;
    const auto fftSize = blockSize > 128 ? 2 * blockSize : 4 * blockSize;
    const auto numSegments = (int64_t) juce::jmax (0, irSize) / (fftSize - blockSize) + 1;
    const auto numInputSegments = blockSize > 128 ? numSegments : 3 * numSegments;

    flushLength = (numInputSegments + 8) * blockSize + (int64_t) std::ceil (0.05 * rate);
}

bool SteadyInputConvolution::isHeld (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() != heldChannels)
        return false;

    for (size_t c = 0; c < heldChannels; ++c)
        if (! allEqual (block.getChannelPointer (c), block.getNumSamples(), heldBits[c]))
            return false;

    return true;
}

void SteadyInputConvolution::catchUp (juce::dsp::Convolution& convolution, size_t numChannels) noexcept
{
    // The held values through the convolution, as many as were played back past the last
    // partition boundary: it then stands where uninterrupted processing would have left it.
    while (lag > 0)
    {
        const auto n = juce::jmin (lag, scratch.getNumSamples());

        for (size_t c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (scratch.getWritePointer ((int) c), fromBits (heldBits[c]), n);

        juce::dsp::AudioBlock<float> feed (scratch.getArrayOfWritePointers(), numChannels, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (feed));
        lag -= n;
    }
}

void SteadyInputConvolution::record (const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* output = block.getChannelPointer (c);
        auto* stored = period.getWritePointer ((int) c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            stored[(position + (int) i) % partition] = output[i];
    }

    recorded = (int) juce::jmin ((int64_t) partition, (int64_t) recorded + (int64_t) block.getNumSamples());
}

void SteadyInputConvolution::playBack (juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* output = block.getChannelPointer (c);
        const auto* stored = period.getReadPointer ((int) c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            output[i] = stored[(position + (int) i) % partition];
    }
}

void SteadyInputConvolution::process (juce::dsp::Convolution& convolution, juce::dsp::AudioBlock<float>& block,
                                      bool responseInUse) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    jassert (numChannels <= maxChannels && (int) numSamples <= scratch.getNumSamples());

    const auto held = isHeld (block);

    if (held && responseInUse && partition > 0 && recorded >= partition && numSamples > 0)
    {
        playBack (block);
        position = (position + (int) numSamples) % partition;
        lag = (lag + (int) numSamples) % partition;
        ++skippedBlocks;
        return;
    }

    catchUp (convolution, heldChannels);

    // The convolution holds nothing but the held values from before this block on.
    const auto atRest = held && responseInUse && partition > 0 && heldRun >= flushLength;

    // Is the block one value per channel (a new held value)?
    auto constant = numSamples > 0 && numChannels <= maxChannels;
    std::array<uint32_t, maxChannels> firstBits {};

    for (size_t c = 0; c < numChannels && constant; ++c)
    {
        firstBits[c] = bitsOf (block.getChannelPointer (c)[0]);
        constant = allEqual (block.getChannelPointer (c), numSamples, firstBits[c]);
    }

    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    // A response taken over in this block starts the count again.
    if (const auto irSize = convolution.getCurrentIRSize(); irSize != currentIrSize)
    {
        currentIrSize = irSize;
        updateFlushLength (irSize);
        restart();
    }
    else if (! responseInUse || ! constant)
    {
        heldChannels = 0;
        restart();
    }
    else if (! held)
    {
        heldBits = firstBits;
        heldChannels = numChannels;
        heldRun = (int64_t) numSamples;
        recorded = 0;
    }
    else
    {
        heldRun += (int64_t) numSamples;

        if (atRest)
            record (block);
        else
            recorded = 0;
    }

    if (partition > 0)
        position = (position + (int) numSamples) % partition;
}
