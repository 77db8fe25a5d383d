// Bad samples from the host: NaN and infinities on the main input or the sidechain count as
// silence, so one bad block leaves nothing behind in any filter, detector or spectral state.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;

    constexpr double sampleRate = 48000.0;
    constexpr int blockLength = 512;
    constexpr int latency = 4335;
    constexpr int badBlock = 10;

    enum class Spread
    {
        wholeBlock,
        everySeventhSample,
        oneSample
    };

    struct BadInputCase
    {
        const char* name;
        int mainChannels, sidechainChannels;
        float value;
        std::vector<int> badChannels;   // host buffer channels: main first, then the sidechain
        Spread spread;
    };

    void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.name; }

    // Every stage runs: tone shapers in bands 2 and 5 (and with them the spectral path), keys
    // from the sidechain and from a mix through their filters, an RMS detector, mid/side,
    // upward expansion, lookahead and a dry share in the output.
    void useEveryStage (juce::AudioPluginInstance& plugin)
    {
        const std::pair<const char*, const char*> settings[] {
            { "band2_tone_mode", "On" },  { "band5_tone_mode", "On" },    { "band3_source", "Ext" },
            { "band3_key_hp", "200" },    { "band4_source", "Mix" },      { "band4_detector", "RMS" },
            { "band6_image", "M/S" },     { "band1_ratio", "-3" },        { "global_lookahead_ms", "3" },
            { "global_output_mix", "80%" },
        };

        for (const auto& [id, text] : settings)
        {
            auto* parameter = findParameter (plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            setParameterText (*parameter, text);
        }
    }

    class BadInput : public HostedPluginTest,
                     public ::testing::WithParamInterface<BadInputCase>
    {
    };

    // Noise with resonant tones for the tone shapers on the main input, noise on the sidechain.
    juce::AudioBuffer<float> makeInput (const juce::AudioPluginInstance& plugin, int mainChannels, int numSamples)
    {
        auto audio = makeHostBuffer (plugin, numSamples);
        juce::Random random (23);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto tone = c < mainChannels ? 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 700.0 * i / sampleRate) : 0.0f;
                audio.setSample (c, i, tone + 0.2f * (2.0f * random.nextFloat() - 1.0f));
            }

        return audio;
    }
}

TEST_P (BadInput, CountsAsSilenceAndLeavesTheOutputFinite)
{
    const auto& c = GetParam();
    // The bad block, the latency and one second, and a little more.
    const auto numSamples = (badBlock + 1) * blockLength + latency + (int) sampleRate + 4 * blockLength;

    juce::String error;
    auto silenced = loadInstance (error);
    ASSERT_NE (silenced, nullptr) << error;

    for (auto* instance : { plugin.get(), silenced.get() })
    {
        ASSERT_TRUE (setLayout (*instance, c.mainChannels, c.sidechainChannels));
        useEveryStage (*instance);
        instance->prepareToPlay (sampleRate, blockLength);
    }

    auto audio = makeInput (*plugin, c.mainChannels, numSamples);
    auto expected = audio;

    for (auto channel : c.badChannels)
    {
        ASSERT_LT (channel, audio.getNumChannels());
        const auto first = badBlock * blockLength;
        const auto step = c.spread == Spread::everySeventhSample ? 7 : 1;
        const auto count = c.spread == Spread::oneSample ? 1 : blockLength;

        for (int i = first; i < first + count; i += step)
        {
            audio.setSample (channel, i, c.value);
            expected.setSample (channel, i, 0.0f);
        }
    }

    processInBlocks (*plugin, audio, { blockLength });
    processInBlocks (*silenced, expected, { blockLength });
    silenced->releaseResources();

    const auto scan = scanSamples (audio, c.mainChannels);
    EXPECT_TRUE (scan.allFinite);

    // Counted as silence, the bad samples leave the output exactly as silence there would: in
    // the bad block, and after it, well within the latency and one second.
    for (int ch = 0; ch < c.mainChannels; ++ch)
    {
        float largestDifference = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (audio.getSample (ch, i) - expected.getSample (ch, i)));

        EXPECT_LE (largestDifference, 1.0e-6f) << "channel " << ch;
        EXPECT_GT (expected.getRMSLevel (ch, numSamples - (int) sampleRate, (int) sampleRate), 0.05f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostedBadInput, BadInput,
    ::testing::Values (BadInputCase { "NaNBlockOnStereoMain", 2, 2, std::numeric_limits<float>::quiet_NaN(), { 0, 1 }, Spread::wholeBlock },
                       BadInputCase { "InfinityOnOneMainSample", 2, 0, std::numeric_limits<float>::infinity(), { 1 }, Spread::oneSample },
                       BadInputCase { "NegativeInfinitiesOnTheSidechain", 2, 2, -std::numeric_limits<float>::infinity(), { 2, 3 }, Spread::everySeventhSample },
                       BadInputCase { "NaNOnMainAndMonoSidechain", 1, 1, std::numeric_limits<float>::quiet_NaN(), { 0, 1 }, Spread::everySeventhSample },
                       BadInputCase { "NaNOnOneSidechainChannel", 2, 2, std::numeric_limits<float>::quiet_NaN(), { 3 }, Spread::wholeBlock }),
    [] (const auto& info) { return std::string (info.param.name); });
