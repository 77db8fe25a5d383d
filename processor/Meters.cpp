/*
 * Measures a whole buffer's level in dB for the meters. RMS pools every sample of every channel
 * into one mean in double precision, while the peak takes the largest magnitude across channels.
 * Each result is floored, and empty buffers return a fixed floor.
 */
#include "Meters.h"

namespace
{
    // Mean of the squared samples over all channels, summed in double precision.
    float rootMeanSquare (const juce::AudioBuffer<float>& buffer) noexcept
    {
        double sum = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* samples = buffer.getReadPointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) samples[i] * (double) samples[i];
        }

        return (float) std::sqrt (sum / (double) (buffer.getNumChannels() * buffer.getNumSamples()));
    }

    bool isEmpty (const juce::AudioBuffer<float>& buffer) noexcept
    {
        return buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0;
    }

    float meterDb (float x) noexcept
    {
        // Clamping first puts the floor at -100 dB. Example: 0.5 reads about -6.02 dB, and
        // anything at or below 1e-5 reads -100.
        x = juce::jmax (1.0e-5f, x);
        return x > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (x)) : -100.0f;
    }
}

float computeLevelDb (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (isEmpty (buffer))
        return -96.0f;

    const auto rms = rootMeanSquare (buffer);
    // Example: an RMS of 0.1 gives -20 dB; silence falls to the -96 floor.
    return rms > 0.0f ? juce::jmax (-96.0f, 20.0f * std::log10 (rms)) : -96.0f;
}

float computePeakDb (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (isEmpty (buffer))
        return -100.0f;

    float peak = 0.0f;
    // A buffer flagged as cleared skips the scan and reads as silence, -100 dB.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = juce::jmax (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));

    return meterDb (peak);
}

float computeRmsDb (const juce::AudioBuffer<float>& buffer) noexcept
{
    return isEmpty (buffer) ? -96.0f : meterDb (rootMeanSquare (buffer));
}
