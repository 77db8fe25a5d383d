/*
 * Runs each slider row of the band detail panel through one table of cases, all in one test on one
 * panel. A case sets a band parameter as a host would and checks the text the row's box shows. If
 * the case also has typed text, it commits that text through the box as a user would, then checks
 * the stored value and the text shown afterwards.
 */
#include "BandDetailHarness.h"

namespace
{
    // A row's text for a parameter value, and optionally what typing a text then sets and shows.
    struct ValueTextCase
    {
        const char* row;
        const char* suffix;
        float value;
        const char* shows;
        // Null makes the case display-only: the loop stops after the first check, and sets and
        // showsAfter go unread.
        const char* typed = nullptr;
        float sets = 0.0f;
        const char* showsAfter = nullptr;
    };

    // The Ratio cases show negative ratios in another form: -2 shows as -0.50 and -20 as -0.95,
    // and typing -0.5 stores -2, while a typed -3 is stored as -3 and shown as -0.67. SC Mix takes
    // a typed plain 25 as the raw value, so it lands at 1.0, whereas Stereo Link takes 45 as 45 %.
    const ValueTextCase valueTextCases[] {
        { "Ratio +/-", "ratio", 2.5f, "2.50" },
        { "Ratio +/-", "ratio", -2.0f, "-0.50" },
        { "Ratio +/-", "ratio", -20.0f, "-0.95" },
        { "Ratio +/-", "ratio", 0.5f, "0.50" },
        { "Ratio +/-", "ratio", 2.5f, "2.50", "-0.5", -2.0f, "-0.50" },
        { "Ratio +/-", "ratio", 2.5f, "2.50", "-0.99", -20.0f, "-0.95" },
        { "Ratio +/-", "ratio", 2.5f, "2.50", "-3", -3.0f, "-0.67" },
        { "Ratio +/-", "ratio", 2.5f, "2.50", "4", 4.0f, "4.00" },
        { "Attack", "attack", 12.0f, "12.0 ms", "3.5 ms", 3.5f, "3.5 ms" },
        { "Release", "release", 120.0f, "120.0 ms", "250", 250.0f, "250.0 ms" },
        { "Key HP", "key_hp", 899.6f, "900 Hz" },
        { "Key LP", "key_lp", 20000.0f, "20000 Hz", "5000 Hz", 5000.0f, "5000 Hz" },
        { "Stereo Link", "stereo_link", 1.0f, "100 %", "45", 0.45f, "45 %" },
        { "Stereo Link", "stereo_link", 1.0f, "100 %", "-20", 0.2f, "20 %" },
        { "Stereo Link", "stereo_link", 0.3f, "30 %", "150", 1.0f, "100 %" },
        { "Depth", "tone_depth", 0.45f, "45 %", "60 %", 0.6f, "60 %" },
        { "Sharpness", "tone_sharpness", 0.5f, "50 %", "12.4", 0.124f, "12 %" },
        { "Mix", "wet", 1.0f, "100 %", "75", 0.75f, "75 %" },
        { "SC Mix", "mix", 0.25f, "Int 75 / Ext 25" },
        { "SC Mix", "mix", 0.5f, "Int 50 / Ext 50", "0.25", 0.25f, "Int 75 / Ext 25" },
        { "SC Mix", "mix", 0.5f, "Int 50 / Ext 50", "25", 1.0f, "Int 0 / Ext 100" },
        { "SC Mix", "mix", 0.5f, "Int 50 / Ext 50", "Int 75 / Ext 25", 0.0f, "Int 100 / Ext 0" },
        { "M/S Bias", "ms_bias", 0.3f, "Mid 70 / Side 30" },
        { "M/S Bias", "ms_bias", 0.5f, "Mid 50 / Side 50", "30", 0.3f, "Mid 70 / Side 30" },
        { "M/S Bias", "ms_bias", 0.5f, "Mid 50 / Side 50", "Mid 70 / Side 30", 1.0f, "Mid 0 / Side 100" },
        { "Threshold", "threshold", -24.0f, "-24.0 dB", "-30.26", -30.3f, "-30.3 dB" },
        { "Knee", "knee", 6.0f, "6.0 dB" },
        { "Gain", "gain", -1.5f, "-1.5 dB", "3", 3.0f, "3.0 dB" },
    };
}

// Each row's text box as a user sees it, bound to band 3's parameters, and the parameter
// value that typing into it sets.
TEST_F (BandDetailFixture, SliderRowsShowAndReadTheirValueTexts)
{
    // Bands count from zero here, so 2 is the panel's Band 3.
    constexpr int band = 2;
    showBand (band);

    for (const auto& c : valueTextCases)
    {
        SCOPED_TRACE (juce::String (c.row) + " at " + juce::String (c.value) + (c.typed != nullptr ? juce::String (", typing ") + c.typed : juce::String()));

        auto* row = findRow (probe, c.row);
        ASSERT_NE (row, nullptr);
        auto* box = textBoxOf (row->slider);
        ASSERT_NE (box, nullptr);

        // Every case sets its own starting value first, so no case depends on the one before it.
        // That also gives each typed case a box text that differs from what it types, which
        // typeInto asserts.
        setFromHost (band, c.suffix, c.value);
        EXPECT_EQ (box->getText(), c.shows);

        if (c.typed == nullptr)
            continue;

        typeInto (row->slider, c.typed);
        // The tolerance is relative with a floor: 1e-4 of the expected value, but never under
        // 1e-4. For example it is 0.025 for 250 and 0.0001 for 0.124.
        EXPECT_NEAR (valueOf (band, c.suffix), c.sets, 1.0e-4f * juce::jmax (1.0f, std::abs (c.sets)));
        EXPECT_EQ (box->getText(), c.showsAfter);
    }
}
