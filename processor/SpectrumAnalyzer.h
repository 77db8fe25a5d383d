/*
 * prepare sets the sample rate and scale and clears the state; pushSamples then feeds samples and
 * writes into the published spectrum every samplesPerSpectrum samples.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "ProcessorTypes.h"
#include "TransformLibrary.h"

// Smoothed 96-point level spectrum (20 Hz .. 20 kHz, log spaced) for the editor's display,
// computed over the latest 2048 samples every 256 samples.
class SpectrumAnalyzer
{
public:
    void prepare (double newSampleRate);
    void reset();
    void pushSamples (const juce::AudioBuffer<float>& buffer, PublishedSpectrum& out);

private:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    // Bins 0..1023 cover DC up to just below Nyquist.
    static constexpr int usedBins = fftSize / 2;
    static constexpr int samplesPerSpectrum = 256;

    void computeSpectrum (PublishedSpectrum& out);

    // Members are constructed in declaration order, so the pin exists before fft is built.
    TransformLibraryPin transformLibraryPin;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    std::array<std::array<float, fftSize>, 2> fifo {};
    std::array<float, 2 * fftSize> fftData {};
    double sampleRate = 44100.0;
    int fifoIndex = 0;
    int samplesUntilUpdate = samplesPerSpectrum;
    int numChannels = 1;
    float magnitudeScale = 1.0f / 1024.0f;
    // Power is summed over the channels here before it is averaged.
    std::array<float, usedBins + 1> power {};
};
