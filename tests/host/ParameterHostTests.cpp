// The parameters as a host sees them through the VST3 edit controller: order, IDs, names,
// steps, defaults and the texts for normalised values.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using hosting::HostedPluginTest;

    // How a parameter is expected to show itself to the host; the kind decides which checks each
    // test runs on it.
    enum class Kind
    {
        // Numeric text in JUCE's default format with a fixed number of decimals.
        continuous,
        // A 0 to 1 range shown as a whole-number percent with a "%" label.
        percent,
        // Discrete list in which the normalised value k / (count - 1) selects entry k.
        choice,
        // Two-state switch shown as "Off" and "On".
        toggle
    };

    // The expected description of one hosted parameter; the field defaults describe a linear 0 to
    // 1 range with no snapping and an empty label.
    struct ExpectedParameter
    {
        juce::String id, name;
        Kind kind = Kind::continuous;
        // An interval of 0 means no snapping, and a skew of 1 means a linear map.
        float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
        float defaultValue = 0.0f;   // in the parameter's own units; a choice's index
        int decimals = 0;            // decimals in JUCE's default text
        // Choice texts in index order; empty for every other kind.
        juce::StringArray choices;
        juce::String label;
        juce::String hostedId;       // as the host shows it

        // Plain value for a normalised one, snapped to the interval as the plug-in stores it.
        float toPlain (float normalised) const
        {
            // Undoes the skew with a power of 1 / skew. For Attack (0.1 to 200, skew 0.4, interval
            // 0.01), normalised 0.5 gives 0.5^2.5 ≈ 0.1768, then 0.1 + 199.9 × 0.1768 ≈ 35.438,
            // which snaps to 35.44.
            const auto proportion = skew == 1.0f ? normalised : std::pow (normalised, 1.0f / skew);
            auto value = start + (end - start) * proportion;

            // Snaps relative to start rather than to zero, so the grid begins at the low end of
            // the range.
            if (interval > 0.0f)
                value = start + interval * std::round ((value - start) / interval);

            // Clamped after snapping, so rounding can never step outside the range.
            return juce::jlimit (start, end, value);
        }

        // Inverse of toPlain without snapping: Threshold -24 in -60 to 0 gives 36 / 60 = 0.6, and
        // a skew raises that proportion to the power skew.
        float toNormalised (float plain) const
        {
            const auto proportion = (plain - start) / (end - start);
            return skew == 1.0f ? proportion : std::pow (proportion, skew);
        }

        float defaultNormalised() const
        {
            switch (kind)
            {
                // The index over the last index, so Crossover Curve's default 1 of three choices
                // gives 0.5.
                case Kind::choice: return defaultValue / (float) (choices.size() - 1);
                // toggle() never sets defaultValue, so every toggle is expected to default to 0,
                // which is Off.
                case Kind::toggle: return defaultValue;
                case Kind::continuous:
                case Kind::percent: break;
            }

            return toNormalised (defaultValue);
        }
    };

    // Fills the fields every kind shares; the host-side ID comes from hosting::hostedParameterId
    // applied to the plug-in's ID.
    ExpectedParameter named (juce::String id, juce::String name, Kind kind)
    {
        ExpectedParameter p;
        p.id = id;
        p.name = name;
        p.kind = kind;
        p.hostedId = hosting::hostedParameterId (id);
        return p;
    }

    // decimals is the number of digits the host's text must show after the point.
    ExpectedParameter continuous (juce::String id, juce::String name, float start, float end, float interval, float skew,
                                  float defaultValue, int decimals)
    {
        auto p = named (id, name, Kind::continuous);
        p.start = start;
        p.end = end;
        p.interval = interval;
        p.skew = skew;
        p.defaultValue = defaultValue;
        p.decimals = decimals;
        return p;
    }

    ExpectedParameter choice (juce::String id, juce::String name, juce::StringArray choices, int defaultIndex)
    {
        auto p = named (id, name, Kind::choice);
        p.choices = choices;
        p.defaultValue = (float) defaultIndex;
        return p;
    }

    ExpectedParameter toggle (juce::String id, juce::String name)
    {
        return named (id, name, Kind::toggle);
    }

    // The full expected list in host order: 22 per band for six bands (132), three per crossover
    // for five crossovers (15), four global parameters and the client's bypass, 152 in all. Tests
    // pair it with the plug-in's list by position, so an entry added or moved in the plug-in must
    // be mirrored here at the same place.
    std::vector<ExpectedParameter> expectedParameters()
    {
        // Source choice texts; their order fixes which index each normalised value selects.
        const juce::StringArray sources { "Int", "Ext", "Mix", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6" };
        std::vector<ExpectedParameter> list;

        for (int band = 1; band <= 6; ++band)
        {
            // Builds IDs such as "band3_threshold" and names such as "Band 3 Threshold" for the
            // current band.
            const auto id = [band] (const char* suffix) { return "band" + juce::String (band) + "_" + suffix; };
            const auto name = [band] (const char* label) { return "Band " + juce::String (band) + " " + label; };

            list.push_back (choice (id ("source"), name ("Source"), sources, 0));
            list.push_back (choice (id ("detector"), name ("Detector"), { "Peak", "RMS" }, 0));
            list.push_back (choice (id ("image"), name ("Image"), { "Stereo", "M/S" }, 0));
            list.push_back (toggle (id ("tone_mode"), name ("Tone Shaper")));
            list.push_back (continuous (id ("tone_sharpness"), name ("Tone Sharpness"), 0, 1, 0.001f, 1, 0.5f, 3));
            list.push_back (continuous (id ("tone_depth"), name ("Tone Depth"), 0, 1, 0.001f, 1, 0.45f, 3));
            list.push_back (continuous (id ("threshold"), name ("Threshold"), -60, 0, 0.1f, 1, -24, 1));
            list.push_back (continuous (id ("ratio"), name ("Ratio"), -20, 20, 0.01f, 1, 2.5f, 2));
            list.push_back (continuous (id ("attack"), name ("Attack"), 0.1f, 200, 0.01f, 0.4f, 12, 2));
            list.push_back (continuous (id ("release"), name ("Release"), 5, 1000, 0.1f, 0.35f, 120, 1));
            list.push_back (continuous (id ("knee"), name ("Knee"), 0, 24, 0.1f, 1, 6, 1));
            list.push_back (continuous (id ("gain"), name ("Gain"), -18, 18, 0.1f, 1, 0, 1));
            list.push_back (continuous (id ("key_hp"), name ("Key HP"), 20, 20000, 0, 0.22f, 20, 7));
            list.push_back (continuous (id ("key_lp"), name ("Key LP"), 20, 20000, 0, 0.22f, 20000, 7));
            list.push_back (continuous (id ("mix"), name ("Int Ext Mix"), 0, 1, 0.001f, 1, 0.5f, 3));
            list.push_back (continuous (id ("ms_bias"), name ("M/S Bias"), 0, 1, 0.001f, 1, 0.5f, 3));
            list.push_back (continuous (id ("stereo_link"), name ("Stereo Link"), 0, 1, 0.001f, 1, 1, 3));
            list.push_back (continuous (id ("wet"), name ("Wet"), 0, 1, 0.001f, 1, 1, 3));
            list.push_back (toggle (id ("listen"), name ("Listen Key")));
            list.push_back (toggle (id ("solo"), name ("Solo Band")));
            list.push_back (toggle (id ("bypass"), name ("Bypass Band")));
            list.push_back (toggle (id ("inverse_sc"), name ("Inverse Sidechain")));
        }

        // Defaults for crossovers 1 to 5, in that order.
        const float crossoverDefaults[] { 120, 400, 1200, 3500, 9000 };

        for (int n = 1; n <= 5; ++n)
        {
            const auto number = juce::String (n);
            // Crossover frequencies have no interval, so toPlain never snaps them.
            list.push_back (continuous ("global_xover_" + number, "Crossover " + number, 20, 20000, 0, 0.22f, crossoverDefaults[n - 1], 7));
            list.push_back (continuous ("global_xover_width_" + number, "Crossover " + number + " Width", 0, 1, 0.001f, 1, 0.5f, 3));
            list.push_back (choice ("global_xover_curve_" + number, "Crossover " + number + " Curve",
                                    { "Gentle (LR2)", "Classic (LR4)", "Steep (LR8)" }, 1));
        }

        list.push_back (continuous ("global_lookahead_ms", "Lookahead", 0, 5, 0.01f, 1, 0, 2));
        list.push_back (toggle ("global_auto_makeup", "Auto Makeup"));

        // decimals stays 0 here because percent parameters are checked against whole-number
        // percent text instead.
        auto outputMix = continuous ("global_output_mix", "Output Mix", 0, 1, 0.001f, 1, 1, 0);
        outputMix.kind = Kind::percent;
        outputMix.label = "%";
        list.push_back (outputMix);

        list.push_back (continuous ("global_master_trim", "Master Trim", -18, 18, 0.1f, 1, 0, 1));

        // JUCE's VST3 client adds its own bypass under the ID 'byps'.
        auto bypass = toggle ("byps", "Bypass");
        // This hostedId is set directly as the decimal form of the client's ID instead of being
        // derived with hostedParameterId.
        bypass.hostedId = juce::String (0x62797073);
        list.push_back (bypass);

        return list;
    }

    // Counts the characters after the last point: "-24.0" gives 1, "35.44" gives 2 and "120" gives
    // 0.
    int decimalsIn (const juce::String& text)
    {
        return text.containsChar ('.') ? text.fromLastOccurrenceOf (".", false, false).length() : 0;
    }

    // Runs check on every hosted parameter with what it should be, in host order.
    void forEachHostedParameter (juce::AudioPluginInstance& plugin,
                                 const std::function<void (const ExpectedParameter&, juce::AudioProcessorParameter&)>& check)
    {
        // Built anew on each call, so a check cannot alter the list another test reads.
        const auto expected = expectedParameters();
        const auto& parameters = plugin.getParameters();
        // An ASSERT returns only from this helper, but a count mismatch still stops it before
        // either list is indexed out of range.
        ASSERT_EQ ((size_t) parameters.size(), expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (expected[i].id);
            // Pairs by index, so a parameter out of place fails against its neighbour's
            // expectations, with the expected ID in the trace.
            check (expected[i], *parameters[(int) i]);
        }
    }

    using HostedParameters = HostedPluginTest;
}

TEST_F (HostedParameters, HostListsEveryParameterInOrderUnderItsHashedId)
{
    const auto& parameters = plugin->getParameters();
    // 152 matches the count that expectedParameters builds.
    ASSERT_EQ (parameters.size(), 152);

    forEachHostedParameter (*plugin, [] (const ExpectedParameter& want, juce::AudioProcessorParameter& parameter)
    {
        // getParameterID is read through the hosted parameter interface, so every parameter must
        // offer it.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter);
        ASSERT_NE (hosted, nullptr);

        EXPECT_EQ (hosted->getParameterID(), want.hostedId);
        // 128 is the longest name asked for; every expected name fits within it.
        EXPECT_EQ (hosted->getName (128), want.name);
        EXPECT_EQ (hosted->getLabel(), want.label);
        EXPECT_TRUE (hosted->isAutomatable());
    });

    // Host projects store automation under these numbers; they must never move.
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[0])->getParameterID(), "218955038");
    // Index 150 is Master Trim, the last of the plug-in's own parameters just before the client's
    // bypass; index 0 is Band 1 Source.
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[150])->getParameterID(), "715076931");
}

TEST_F (HostedParameters, StepsAndDefaultsAsTheHostSeesThem)
{
    forEachHostedParameter (*plugin, [] (const ExpectedParameter& want, juce::AudioProcessorParameter& hosted)
    {
        switch (want.kind)
        {
            // Continuous and percent parameters must report the default step count that JUCE gives
            // continuous parameters.
            case Kind::continuous:
            case Kind::percent:
                EXPECT_FALSE (hosted.isDiscrete());
                EXPECT_EQ (hosted.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                break;
            case Kind::choice:
                EXPECT_TRUE (hosted.isDiscrete());
                // A choice reports one step per text.
                EXPECT_EQ (hosted.getNumSteps(), want.choices.size());
                break;
            case Kind::toggle:
                EXPECT_TRUE (hosted.isDiscrete());
                EXPECT_EQ (hosted.getNumSteps(), 2);
                break;
        }

        // The fixture's fresh instance has not been changed, so its current value must equal the
        // default as well.
        EXPECT_NEAR (hosted.getDefaultValue(), want.defaultNormalised(), 1.0e-6f);
        EXPECT_NEAR (hosted.getValue(), want.defaultNormalised(), 1.0e-6f);
    });
}

TEST_F (HostedParameters, NormalisedValuesMapToTheRangesAndTheirTexts)
{
    forEachHostedParameter (*plugin, [] (const ExpectedParameter& want, juce::AudioProcessorParameter& hosted)
    {
        switch (want.kind)
        {
            case Kind::continuous:
                // 0.3 and 0.5 land far from interval edges on every range and show its skew.
                for (const auto normalised : { 0.0f, 0.3f, 0.5f, 1.0f })
                {
                    SCOPED_TRACE (normalised);
                    const auto plain = want.toPlain (normalised);
                    // 1024 is a length limit large enough not to shorten any text.
                    const auto text = hosted.getText (normalised, 1024);

                    // A relative tolerance with a small absolute floor, since a plain value of 0
                    // would otherwise allow no error at all.
                    EXPECT_NEAR (text.getFloatValue(), plain, 1.0e-4f * std::abs (plain) + 1.0e-6f) << text;
                    EXPECT_EQ (decimalsIn (text), want.decimals) << text;
                    // The round trip through text must give the normalised value of the snapped
                    // plain value, not the input, because snapping moves the value slightly.
                    EXPECT_NEAR (hosted.getValueForText (text), want.toNormalised (plain), 1.0e-4f) << text;
                }
                break;

            case Kind::percent:
                // toPlain keeps 0.3 on the 0.001 grid, so 0.3 must read "30%".
                for (const auto normalised : { 0.0f, 0.3f, 1.0f })
                    EXPECT_EQ (hosted.getText (normalised, 1024), juce::String (juce::roundToInt (want.toPlain (normalised) * 100.0f)) + "%");
                break;

            case Kind::choice:
                for (int k = 0; k < want.choices.size(); ++k)
                {
                    // Spreads the indices evenly over 0 to 1: with nine sources, index 4 ("Band
                    // 2") sits at 4 / 8 = 0.5.
                    const auto normalised = (float) k / (float) (want.choices.size() - 1);
                    EXPECT_EQ (hosted.getText (normalised, 1024), want.choices[k]);
                    EXPECT_NEAR (hosted.getValueForText (want.choices[k]), normalised, 1.0e-6f);
                }
                break;

            case Kind::toggle:
                EXPECT_EQ (hosted.getText (0.0f, 1024), "Off");
                EXPECT_EQ (hosted.getText (1.0f, 1024), "On");
                // Exact equality, since a toggle has only these two values.
                EXPECT_EQ (hosted.getValueForText ("On"), 1.0f);
                EXPECT_EQ (hosted.getValueForText ("Off"), 0.0f);
                break;
        }
    });
}

TEST_F (HostedParameters, OutputMixReadsAndParsesPercent)
{
    // The only Kind::percent parameter in the list.
    auto& mix = parameter ("global_output_mix");
    EXPECT_EQ (mix.getLabel(), "%");

    // Only whole percents are shown: 0.999 rounds up to "100%" and 0.004 down to "0%".
    const std::pair<float, const char*> texts[] { { 1.0f, "100%" }, { 0.5f, "50%" }, { 0.0f, "0%" },
                                                  { 0.125f, "12%" }, { 0.999f, "100%" }, { 0.004f, "0%" } };
    for (const auto& [normalised, text] : texts)
        EXPECT_EQ (mix.getText (normalised, 1024), text) << normalised;

    // Text without "%" is still read as a percent, so "0.5" gives 0.005; a number past 100 clamps
    // to 1, and empty or non-numeric text gives 0.
    const std::pair<const char*, float> values[] { { "75%", 0.75f }, { "150", 1.0f }, { "-20", 0.2f }, { "0.5", 0.005f },
                                                   { "12.5 %", 0.125f }, { "", 0.0f }, { "abc", 0.0f } };
    for (const auto& [text, normalised] : values)
        EXPECT_NEAR (mix.getValueForText (text), normalised, 1.0e-6f) << text;
}
