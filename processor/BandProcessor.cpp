/*
 * Clears and sizes the per-band state, and holds the static gain curve that band processing reads.
 * reset zeroes the filters, detectors, gains and tone-analysis fields and marks the tone curve as
 * cleared. prepare sizes the two lookahead lines. computeGainChangeDb maps a detector level in dB
 * to a gain change in dB, using smoothStep to shape the knee. computeAutoMakeupDb estimates
 * make-up gain for downward settings.
 */
#include "BandProcessor.h"

void BandProcessor::reset()
{
    for (auto* filters : { &keyHighPass, &keyLowPass })
        for (auto& filter : *filters)
            filter.reset();

    detectorState.fill (0.0f);
    gainDb.fill (0.0f);
    toneDisplayCurve.fill (0.0f);
    toneCurveDb.fill (0.0f);
    toneHopFifo.fill (0.0f);
    toneHistory.fill (0.0f);
    toneCurveMin = 0.0f;
    toneCachedLow = 0.0f;
    toneCachedHigh = 0.0f;
    cachedKeyHpHz = -1.0f;
    cachedKeyLpHz = -1.0f;
    toneFramesThisBlock = 0;
    toneHopFill = 0;
    toneDecimationCountdown = 0;
    lookaheadIndex = 0;
    toneCleared = true;

    for (auto& line : lookaheadLine)
        std::fill (line.begin(), line.end(), 0.0f);
}

void BandProcessor::prepare (int maxLookaheadSamples)
{
    for (auto& line : lookaheadLine)
        line.assign ((size_t) juce::jmax (1, maxLookaheadSamples), 0.0f);

    lookaheadIndex = 0;
}

float smoothStep (float u) noexcept
{
    const auto c = juce::jlimit (0.0f, 1.0f, u);
    // Cubic 3c² − 2c³ on u clamped to 0..1: 0 at 0, 0.5 at 0.5 and 1 at 1, with zero slope at both
    // ends.
    return c * c * (3.0f - 2.0f * c);
}

float computeGainChangeDb (float x, float threshold, float ratio, float knee, bool inverse) noexcept
{
    const bool downward = ratio > 1.0f;
    const bool upward = ratio < -1.0f;

    if (! downward && ! upward)
        return 0.0f;

    const auto lo = threshold - 0.5f * knee;
    const auto hi = threshold + 0.5f * knee;

    if (! inverse)
    {
        // Acts above the threshold: downward compression or upward expansion.
        float hard = 0.0f;
        if (x > threshold)
            hard = downward ? (x - threshold) / ratio + threshold - x
                            : (1.0f - 1.0f / std::abs (ratio)) * (x - threshold);

        if (knee <= 0.0f || x >= hi)
            return hard;
        if (x <= lo)
            return 0.0f;
        // Below the threshold hard is 0, so only the upper half of the knee changes the gain,
        // scaled by the smoothstep weight from lo to hi.
        return smoothStep ((x - lo) / (hi - lo)) * hard;
    }

    // Inverse sidechain acts below the threshold: downward expansion or upward compression.
    float hard = 0.0f;
    if (x < threshold)
        hard = downward ? (1.0f - 1.0f / ratio) * (x - threshold)
                        : (1.0f - 1.0f / std::abs (ratio)) * (threshold - x);

    if (knee <= 0.0f || x <= lo)
        return hard;
    if (x >= hi)
        return 0.0f;
    return smoothStep ((hi - x) / juce::jmax (knee, 0.001f)) * hard;
}

float computeAutoMakeupDb (float threshold, float ratio) noexcept
{
    if (ratio <= 1.0f)
        return 0.0f;

    // Example: threshold -20, ratio 4 gives 0.9 × sqrt(0.75 × 20) ≈ 3.49 dB; threshold -60, ratio
    // 10 gives about 6.6 dB, clamped to 5.5.
    const auto makeup = 0.9f * std::sqrt (juce::jmax (0.0f, 1.0f - 1.0f / ratio) * juce::jmax (0.0f, -threshold));
    return juce::jlimit (0.0f, 5.5f, makeup);
}
