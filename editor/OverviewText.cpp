/*
 * Turns the band overview's numbers into caption strings, one stateless function per caption.
 * Frequencies switch to kilohertz at 1000 Hz, with the number of decimals chosen per caption, and
 * dB values are clamped or snapped near zero before formatting.
 */
#include "OverviewText.h"

juce::String formatTrimCaption (double trimDb)
{
    auto value = (float) trimDb;
    // Snapping magnitudes below 0.05 dB to exact zero means a trim of -0.01 reads "0", with no
    // sign.
    if (std::abs (value) < 0.05f)
        value = 0.0f;

    // No decimal places asked for: general notation, so whole values show no fraction.
    return (value > 0.0f ? "+" : "") + juce::String (value);
}

juce::String formatLevelCaption (float levelDb)
{
    return juce::String (juce::roundToInt (levelDb));
}

juce::String formatGridLabel (float frequency)
{
    if (frequency < 1000.0f)
        return juce::String (juce::roundToInt (frequency));

    const auto kilohertz = frequency / 1000.0f;
    // From 1 kHz up to 10 kHz one decimal is kept (5000 gives "5.0k"); from 10 kHz on, general
    // notation drops it (20000 gives "20k").
    return (frequency < 10000.0f ? juce::String (kilohertz, 1) : juce::String (kilohertz)) + "k";
}

juce::String formatCrossoverLabel (float frequency)
{
    if (frequency < 1000.0f)
        return juce::String (juce::roundToInt (frequency));

    return juce::String (frequency / 1000.0f, 2) + "k";
}

juce::String formatReadoutFrequency (float frequency)
{
    if (frequency < 1000.0f)
        return juce::String (juce::roundToInt (frequency)) + " Hz";

    return juce::String (frequency / 1000.0f, frequency < 10000.0f ? 2 : 1) + " kHz";
}

juce::String formatReadoutWidth (float width)
{
    // Clamped to 0..1 before scaling, so 1.3 also reads "Width 100%".
    return "Width " + juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, width) * 100.0f)) + "%";
}

juce::String formatBandValue (float gainChangeDb, float toneCurveMinDb, bool toneShaperActive)
{
    // A gain change of -30 dB reads "-24.0 dB"; the tone curve minimum may reach ±96 dB.
    auto value = toneShaperActive ? juce::jlimit (-96.0f, 96.0f, toneCurveMinDb)
                                  : juce::jlimit (-24.0f, 24.0f, gainChangeDb);
    if (std::abs (value) < 0.05f)
        value = 0.0f;

    return juce::String (toneShaperActive ? "T " : "") + (value > 0.0f ? "+" : "")
           + juce::String (value, 1) + " dB";
}
