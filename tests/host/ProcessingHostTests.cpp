// Latency and audio through the hosted plug-in, in the block sizes hosts use.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;

    // Result of one pass over a channel. largestBeforeLatency is the largest magnitude among
    // samples with index below the latency. energy is the sum of squared samples.
    struct ImpulseResponse
    {
        float largestBeforeLatency = 0.0f;
        // Stays -1 when every sample is zero, because a sample only replaces the peak if it is
        // strictly larger than the peak so far, which starts at 0.
        int peakIndex = -1;
        double energy = 0.0;
    };

    // Uses a single pass over the channel. If several samples share the largest magnitude,
    // peakIndex is the first of them. A latency of 0 leaves largestBeforeLatency at 0.
    ImpulseResponse analyse (const float* samples, int numSamples, int latency)
    {
        ImpulseResponse result;
        float peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            // The squares add up in double, so that thousands of small tail samples do not lose
            // precision.
            result.energy += (double) magnitude * magnitude;

            if (i < latency)
                result.largestBeforeLatency = juce::jmax (result.largestBeforeLatency, magnitude);

            if (magnitude > peak)
            {
                peak = magnitude;
                result.peakIndex = i;
            }
        }

        return result;
    }

    class BlockSizeTest : public HostedPluginTest,
                          public ::testing::WithParamInterface<std::vector<int>>
    {
    protected:
        // Every band at ratio 1, with the tone shaper off and the output fully wet as by
        // default: the plug-in is then its crossover's all-pass sum, delayed by the latency.
        void makePureDelay()
        {
            // Sets each of bands 1 to 6 by its text "1". These are the values the makePureDelay
            // comment relies on.
            for (int band = 1; band <= 6; ++band)
                setParameterText (parameter ("band" + juce::String (band) + "_ratio"), "1");
        }
    };

    using HostedProcessing = HostedPluginTest;
}

TEST_F (HostedProcessing, LatencyDependsOnlyOnTheSampleRate)
{
    // Each pair is a sample rate and the latency the plug-in must report at that rate.
    const std::pair<double, int> cases[] { { 44100.0, 4316 }, { 48000.0, 4335 }, { 96000.0, 4575 } };

    for (const auto& [sampleRate, latency] : cases)
    {
        // Releases and prepares again, so that each rate starts from a fresh preparation rather
        // than the previous one.
        plugin->releaseResources();
        plugin->prepareToPlay (sampleRate, 512);
        // The new latency may arrive through the message thread, so the loop pumps messages until
        // it shows. The init-capture copies latency because C++17 lambdas cannot capture a
        // structured binding.
        pumpMessagesUntil ([&, expected = latency] { return plugin->getLatencySamples() == expected; });
        EXPECT_EQ (plugin->getLatencySamples(), latency) << sampleRate;
    }

    // A 5 ms lookahead must leave the 44.1 kHz latency at 4316, the same as without it.
    setParameterText (parameter ("global_lookahead_ms"), "5");
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 512);
    pumpMessagesUntil ([this] { return plugin->getLatencySamples() == 4316; });
    EXPECT_EQ (plugin->getLatencySamples(), 4316) << "with 5 ms lookahead";
}

TEST_P (BlockSizeTest, ImpulseLeavesExactlyAtTheReportedLatency)
{
    makePureDelay();
    const auto latency = prepareAndWaitForLatency (44100.0, 4096);
    ASSERT_GT (latency, 0);

    // Leaves 4096 samples after the delayed impulse for the crossover's ringing to show and to
    // count in the energy.
    const auto numSamples = latency + 4096;
    const auto makeImpulses = [&]
    {
        auto buffer = makeHostBuffer (*plugin, numSamples);
        buffer.setSample (0, 0, 1.0f);
        // Channel 1 gets half the impulse with the sign flipped. Its energy is then 0.25, and
        // dividing by scale squared (0.5 × 0.5) brings the expected value back to 1.
        buffer.setSample (1, 0, -0.5f);
        return buffer;
    };

    auto audio = makeImpulses();
    processInBlocks (*plugin, audio, GetParam());

    ASSERT_TRUE (scanSamples (audio, 2).allFinite);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto scale = channel == 0 ? 1.0 : 0.5;
        const auto response = analyse (audio.getReadPointer (channel), numSamples, latency);

        // Nothing before the latency, and the response starts on that very sample.
        EXPECT_LT (response.largestBeforeLatency, 1.0e-6f);
        EXPECT_GT (std::abs (audio.getSample (channel, latency)), 0.01f * scale);
        EXPECT_GE (response.peakIndex, latency);
        // The all-pass sum may spread the impulse, but its peak must land within 4 samples after
        // the latency.
        EXPECT_LE (response.peakIndex, latency + 4);
        // The crossover sum is all-pass: the impulse keeps its energy.
        EXPECT_NEAR (response.energy / (scale * scale), 1.0, 0.01);
    }

    // With steady parameters the block lengths must not change the output.
    auto reference = makeImpulses();
    // Preparing again clears the state left by the first run, so the reference starts from the
    // same point.
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 4096);
    processInBlocks (*plugin, reference, { 512 });

    for (int channel = 0; channel < 2; ++channel)
    {
        float largestDifference = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (audio.getSample (channel, i) - reference.getSample (channel, i)));

        EXPECT_LT (largestDifference, 1.0e-5f) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (HostedProcessing, BlockSizeTest,
                          ::testing::Values (std::vector<int> { 1 },
                                             std::vector<int> { 7 },
                                             std::vector<int> { 64 },
                                             std::vector<int> { 333 },
                                             std::vector<int> { 1024 },
                                             std::vector<int> { 4096 },
                                             std::vector<int> { 1, 4096, 7, 64, 2, 1023, 333, 1, 4095, 512, 3 }),
                          [] (const auto& info)
                          {
                              // A list with one size is named after that size, such as
                              // "Blocks333". The longer list is named "MixedBlocks".
                              return info.param.size() == 1 ? "Blocks" + std::to_string (info.param.front()) : std::string ("MixedBlocks");
                          });

TEST_F (HostedProcessing, StaysFiniteWhileCompressingAndShapingInMixedBlocks)
{
    // Defaults compress every band; band 2 runs its tone shaper and the lookahead is in use.
    setParameterText (parameter ("band2_tone_mode"), "On");
    setParameterText (parameter ("band5_detector"), "RMS");
    setParameterText (parameter ("global_lookahead_ms"), "2.5");
    const auto latency = prepareAndWaitForLatency (48000.0, 4096);
    ASSERT_GT (latency, 0);

    // Three latencies long, so that two latencies of output follow the delay.
    const auto numSamples = 3 * latency;
    auto audio = makeHostBuffer (*plugin, numSamples);
    juce::Random random (17);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, (i % 2400 < 48 ? 0.9f : 0.25f) * (2.0f * random.nextFloat() - 1.0f));

    processInBlocks (*plugin, audio, { 1, 4096, 7, 64, 2, 1023, 333, 1, 4095, 512, 3 });

    ASSERT_TRUE (scanSamples (audio, 2).allFinite);
    // The peak over both the delay and the compressed part must stay below 4.
    EXPECT_LT (audio.getMagnitude (0, numSamples), 4.0f);
    // The RMS is measured from the latency to the end, covering numSamples − latency samples. This
    // skips the output that comes before any delayed input can arrive.
    EXPECT_GT (audio.getRMSLevel (0, latency, numSamples - latency), 0.01f);
    EXPECT_GT (audio.getRMSLevel (1, latency, numSamples - latency), 0.01f);
}
