#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Levels of a whole buffer (every channel and sample) in dB, as the meters show them.

// RMS level floored at -96 dB; -96 for a buffer without samples or with silence.
float computeLevelDb (const juce::AudioBuffer<float>& buffer) noexcept;

// Peak and RMS levels floored at -100 dB; without samples the peak reads -100, the RMS -96.
float computePeakDb (const juce::AudioBuffer<float>& buffer) noexcept;
float computeRmsDb (const juce::AudioBuffer<float>& buffer) noexcept;
