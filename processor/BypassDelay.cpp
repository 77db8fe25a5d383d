/*
 * Records the first two input channels into rings of latency + 1 samples, so that a bypassed block
 * can put out the input delayed by exactly the latency. push only writes, while pushDelayed writes
 * and reads through delayThroughRing. Both advance one shared write index by the block length, so
 * the two calls can alternate between blocks without losing alignment.
 */
#include "BypassDelay.h"

#include "RingDelay.h"

void BypassDelay::prepare (int latencySamples)
{
    delay = juce::jmax (0, latencySamples);

    for (auto& line : lines)
        line.assign ((size_t) delay + 1, 0.0f);

    writeIndex = 0;
}

void BypassDelay::release()
{
    for (auto& line : lines)
        line.clear();

    writeIndex = 0;
}

void BypassDelay::push (const juce::AudioBuffer<float>& input) noexcept
{
    const auto ringSize = (int) lines[0].size();
    const auto numSamples = input.getNumSamples();

    if (ringSize == 0)
        return;

    for (int c = 0; c < juce::jmin (input.getNumChannels(), (int) lines.size()); ++c)
    {
        const auto* samples = input.getReadPointer (c);
        auto* line = lines[(size_t) c].data();

        // In pieces that end at the end of the ring.
        for (int done = 0, index = writeIndex; done < numSamples;)
        {
            // Example: a ring of 8, index 6 and 5 samples copy as 2 samples at 6..7 and then 3 at
            // 0..2.
            const auto piece = juce::jmin (numSamples - done, ringSize - index);
            juce::FloatVectorOperations::copy (line + index, samples + done, piece);
            done += piece;
            index = (index + piece) % ringSize;
        }
    }

    writeIndex = advanceRingIndex (writeIndex, numSamples, ringSize);
}

void BypassDelay::pushDelayed (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) noexcept
{
    const auto ringSize = (int) lines[0].size();
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    const auto numChannels = juce::jmin (input.getNumChannels(), output.getNumChannels(), (int) lines.size());

    if (ringSize == 0)
    {
        // Without prepared lines there is no delayed input to give, so silence is written.
        output.clear();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        delayThroughRing (input.getReadPointer (c), output.getWritePointer (c), numSamples,
                          lines[(size_t) c].data(), ringSize, writeIndex, delay);

    writeIndex = advanceRingIndex (writeIndex, numSamples, ringSize);
}
