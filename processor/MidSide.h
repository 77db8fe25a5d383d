#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Left/right to mid/side and back, with the same 1/sqrt(2) scaling both ways.
constexpr float midSideScale = 0.70710677f;

// Resizes dst to two channels of src's length; src must have two channels.
void encodeMidSide (const juce::AudioBuffer<float>& src, juce::AudioBuffer<float>& dst);

// Decodes the first two channels of ms into the first two channels of out.
void decodeMidSide (const juce::AudioBuffer<float>& ms, juce::AudioBuffer<float>& out);
