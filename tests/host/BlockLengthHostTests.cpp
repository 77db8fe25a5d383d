// Hosts change the block length from one call to the next, anywhere from one sample up to the
// size they announced; with steady parameters the output must not depend on it.
#include "HostedPlugin.h"

namespace
{
    using namespace hosting;

    constexpr double rate = 48000.0;
    constexpr int largestBlock = 8192;

    // Steady settings that use every stage but the spectral path (whose hops merge frames per
    // block): compressing and expanding bands, keys from the sidechain with their filters,
    // mid/side, an RMS detector, lookahead, automatic make-up and a dry share in the output.
    void useEveryStageButTheSpectralPath (juce::AudioPluginInstance& plugin)
    {
        const std::pair<const char*, const char*> settings[] {
            { "band2_source", "Ext" },       { "band2_key_hp", "300" },     { "band3_source", "Mix" },
            { "band3_detector", "RMS" },     { "band4_image", "M/S" },      { "band5_ratio", "-4" },
            { "band6_source", "Ext" },       { "band6_inverse_sc", "On" },  { "global_lookahead_ms", "2" },
            { "global_auto_makeup", "On" },  { "global_output_mix", "80%" },
        };

        for (const auto& [id, text] : settings)
        {
            auto* parameter = findParameter (plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            setParameterText (*parameter, text);
        }
    }

    // Loud bursts over a quieter bed on the main input, so that the detectors move; noise on
    // the sidechain.
    juce::AudioBuffer<float> makeBurstsWithSidechain (int numSamples)
    {
        juce::AudioBuffer<float> audio (4, numSamples);
        juce::Random random (5);

        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, (c >= 2 || i % 3000 < 600 ? 0.5f : 0.05f) * (2.0f * random.nextFloat() - 1.0f));

        return audio;
    }

    using HostedBlockLengths = HostedPluginTest;
}

TEST_F (HostedBlockLengths, AnyLengthUpToTheAnnouncedOneSoundsLikeSteadyBlocks)
{
    // The lengths hosts use, then random ones, up to the announced largest block.
    std::vector<int> lengths { 1, 7, 64, 333, 512, 1024, 4096, largestBlock };
    juce::Random random (9);
    for (int i = 0; i < 12; ++i)
        lengths.push_back (1 + random.nextInt (largestBlock));

    int numSamples = 0;
    for (auto length : lengths)
        numSamples += length;

    ASSERT_TRUE (setLayout (*plugin, 2, 2));
    useEveryStageButTheSpectralPath (*plugin);
    plugin->prepareToPlay (rate, largestBlock);
    auto audio = makeBurstsWithSidechain (numSamples);
    processInBlocks (*plugin, audio, lengths);

    juce::String error;
    auto reference = loadInstance (error);
    ASSERT_NE (reference, nullptr) << error;
    ASSERT_TRUE (setLayout (*reference, 2, 2));
    useEveryStageButTheSpectralPath (*reference);
    reference->prepareToPlay (rate, 512);
    auto expected = makeBurstsWithSidechain (numSamples);
    processInBlocks (*reference, expected, { 512 });
    reference->releaseResources();

    ASSERT_TRUE (scanSamples (audio, 2).allFinite);
    for (int c = 0; c < 2; ++c)
    {
        float largestDifference = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (audio.getSample (c, i) - expected.getSample (c, i)));

        EXPECT_LT (largestDifference, 1.0e-4f) << "channel " << c;
        EXPECT_GT (expected.getRMSLevel (c, largestBlock, numSamples - largestBlock), 0.01f) << "channel " << c;
    }
}
