#include "BandDetailComponent.h"

namespace
{
    int toPercent (double value) { return juce::roundToInt (value * 100.0); }

    // Typed per-cent texts keep only digits and the point, so a minus sign is dropped.
    double percentFromText (const juce::String& text) { return parsePercent (text); }

    // A ratio at or below -1 (the expander side) shows as -(1 - 1/|ratio|), which runs from 0 to
    // -0.95 across -1..-20; typed numbers between -1 and 0 map back the same way.
    juce::String ratioToText (double ratio)
    {
        const auto shown = ratio <= -1.0 ? -(1.0 - 1.0 / std::abs (ratio)) : ratio;
        return juce::String (shown, 2);
    }

    double ratioFromText (const juce::String& text)
    {
        const auto x = text.getDoubleValue();

        if (x > -1.0 && x < 0.0)
            return -1.0 / juce::jmax (1.0 - juce::jmin (std::abs (x), 0.95), 0.05);

        return x;
    }

    juce::String oneDecimal (double value)        { return juce::String (value, 1); }
    juce::String wholeNumber (double value)       { return juce::String (juce::roundToInt (value)); }
    double numberFromText (const juce::String& t) { return t.getDoubleValue(); }
    juce::String percentText (double value)       { return juce::String (toPercent (value)) + " %"; }

    juce::String sideChainMixText (double value)
    {
        const auto p = toPercent (value);
        return "Int " + juce::String (100 - p) + " / Ext " + juce::String (p);
    }

    juce::String midSideBiasText (double value)
    {
        const auto p = toPercent (value);
        return "Mid " + juce::String (100 - p) + " / Side " + juce::String (p);
    }
}

// Threshold, Knee and Gain keep the texts their attachments gave them.
void BandDetailComponent::applySliderTextFormatters()
{
    const auto install = [] (CompactSliderRow& row, juce::String (*toText) (double), double (*fromText) (const juce::String&))
    {
        row.slider.textFromValueFunction = toText;
        row.slider.valueFromTextFunction = fromText;
    };

    install (ratioRow, ratioToText, ratioFromText);
    install (attackRow, oneDecimal, numberFromText);
    install (releaseRow, oneDecimal, numberFromText);
    install (keyHpRow, wholeNumber, numberFromText);
    install (keyLpRow, wholeNumber, numberFromText);
    install (stereoLinkRow, percentText, percentFromText);
    install (depthRow, percentText, percentFromText);
    install (sharpnessRow, percentText, percentFromText);

    // Typed SC Mix text goes through JUCE's default reading, as the raw value 0..1.
    scMixRow.slider.textFromValueFunction = sideChainMixText;
    scMixRow.slider.valueFromTextFunction = nullptr;

    install (mixRow, percentText, percentFromText);
    install (msBiasRow, midSideBiasText, percentFromText);
}
