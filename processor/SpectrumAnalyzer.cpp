/*
 * Collects up to two channels into 2048-sample rings and, every 256 samples, turns the latest 2048
 * into a level spectrum for display. prepare measures the window to derive the magnitude scale,
 * then clears the rings, so it has to run before pushSamples. computeSpectrum averages power over
 * the channels and reads dB levels at log-spaced frequencies. Each published point then eases
 * toward its new level, rising faster than it falls.
 */
#include "SpectrumAnalyzer.h"

void SpectrumAnalyzer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // A buffer of ones passed through the window leaves the window's own coefficients, whose sum
    // is its gain. A sine of amplitude A peaks near A * sum / 2, so 2 / sum reads A back.
    std::array<float, fftSize> ones;
    ones.fill (1.0f);
    window.multiplyWithWindowingTable (ones.data(), ones.size());

    double sum = 0.0;
    for (auto w : ones)
        sum += w;

    magnitudeScale = sum > 0.0 ? (float) (2.0 / sum) : 1.0f / 1024.0f;
    reset();
}

void SpectrumAnalyzer::reset()
{
    for (auto& row : fifo)
        row.fill (0.0f);
    fftData.fill (0.0f);
    fifoIndex = 0;
    samplesUntilUpdate = samplesPerSpectrum;
    numChannels = 1;
}

void SpectrumAnalyzer::pushSamples (const juce::AudioBuffer<float>& buffer, PublishedSpectrum& out)
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0 || numSamples == 0)
        return;

    // Only the first two channels are read; with one channel the second ring is filled with zeros.
    numChannels = juce::jlimit (1, 2, buffer.getNumChannels());
    const float* channels[2] = { buffer.getReadPointer (0), numChannels > 1 ? buffer.getReadPointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < 2; ++c)
            fifo[(size_t) c][(size_t) fifoIndex] = channels[c] != nullptr ? channels[c][i] : 0.0f;

        // After the write, fifoIndex points at the oldest sample in each ring.
        fifoIndex = (fifoIndex + 1) % fftSize;

        if (--samplesUntilUpdate == 0)
        {
            samplesUntilUpdate = samplesPerSpectrum;
            computeSpectrum (out);
        }
    }
}

void SpectrumAnalyzer::computeSpectrum (PublishedSpectrum& out)
{
    const auto nyquist = juce::jmax (0.5 * sampleRate, 1.0);
    power.fill (0.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ring = fifo[(size_t) c];
        fftData.fill (0.0f);

        // Oldest sample first.
        const auto tail = (size_t) (fftSize - fifoIndex);
        // The ring is unrolled oldest first: with fifoIndex 300, ring[300..2047] fills
        // fftData[0..1747] and ring[0..299] follows it.
        std::copy (ring.begin() + fifoIndex, ring.end(), fftData.begin());
        std::copy (ring.begin(), ring.begin() + fifoIndex, fftData.begin() + (std::ptrdiff_t) tail);

        window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
        // With only non-negative frequencies requested, fftData holds interleaved real and
        // imaginary pairs per bin, which is why it is twice fftSize.
        fft.performRealOnlyForwardTransform (fftData.data(), true);

        // The squared magnitude straight from the complex bins: no square root to undo.
        const auto scaleSquared = magnitudeScale * magnitudeScale;
        for (size_t k = 0; k < (size_t) usedBins; ++k)
        {
            const auto re = fftData[2 * k];
            const auto im = fftData[2 * k + 1];
            power[k] += scaleSquared * (re * re + im * im);
        }
    }

    std::array<float, usedBins> amplitude;
    for (int k = 0; k < usedBins; ++k)
        amplitude[(size_t) k] = std::sqrt (power[(size_t) k] / (float) juce::jmax (1, numChannels));

    for (int i = 0; i < displaySpectrumPoints; ++i)
    {
        // Point 0 is 20 Hz and the last is 20 * 1000 = 20 kHz; halfway along is about 632 Hz.
        const auto frequency = 20.0f * std::pow (1000.0f, (float) i / (float) (displaySpectrumPoints - 1));
        // At 48 kHz, 1 kHz maps to 1000 / 24000 * 1023 ≈ 42.6, which interpolates bins 42 and 43
        // with t ≈ 0.6.
        const auto position = juce::jlimit (0.0, (double) (usedBins - 1),
                                            juce::jlimit (0.0, 1.0, (double) frequency / nyquist) * (usedBins - 1));
        const auto i0 = juce::jlimit (0, usedBins - 1, (int) std::floor (position));
        const auto i1 = juce::jmin (i0 + 1, usedBins - 1);
        const auto t = (float) (position - i0);
        const auto a = amplitude[(size_t) i0] + (amplitude[(size_t) i1] - amplitude[(size_t) i0]) * t;
        const auto level = juce::jlimit (-96.0f, 6.0f, 20.0f * std::log10 (juce::jmax (a, 0.000001f)));

        const auto previous = out.load ((size_t) i);
        // Example: from -60 dB toward -20 dB the point moves to -60 + 40 * 0.44 = -42.4 dB; a fall
        // of the same size moves only 18 percent of the way.
        const auto coefficient = level > previous ? 0.44f : 0.18f;
        out.store ((size_t) i, previous + (level - previous) * coefficient);
    }
}
