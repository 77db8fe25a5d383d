#pragma once

#include <juce_core/juce_core.h>

// The texts of the band overview, one function each, so that the formats can be checked on
// their own.

// Master trim above its slider: "+1.3", "-12", "0" (magnitudes below 0.05 dB read 0).
juce::String formatTrimCaption (double trimDb);

// Input or output level above its meter, in whole dB: "-24", "3".
juce::String formatLevelCaption (float levelDb);

// Frequency grid label: "20" .. "630", "1.2k", "5.0k", "10k".
juce::String formatGridLabel (float frequency);

// Crossover label under the handle: "120", "1000" (999.6 Hz), "1.00k", "20.00k".
juce::String formatCrossoverLabel (float frequency);

// First line of the drag read-out: "120 Hz", "1.00 kHz", "12.0 kHz".
juce::String formatReadoutFrequency (float frequency);

// Second line of the drag read-out: "Width 50%".
juce::String formatReadoutWidth (float width);

// Value text at the foot of a band column: the gain change ("-3.2 dB", "+1.5 dB", "0.0 dB"),
// or while the band's tone shaper is active the tone curve's minimum ("T -4.7 dB").
juce::String formatBandValue (float gainChangeDb, float toneCurveMinDb, bool toneShaperActive);
