#pragma once

// One channel through a circular delay line: each sample is written at the running write
// position, then the sample `delay` places behind it is read (0 reads back the sample just
// written). The caller keeps the write position, which several channels may share, and
// advances it by the block length afterwards. delay must lie in [0, ringSize - 1].
inline void delayThroughRing (const float* input, float* output, int numSamples,
                              float* ring, int ringSize, int writeIndex, int delay) noexcept
{
    auto readIndex = writeIndex - delay;
    if (readIndex < 0)
        readIndex += ringSize;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[writeIndex] = input[i];
        output[i] = ring[readIndex];

        if (++writeIndex == ringSize)
            writeIndex = 0;
        if (++readIndex == ringSize)
            readIndex = 0;
    }
}

inline int advanceRingIndex (int index, int numSamples, int ringSize) noexcept
{
    return ringSize > 0 ? (int) (((long long) index + numSamples) % ringSize) : 0;
}
