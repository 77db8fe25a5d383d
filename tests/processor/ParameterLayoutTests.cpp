/*
 * Tests the parameter layout the host sees. The test checks the order of band, crossover and
 * global IDs, each band float's range, step, skew, default and display name, and the choice lists
 * and switches. Other tests cover the output mix's percent text, the percent formatting and
 * parsing helpers, the ID builders and the clamped band switch reads. Each fixture test builds its
 * own processor, so defaults are read untouched.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

namespace
{
    struct FloatExpectation
    {
        const char* suffix;
        const char* label;
        // The expected NormalisableRange fields, where an interval of 0 means continuous. The
        // default is read back through getParameter in real units.
        float start, end, interval, skew, defaultValue;
    };

    // The band table: every float parameter with its range and default.
    const FloatExpectation bandFloats[] {
        { "tone_sharpness", "Tone Sharpness", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
        { "tone_depth", "Tone Depth", 0.0f, 1.0f, 0.001f, 1.0f, 0.45f },
        { "threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -24.0f },
        { "ratio", "Ratio", -20.0f, 20.0f, 0.01f, 1.0f, 2.5f },
        { "attack", "Attack", 0.1f, 200.0f, 0.01f, 0.4f, 12.0f },
        { "release", "Release", 5.0f, 1000.0f, 0.1f, 0.35f, 120.0f },
        { "knee", "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f },
        { "gain", "Gain", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f },
        { "key_hp", "Key HP", 20.0f, 20000.0f, 0.0f, 0.22f, 20.0f },
        { "key_lp", "Key LP", 20.0f, 20000.0f, 0.0f, 0.22f, 20000.0f },
        { "mix", "Int Ext Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
        { "ms_bias", "M/S Bias", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
        { "stereo_link", "Stereo Link", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f },
        { "wet", "Wet", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f },
    };

    // The 22 per-band suffixes in host order, repeated for each band.
    const char* const bandOrder[] { "source", "detector", "image", "tone_mode", "tone_sharpness", "tone_depth",
                                    "threshold", "ratio", "attack", "release", "knee", "gain", "key_hp", "key_lp",
                                    "mix", "ms_bias", "stereo_link", "wet", "listen", "solo", "bypass", "inverse_sc" };

    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        OstravelleAudioProcessor processor;

        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            // Looks a parameter up by ID in the value tree state, with the missing ID reported
            // when the lookup fails.
            auto* p = processor.getValueTreeState().getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        juce::String idAt (int index)
        {
            // Returns an empty string when the host parameter at index carries no ID.
            auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
            return p != nullptr ? p->paramID : juce::String();
        }
    };
}

TEST_F (ParameterLayoutTest, HostOrderIsBandsThenCrossoversThenGlobals)
{
    // 6 bands × 22 + 5 crossovers × 3 + 4 globals = 132 + 15 + 4 = 151.
    ASSERT_EQ (processor.getParameters().size(), 151);

    int index = 0;
    for (int band = 1; band <= 6; ++band)
        for (auto* suffix : bandOrder)
            EXPECT_EQ (idAt (index++), "band" + juce::String (band) + "_" + suffix);

    for (int n = 1; n <= 5; ++n)
    {
        EXPECT_EQ (idAt (index++), "global_xover_" + juce::String (n));
        EXPECT_EQ (idAt (index++), "global_xover_width_" + juce::String (n));
        EXPECT_EQ (idAt (index++), "global_xover_curve_" + juce::String (n));
    }

    for (auto* id : { "global_lookahead_ms", "global_auto_makeup", "global_output_mix", "global_master_trim" })
        EXPECT_EQ (idAt (index++), id);
}

TEST_F (ParameterLayoutTest, BandFloatsHaveTheirRangesDefaultsAndNames)
{
    for (int band = 0; band < 6; ++band)
        for (const auto& expected : bandFloats)
        {
            const auto id = OstravelleAudioProcessor::makeBandParamID (band, expected.suffix);
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (id));
            ASSERT_NE (p, nullptr) << id;

            // Display names join "Band", the 1-based band number and the label, for example "Band
            // 1 Key HP".
            EXPECT_EQ (p->getName (100), "Band " + juce::String (band + 1) + " " + expected.label);
            EXPECT_FLOAT_EQ (p->range.start, expected.start) << id;
            EXPECT_FLOAT_EQ (p->range.end, expected.end) << id;
            EXPECT_FLOAT_EQ (p->range.interval, expected.interval) << id;
            EXPECT_FLOAT_EQ (p->range.skew, expected.skew) << id;
            EXPECT_FALSE (p->range.symmetricSkew);
            EXPECT_FLOAT_EQ (getParameter (processor, id), expected.defaultValue) << id;
            // Band floats carry version hint 0 and no unit label. The output mix differs with hint
            // 1 and "%".
            EXPECT_EQ (p->getVersionHint(), 0);
            EXPECT_EQ (p->getLabel(), "");
        }
}

TEST_F (ParameterLayoutTest, ChoicesAndSwitches)
{
    // The same list appears in every band. Int, Ext and Mix hold indices 0 to 2, and Band 1 to
    // Band 6 follow from index 3.
    const auto sourceChoices = juce::StringArray { "Int", "Ext", "Mix", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6" };

    auto* source = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("band3_source"));
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->choices, sourceChoices);
    EXPECT_EQ (source->getIndex(), 0);
    EXPECT_EQ (source->getName (100), "Band 3 Source");

    auto* detector = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("band1_detector"));
    ASSERT_NE (detector, nullptr);
    EXPECT_EQ (detector->choices, (juce::StringArray { "Peak", "RMS" }));

    auto* image = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("band6_image"));
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->choices, (juce::StringArray { "Stereo", "M/S" }));

    const std::pair<const char*, const char*> switches[] { { "tone_mode", "Tone Shaper" }, { "listen", "Listen Key" },
                                                           { "solo", "Solo Band" }, { "bypass", "Bypass Band" },
                                                           { "inverse_sc", "Inverse Sidechain" } };
    for (const auto& [suffix, label] : switches)
    {
        // Band index 4 is "Band 5". Every switch starts off.
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&parameter (OstravelleAudioProcessor::makeBandParamID (4, suffix)));
        ASSERT_NE (p, nullptr) << suffix;
        EXPECT_FALSE (p->get());
        EXPECT_EQ (p->getName (100), juce::String ("Band 5 ") + label);
    }
}

TEST_F (ParameterLayoutTest, CrossoverAndGlobalParameters)
{
    // Default crossover frequencies for crossovers 1 to 5, in ascending order.
    const float defaults[] { 120.0f, 400.0f, 1200.0f, 3500.0f, 9000.0f };

    for (int n = 1; n <= 5; ++n)
    {
        const auto number = juce::String (n);
        auto* frequency = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("global_xover_" + number));
        ASSERT_NE (frequency, nullptr);
        EXPECT_EQ (frequency->getName (100), "Crossover " + number);
        EXPECT_FLOAT_EQ (frequency->range.skew, 0.22f);
        EXPECT_FLOAT_EQ (frequency->range.interval, 0.0f);
        EXPECT_FLOAT_EQ (frequency->get(), defaults[n - 1]);

        auto* width = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("global_xover_width_" + number));
        ASSERT_NE (width, nullptr);
        EXPECT_EQ (width->getName (100), "Crossover " + number + " Width");
        EXPECT_FLOAT_EQ (width->get(), 0.5f);

        auto* curve = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("global_xover_curve_" + number));
        ASSERT_NE (curve, nullptr);
        EXPECT_EQ (curve->getName (100), "Crossover " + number + " Curve");
        EXPECT_EQ (curve->choices, makeCrossoverCurveChoices());
        // Every crossover starts on the "Classic (LR4)" curve choice.
        EXPECT_EQ (curve->getCurrentChoiceName(), "Classic (LR4)");
    }

    auto* lookahead = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("global_lookahead_ms"));
    ASSERT_NE (lookahead, nullptr);
    EXPECT_EQ (lookahead->getName (100), "Lookahead");
    EXPECT_FLOAT_EQ (lookahead->range.end, 5.0f);
    EXPECT_FLOAT_EQ (lookahead->range.interval, 0.01f);

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter ("global_auto_makeup")), nullptr);

    auto* trim = dynamic_cast<juce::AudioParameterFloat*> (&parameter ("global_master_trim"));
    ASSERT_NE (trim, nullptr);
    EXPECT_EQ (trim->getName (100), "Master Trim");
    EXPECT_FLOAT_EQ (trim->range.start, -18.0f);
    EXPECT_FLOAT_EQ (trim->range.end, 18.0f);
}

TEST_F (ParameterLayoutTest, OutputMixShowsPercent)
{
    auto& mix = parameter ("global_output_mix");
    EXPECT_NE (dynamic_cast<juce::AudioProcessorValueTreeState::Parameter*> (&mix), nullptr);
    EXPECT_EQ (mix.getName (100), "Output Mix");
    EXPECT_EQ (mix.getLabel(), "%");
    // The output mix is a value-tree Parameter rather than an AudioParameterFloat, with hint 1 and
    // continuous non-boolean values. Text converts both ways, so "25%" maps to 0.25.
    EXPECT_EQ (mix.getVersionHint(), 1);
    EXPECT_FALSE (mix.isDiscrete());
    EXPECT_FALSE (mix.isBoolean());
    EXPECT_EQ (mix.getCurrentValueAsText(), "100%");
    EXPECT_NEAR (mix.getValueForText ("25%"), 0.25f, 1.0e-6f);
}

TEST (PercentText, FormatsRoundedPercent)
{
    // Values are scaled by 100 and rounded: 0.999 gives 100% and 0.004 gives 0%. The 0.125 case
    // pins the half-way 12.5 to "12%".
    const std::pair<float, const char*> cases[] { { 1.0f, "100%" }, { 0.5f, "50%" }, { 0.0f, "0%" }, { 0.125f, "12%" },
                                                  { 0.999f, "100%" }, { 0.004f, "0%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatPercent (value, 2), text) << value;
}

TEST (PercentText, ParsesDigitsAndClamps)
{
    // Text is read as a percentage and clamped to 0..1. "150" becomes 1.0, "0.5" becomes 0.005,
    // and "-20" gives 0.2 because the minus sign is dropped. Empty or non-numeric text gives 0.
    const std::pair<const char*, float> cases[] { { "75%", 0.75f }, { "150", 1.0f }, { "-20", 0.2f }, { "0.5", 0.005f },
                                                  { "12.5 %", 0.125f }, { "", 0.0f }, { "abc", 0.0f } };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (parsePercent (text), value) << text;
}

TEST (ParameterIds, BuildersDoNotClamp)
{
    // Band indices are 0-based and are turned into 1-based names without a range check, so 7
    // yields "band8".
    EXPECT_EQ (OstravelleAudioProcessor::makeBandParamID (0, "ratio"), "band1_ratio");
    EXPECT_EQ (OstravelleAudioProcessor::makeBandParamID (7, "gain"), "band8_gain");
    EXPECT_EQ (OstravelleAudioProcessor::makeGlobalParamID ("output_mix"), "global_output_mix");
}

TEST_F (ParameterLayoutTest, BandSwitchReadsClampBandAndNeedMoreThanHalf)
{
    auto* band1Solo = processor.getValueTreeState().getRawParameterValue ("band1_solo");
    auto* band6Solo = processor.getValueTreeState().getRawParameterValue ("band6_solo");

    // Raw values are written straight into the atomics, bypassing normalisation. Band −3 clamps to
    // band 1 and 9 to band 6.
    band1Solo->store (1.0f);
    EXPECT_TRUE (processor.isBandSwitchOn (-3, "solo"));
    EXPECT_FALSE (processor.isBandSwitchOn (9, "solo"));

    // A switch counts as on only when its raw value is strictly above 0.5.
    band6Solo->store (0.5f);
    EXPECT_FALSE (processor.isBandSwitchOn (9, "solo"));
    band6Solo->store (0.51f);
    EXPECT_TRUE (processor.isBandSwitchOn (9, "solo"));

    // Band index 2 is the third band, and only that band's inverse sidechain is turned on.
    setBandParameter (processor, 2, "inverse_sc", 1.0f);
    EXPECT_TRUE (processor.isInverseSidechainOn (2));
    EXPECT_FALSE (processor.isInverseSidechainOn (3));
}
