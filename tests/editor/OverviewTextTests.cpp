/*
 * Table tests for the overview's text formatters. Each case pairs an input with the exact string
 * expected, and the cases sit around rounding boundaries, unit switches and clamps. `expectTexts`
 * applies one formatter to every case and names the input when a case fails; band values take
 * three inputs and use their own loop.
 */
#include <OverviewText.h>

#include <gtest/gtest.h>

namespace
{
    template <typename Value>
    struct TextCase
    {
        Value value;
        const char* expected;
    };

    // `Format` is any callable that takes a `Value` and returns something comparable with
    // `juce::String`.
    template <typename Value, typename Format>
    void expectTexts (std::initializer_list<TextCase<Value>> cases, Format format)
    {
        for (const auto& c : cases)
            EXPECT_EQ (format (c.value), juce::String (c.expected)) << "for " << c.value;
    }
}

TEST (OverviewText, ReadoutFrequency)
{
    // 999.6 Hz is below 1000 before rounding; 9999 Hz rounds up to 10.00 kHz.
    expectTexts<float> ({ { 20.0f, "20 Hz" }, { 120.0f, "120 Hz" }, { 999.6f, "1000 Hz" }, { 1000.0f, "1.00 kHz" },
                          { 1234.5f, "1.23 kHz" }, { 9999.0f, "10.00 kHz" }, { 10000.0f, "10.0 kHz" },
                          { 12000.0f, "12.0 kHz" }, { 20000.0f, "20.0 kHz" } },
                        formatReadoutFrequency);
}

TEST (OverviewText, ReadoutWidth)
{
    // The fraction is shown as a rounded percentage clamped to 0..100, so 0.126 gives 13% and 1.4
    // gives 100%.
    expectTexts<float> ({ { 0.5f, "Width 50%" }, { 0.0f, "Width 0%" }, { 1.0f, "Width 100%" }, { 0.126f, "Width 13%" },
                          { 1.4f, "Width 100%" }, { -0.2f, "Width 0%" } },
                        formatReadoutWidth);
}

TEST (OverviewText, CrossoverLabels)
{
    // Like the readout, the switch to kilohertz is decided before rounding: 999.6 stays "1000"
    // while 1000 becomes "1.00k".
    expectTexts<float> ({ { 20.0f, "20" }, { 120.0f, "120" }, { 400.4f, "400" }, { 999.6f, "1000" },
                          { 1000.0f, "1.00k" }, { 1200.0f, "1.20k" }, { 3500.0f, "3.50k" }, { 9000.0f, "9.00k" },
                          { 20000.0f, "20.00k" } },
                        formatCrossoverLabel);
}

TEST (OverviewText, GridLabels)
{
    // 1.25 with one decimal place is a tie that goes to the even digit.
    expectTexts<float> ({ { 20.0f, "20" }, { 40.0f, "40" }, { 80.0f, "80" }, { 160.0f, "160" }, { 315.0f, "315" },
                          { 630.0f, "630" }, { 1250.0f, "1.2k" }, { 2500.0f, "2.5k" }, { 5000.0f, "5.0k" },
                          { 10000.0f, "10k" } },
                        formatGridLabel);
}

TEST (OverviewText, TrimCaption)
{
    // Values within 0.05 of zero show a bare "0", positive values get a plus sign, and whole
    // numbers drop the decimal place.
    expectTexts<double> ({ { 0.0, "0" }, { 0.04, "0" }, { -0.049, "0" }, { 0.1, "+0.1" }, { 1.3, "+1.3" },
                           { -12.0, "-12" }, { -18.0, "-18" }, { 18.0, "+18" }, { -0.5, "-0.5" } },
                         formatTrimCaption);
}

TEST (OverviewText, LevelCaption)
{
    // Rounds to whole decibels without a plus sign, so 3.4 gives "3" and -11.6 gives "-12".
    expectTexts<float> ({ { -24.0f, "-24" }, { 3.4f, "3" }, { -0.4f, "0" }, { -100.0f, "-100" }, { -11.6f, "-12" } },
                        formatLevelCaption);
}

TEST (OverviewText, BandValues)
{
    struct Case
    {
        float gainChangeDb, toneCurveMinDb;
        bool tone;
        const char* expected;
    };

    // Without the tone flag, the gain change is clamped to ±24 dB with one decimal place and a
    // sign. With the flag, only the tone curve minimum is shown after "T", clamped at -96 dB, and
    // the gain change is ignored.
    const Case cases[] {
        { -3.24f, -9.0f, false, "-3.2 dB" },
        { 1.5f, 0.0f, false, "+1.5 dB" },
        { 0.0f, 0.0f, false, "0.0 dB" },
        { -0.04f, 0.0f, false, "0.0 dB" },
        { 0.049f, 0.0f, false, "0.0 dB" },
        { -30.0f, 0.0f, false, "-24.0 dB" },
        { 30.0f, 0.0f, false, "+24.0 dB" },
        { -6.0f, -4.7f, true, "T -4.7 dB" },
        { -6.0f, 0.0f, true, "T 0.0 dB" },
        { 0.0f, -120.0f, true, "T -96.0 dB" },
        { 0.0f, -30.0f, true, "T -30.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatBandValue (c.gainChangeDb, c.toneCurveMinDb, c.tone), juce::String (c.expected))
            << c.gainChangeDb << " / " << c.toneCurveMinDb << (c.tone ? " tone" : "");
}
