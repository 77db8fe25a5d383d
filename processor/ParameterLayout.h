#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ProcessorTypes.h"

// The 22 parameters of every band, in host order; the enum value is the position in the band.
enum class BandParam
{
    source,
    detector,
    image,
    toneMode,
    toneSharpness,
    toneDepth,
    threshold,
    ratio,
    attack,
    release,
    knee,
    gain,
    keyHp,
    keyLp,
    mix,
    msBias,
    stereoLink,
    wet,
    listen,
    solo,
    bypass,
    inverseSc
};

constexpr int numBandParams = 22;

// ID suffixes of the band parameters, indexed by BandParam.
extern const std::array<const char*, numBandParams> bandParamSuffixes;

juce::StringArray makeCrossoverCurveChoices();
juce::String formatPercent (float value, int maximumLength);
float parsePercent (const juce::String& text);

// Reading rules for stored values: a choice truncates toward zero, a switch is on above 0.5.
inline int readChoice (float value) noexcept  { return static_cast<int> (value); }
inline bool readSwitch (float value) noexcept { return value > 0.5f; }

// Cached atomic values of one band's parameters, in host order.
struct BandParamPointers
{
    std::array<std::atomic<float>*, numBandParams> values {};

    float get (BandParam p) const noexcept  { return values[static_cast<size_t> (p)]->load (std::memory_order_relaxed); }
    int choice (BandParam p) const noexcept { return readChoice (get (p)); }
    bool isOn (BandParam p) const noexcept  { return readSwitch (get (p)); }
};
