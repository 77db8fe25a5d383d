/*
 * Builds the plugin's parameter layout and caches raw value pointers into it. Every band gets the
 * same 22 parameters, with IDs built from bandParamSuffixes indexed by BandParam. Each crossover
 * then gets frequency, width and curve, and four global parameters follow. cacheParameterPointers
 * rebuilds the same IDs to fetch pointers, so it must run once the value tree state holds this
 * layout. Any suffix or ID change must match in both places.
 */
#include "PluginProcessor.h"

// Indexed by casting a BandParam to size_t, so the order must follow BandParam's enumeration.
const std::array<const char*, numBandParams> bandParamSuffixes {
    "source", "detector", "image", "tone_mode", "tone_sharpness", "tone_depth",
    "threshold", "ratio", "attack", "release", "knee", "gain",
    "key_hp", "key_lp", "mix", "ms_bias", "stereo_link", "wet",
    "listen", "solo", "bypass", "inverse_sc"
};

// Choice indices 0, 1 and 2 carry the LR2, LR4 and LR8 labels; the curve parameters below default
// to index 1.
juce::StringArray makeCrossoverCurveChoices()
{
    return { "Gentle (LR2)", "Classic (LR4)", "Steep (LR8)" };
}

juce::String formatPercent (float value, int)
{
    // Example: 0.456 shows as "46%".
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

float parsePercent (const juce::String& text)
{
    // Only digits and dots are kept before dividing by 100. Example: "75 %" gives 0.75, and "150%"
    // clamps to 1.
    const auto value = text.retainCharacters ("0123456789.").getFloatValue() / 100.0f;
    return juce::jlimit (0.0f, 1.0f, value);
}

juce::String OstravelleAudioProcessor::makeBandParamID (int bandIndex, juce::StringRef suffix)
{
    // Band indices are zero-based but IDs count from 1: band 0's threshold becomes
    // "band1_threshold".
    return "band" + juce::String (bandIndex + 1) + "_" + juce::String (suffix);
}

juce::String OstravelleAudioProcessor::makeGlobalParamID (juce::StringRef name)
{
    // Example: "xover_1" becomes "global_xover_1".
    return "global_" + juce::String (name);
}

juce::AudioProcessorValueTreeState::ParameterLayout OstravelleAudioProcessor::createParameterLayout()
{
    using juce::AudioParameterBool;
    using juce::AudioParameterChoice;
    using juce::AudioParameterFloat;
    using juce::NormalisableRange;
    using juce::ParameterID;

    const juce::StringArray sourceChoices { "Int", "Ext", "Mix", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6" };
    const juce::StringArray detectorChoices { "Peak", "RMS" };
    const juce::StringArray imageChoices { "Stereo", "M/S" };
    const auto curveChoices = makeCrossoverCurveChoices();

    const NormalisableRange<float> unitRange { 0.0f, 1.0f, 0.001f, 1.0f };
    // A skew below 1 spends more of the control on low values. With 0.22 over 20–20000 Hz, the
    // control's midpoint sits near 875 Hz.
    const NormalisableRange<float> keyFilterRange { 20.0f, 20000.0f, 0.0f, 0.22f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int b = 0; b < numBands; ++b)
    {
        const auto prefix = "Band " + juce::String (b + 1) + " ";
        const auto id = [b] (BandParam p) { return ParameterID { makeBandParamID (b, bandParamSuffixes[(size_t) p]), 0 }; };

        auto addFloat = [&] (BandParam p, const char* label, NormalisableRange<float> range, float defaultValue)
        {
            layout.add (std::make_unique<AudioParameterFloat> (id (p), prefix + label, range, defaultValue));
        };
        auto addChoice = [&] (BandParam p, const char* label, const juce::StringArray& choices)
        {
            // Choices default to their first entry: Int source, Peak detector and Stereo image.
            layout.add (std::make_unique<AudioParameterChoice> (id (p), prefix + label, choices, 0));
        };
        auto addSwitch = [&] (BandParam p, const char* label)
        {
            layout.add (std::make_unique<AudioParameterBool> (id (p), prefix + label, false));
        };

        addChoice (BandParam::source, "Source", sourceChoices);
        addChoice (BandParam::detector, "Detector", detectorChoices);
        addChoice (BandParam::image, "Image", imageChoices);
        addSwitch (BandParam::toneMode, "Tone Shaper");
        addFloat (BandParam::toneSharpness, "Tone Sharpness", unitRange, 0.5f);
        addFloat (BandParam::toneDepth, "Tone Depth", unitRange, 0.45f);
        addFloat (BandParam::threshold, "Threshold", { -60.0f, 0.0f, 0.1f, 1.0f }, -24.0f);
        addFloat (BandParam::ratio, "Ratio", { -20.0f, 20.0f, 0.01f, 1.0f }, 2.5f);
        // Attack and release also use skews below 1, giving finer steps at short times.
        addFloat (BandParam::attack, "Attack", { 0.1f, 200.0f, 0.01f, 0.4f }, 12.0f);
        addFloat (BandParam::release, "Release", { 5.0f, 1000.0f, 0.1f, 0.35f }, 120.0f);
        addFloat (BandParam::knee, "Knee", { 0.0f, 24.0f, 0.1f, 1.0f }, 6.0f);
        addFloat (BandParam::gain, "Gain", { -18.0f, 18.0f, 0.1f, 1.0f }, 0.0f);
        // Key HP and Key LP default to opposite ends of their range, the widest band the key
        // filters allow.
        addFloat (BandParam::keyHp, "Key HP", keyFilterRange, 20.0f);
        addFloat (BandParam::keyLp, "Key LP", keyFilterRange, 20000.0f);
        addFloat (BandParam::mix, "Int Ext Mix", unitRange, 0.5f);
        addFloat (BandParam::msBias, "M/S Bias", unitRange, 0.5f);
        addFloat (BandParam::stereoLink, "Stereo Link", unitRange, 1.0f);
        addFloat (BandParam::wet, "Wet", unitRange, 1.0f);
        addSwitch (BandParam::listen, "Listen Key");
        addSwitch (BandParam::solo, "Solo Band");
        addSwitch (BandParam::bypass, "Bypass Band");
        addSwitch (BandParam::inverseSc, "Inverse Sidechain");
    }

    // Crossovers are numbered from 1, so defaultCrossoverFrequencies[n - 1] supplies each default.
    // These parameters are not kept in order; getSortedCrossovers sorts them.
    for (int n = 1; n <= numCrossovers; ++n)
    {
        const auto number = juce::String (n);
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { makeGlobalParamID ("xover_" + number), 0 },
                                                           "Crossover " + number,
                                                           NormalisableRange<float> { 20.0f, 20000.0f, 0.0f, 0.22f },
                                                           defaultCrossoverFrequencies[(size_t) n - 1]));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { makeGlobalParamID ("xover_width_" + number), 0 },
                                                           "Crossover " + number + " Width", unitRange, 0.5f));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { makeGlobalParamID ("xover_curve_" + number), 0 },
                                                            "Crossover " + number + " Curve", curveChoices, 1));
    }

    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { makeGlobalParamID ("lookahead_ms"), 0 }, "Lookahead",
                                                       NormalisableRange<float> { 0.0f, 5.0f, 0.01f, 1.0f }, 0.0f));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { makeGlobalParamID ("auto_makeup"), 0 }, "Auto Makeup", false));
    // Output Mix is built as a value-tree parameter so it can carry a "%" label and the percent
    // text conversions. Its ID carries version hint 1, while every other parameter here carries 0.
    layout.add (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        ParameterID { makeGlobalParamID ("output_mix"), 1 }, "Output Mix", unitRange, 1.0f,
        juce::AudioProcessorValueTreeStateParameterAttributes()
            .withLabel ("%")
            .withStringFromValueFunction (formatPercent)
            .withValueFromStringFunction (parsePercent)));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { makeGlobalParamID ("master_trim"), 0 }, "Master Trim",
                                                       NormalisableRange<float> { -18.0f, 18.0f, 0.1f, 1.0f }, 0.0f));

    return layout;
}

void OstravelleAudioProcessor::cacheParameterPointers()
{
    // Pointers are filled band by band in BandParam order, matching the suffix table used to build
    // the IDs.
    for (int b = 0; b < numBands; ++b)
        for (int p = 0; p < numBandParams; ++p)
            bandParams[(size_t) b].values[(size_t) p] = valueTreeState.getRawParameterValue (makeBandParamID (b, bandParamSuffixes[(size_t) p]));

    // Only frequency and width pointers are cached per crossover; the curve parameters get none
    // here.
    for (int k = 0; k < numCrossovers; ++k)
    {
        const auto number = juce::String (k + 1);
        crossoverFreqParams[(size_t) k] = valueTreeState.getRawParameterValue (makeGlobalParamID ("xover_" + number));
        crossoverWidthParams[(size_t) k] = valueTreeState.getRawParameterValue (makeGlobalParamID ("xover_width_" + number));
    }

    lookaheadParam = valueTreeState.getRawParameterValue (makeGlobalParamID ("lookahead_ms"));
    autoMakeupParam = valueTreeState.getRawParameterValue (makeGlobalParamID ("auto_makeup"));
    outputMixParam = valueTreeState.getRawParameterValue (makeGlobalParamID ("output_mix"));
    masterTrimParam = valueTreeState.getRawParameterValue (makeGlobalParamID ("master_trim"));
}

bool OstravelleAudioProcessor::isBandSwitchOn (int band, juce::StringRef suffix) const
{
    const auto& params = bandParams[(size_t) juce::jlimit (0, numBands - 1, band)];

    // Only these five switches are matched. Any other suffix, including a non-switch parameter
    // name, returns false.
    for (auto p : { BandParam::listen, BandParam::solo, BandParam::bypass, BandParam::inverseSc, BandParam::toneMode })
        if (suffix == juce::StringRef (bandParamSuffixes[(size_t) p]))
            return params.isOn (p);

    return false;
}

bool OstravelleAudioProcessor::isInverseSidechainOn (int band) const
{
    // Goes through the suffix lookup, so inverse_sc must stay in both the suffix table and the
    // switch list above.
    return isBandSwitchOn (band, bandParamSuffixes[(size_t) BandParam::inverseSc]);
}
