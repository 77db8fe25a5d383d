/*
 * Converts between left/right and mid/side with one sum-and-difference kernel. Scaling both
 * outputs by 1/sqrt(2) makes the transform its own inverse, so encoding then decoding returns the
 * input.
 */
#include "MidSide.h"

namespace
{
    void sumAndDifference (const float* a, const float* b, float* sum, float* difference, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = a[i];
            const auto y = b[i];
            sum[i] = (x + y) * midSideScale;
            difference[i] = (x - y) * midSideScale;
        }
    }
}

void encodeMidSide (const juce::AudioBuffer<float>& src, juce::AudioBuffer<float>& dst)
{
    const auto numSamples = src.getNumSamples();
    // Existing contents are not kept, and storage is reused when dst already has room.
    dst.setSize (2, numSamples, false, false, true);
    sumAndDifference (src.getReadPointer (0), src.getReadPointer (1),
                      dst.getWritePointer (0), dst.getWritePointer (1), numSamples);
}

void decodeMidSide (const juce::AudioBuffer<float>& ms, juce::AudioBuffer<float>& out)
{
    // The length comes from out, so ms must be at least as long.
    sumAndDifference (ms.getReadPointer (0), ms.getReadPointer (1),
                      out.getWritePointer (0), out.getWritePointer (1), out.getNumSamples());
}
