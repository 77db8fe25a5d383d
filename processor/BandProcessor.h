#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "ProcessorTypes.h"

// Per-band signal state: key filters, detector and gain smoothing, the lookahead line, and the
// analysis state of the band's tone shaper. The processor's band functions drive it.
struct BandProcessor
{
    std::array<juce::IIRFilter, 2> keyHighPass;
    std::array<juce::IIRFilter, 2> keyLowPass;
    std::array<float, 2> detectorState {};
    std::array<float, 2> gainDb {};
    std::array<std::vector<float>, 2> lookaheadLine;
    ToneDisplayCurve toneDisplayCurve {};
    std::array<float, toneCurvePoints> toneDisplayFreq {};
    SpectralFrame toneCurveDb {};
    std::vector<SpectralFrame> toneFrameQueue;
    std::array<float, spectralHopSize> toneHopFifo {};
    std::array<float, spectralFftSize> toneHistory {};
    float toneCurveMin = 0.0f;
    float toneCachedLow = 0.0f;
    float toneCachedHigh = 0.0f;
    float cachedKeyHpHz = -1.0f;
    float cachedKeyLpHz = -1.0f;
    int toneFramesThisBlock = 0;
    int toneHopFill = 0;
    int toneDecimationCountdown = 0;
    int lookaheadIndex = 0;
    bool toneCleared = true;

    void reset();
    void prepare (int maxLookaheadSamples);
};

// Static curve of the gain computer: the gain change in dB for a detector level in dB.
float computeGainChangeDb (float levelDb, float thresholdDb, float ratio, float kneeDb, bool inverse) noexcept;

// Automatic make-up for a downward compressor with these settings, 0..5.5 dB.
float computeAutoMakeupDb (float thresholdDb, float ratio) noexcept;

float smoothStep (float u) noexcept;
