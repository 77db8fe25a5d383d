/*
 * Tests the processor lifecycle. Delay, ramp and lookahead lengths and the reported latency must
 * follow the sample rate, and the frame queue must grow with the block size. Bus layouts must be
 * limited to a matching mono or stereo main path with an optional sidechain of up to two channels.
 * releaseResources must be repeatable, must work before prepareToPlay and must leave audio passing
 * through. A second prepareToPlay must reset latency and tone curves for the new rate.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

namespace
{
    struct RateExpectation
    {
        double sampleRate;
        int bandRampLength, spectralMixLength, spectralFadeInLength, maxLookaheadSamples, latency, dryLineSize;
    };

    class LengthsAtRate : public ::testing::TestWithParam<RateExpectation> {};

    // Builds a layout with the main bus first and the sidechain as the second input bus.
    juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet in, juce::AudioChannelSet out, juce::AudioChannelSet sidechain)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        layout.inputBuses.add (sidechain);
        return layout;
    }
}

TEST_P (LengthsAtRate, FollowTheSampleRate)
{
    const auto& expected = GetParam();
    auto processor = makePreparedProcessor (expected.sampleRate, 512);
    ProcessorProbe probe (*processor);

    EXPECT_EQ (probe.bandRampLength(), expected.bandRampLength);
    EXPECT_EQ (probe.spectralMixLength(), expected.spectralMixLength);
    EXPECT_EQ (probe.spectralFadeInLength(), expected.spectralFadeInLength);
    // The spectral hold length is the same 6143 at every rate.
    EXPECT_EQ (probe.spectralHoldLength(), 6143);
    EXPECT_EQ (probe.maxLookaheadSamples(), expected.maxLookaheadSamples);
    EXPECT_EQ (processor->getLatencySamples(), expected.latency);
    // At each rate in the table the dry line is one sample longer than the reported latency, for
    // example 4317 against 4316 at 44.1 kHz.
    EXPECT_EQ (probe.dryLineSize (0), (size_t) expected.dryLineSize);
    EXPECT_EQ (probe.lookaheadLineSize (1), (size_t) expected.maxLookaheadSamples);
}

INSTANTIATE_TEST_SUITE_P (CommonRates, LengthsAtRate,
                          ::testing::Values (RateExpectation { 44100.0, 529, 2117, 2048, 222, 4316, 4317 },
                                             RateExpectation { 48000.0, 576, 2304, 2048, 241, 4335, 4336 },
                                             RateExpectation { 96000.0, 1152, 4608, 2304, 481, 4575, 4576 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.sampleRate) + "Hz"; });

TEST (Lifecycle, FrameQueueLengthFollowsTheLargestBlock)
{
    // Blocks of 1024 or fewer, including 0 and negative sizes, keep the minimum of 3. The listed
    // cases fit ceil(block / 1024) + 2 above that: 1025 and 2048 give 4, and 4096 gives 6.
    const std::pair<int, int> cases[] { { 1, 3 }, { 1024, 3 }, { 0, 3 }, { -5, 3 }, { 1025, 4 }, { 2048, 4 }, { 4096, 6 } };

    for (const auto& [block, expected] : cases)
    {
        OstravelleAudioProcessor processor;
        processor.prepareToPlay (48000.0, block);
        EXPECT_EQ (ProcessorProbe (processor).frameQueueLength(), expected) << block;
    }
}

TEST (Lifecycle, AcceptsMonoOrStereoMainWithAnySidechainUpToStereo)
{
    using Set = juce::AudioChannelSet;
    OstravelleAudioProcessor processor;

    const struct
    {
        Set in, out, sidechain;
        bool accepted;
    } cases[] {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::createLCR(), false },
        { Set::disabled(), Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out, c.sidechain)), c.accepted)
            << c.in.getDescription() << " / " << c.sidechain.getDescription();
}

TEST (Lifecycle, ReleaseIsSafeTwiceAndBeforePrepare)
{
    OstravelleAudioProcessor processor;
    // Releasing twice without preparing must leave all lengths at zero.
    processor.releaseResources();
    processor.releaseResources();

    ProcessorProbe probe (processor);
    EXPECT_EQ (probe.dryLineSize (0), 0u);
    EXPECT_EQ (probe.bandRampLength(), 0);

    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (probe.dryLineSize (0), 4317u);
    EXPECT_EQ (probe.bandRampLength(), 529);
    // A fresh prepare starts the band gain ramps at unity.
    EXPECT_EQ (probe.bandGainCurrent()[3], 1.0f);
    EXPECT_EQ (processor.getLatencySamples(), 4316);

    processor.releaseResources();
    EXPECT_EQ (probe.dryLineSize (1), 0u);
    // After release the gain targets fall to zero and every length empties again.
    EXPECT_EQ (probe.bandGainTarget()[0], 0.0f);
    EXPECT_EQ (probe.spectralMixLength(), 0);
}

TEST (Lifecycle, ProcessingAfterReleasePassesTheSignalThrough)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    processor->releaseResources();

    // The emptied delay lines pass audio undelayed; only the fixed alignment ring delays it.
    const auto input = makeSine (2, 8192, 48000.0, 1000.0, 0.02f);  // below the default threshold
    const auto output = processInBlocks (*processor, input, 256);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (std::isfinite (output.getMagnitude (c, 0, output.getNumSamples())));
        // The first 4095 output samples stay silent, which is the delay of the fixed alignment
        // ring.
        EXPECT_LT (output.getMagnitude (c, 0, 4095), 1.0e-6f);
        // An amplitude of 0.02 is about −34 dB, under the threshold, so the sine comes through at
        // its full RMS of about 0.01414.
        EXPECT_NEAR (rms (output, c, 4096 + 1024), 0.02f / std::sqrt (2.0f), 0.001f);
    }
}

TEST (Lifecycle, SecondPrepareWithAnotherRateResetsTheCurvesAndLatency)
{
    auto processor = makePreparedProcessor (44100.0, 512);
    EXPECT_EQ (processor->getLatencySamples(), 4316);

    processor->prepareToPlay (96000.0, 128);
    EXPECT_EQ (processor->getLatencySamples(), 4575);
    // The 128-sample block falls back to the minimum queue of 3.
    EXPECT_EQ (ProcessorProbe (*processor).frameQueueLength(), 3);

    // Every band's tone curve minimum returns to 0 after re-preparing.
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ (processor->getBandToneCurveMin (b), 0.0f);
}
