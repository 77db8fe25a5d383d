// The host's bypass: the main input leaves at the reported latency, and the processing keeps
// running underneath, so that leaving the bypass is seamless.
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace
{
    // At 48 kHz this gives ceil(240) + 1 + 4094 = 4335 samples; at 44.1 kHz, 221 + 1 + 4094 =
    // 4316.
    int expectedLatency (double sampleRate)
    {
        return (int) std::ceil (0.005 * sampleRate) + 1 + 4094;
    }

    struct Run
    {
        juce::AudioBuffer<float> output;
        // True where the sample's block went through processBlockBypassed.
        std::vector<bool> bypassed;   // per sample
    };

    // Runs the input (main channels, then the sidechain's) in blocks whose lengths cycle through
    // blockLengths. bypassedAt tells, from a block's index and first sample, whether the host
    // bypasses it; beforeBlock, when given, runs before each block with its first sample.
    Run runBlocks (OstravelleAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                   const std::vector<int>& blockLengths, const std::function<bool (int, int)>& bypassedAt,
                   const std::function<void (int)>& beforeBlock = {})
    {
        // The input count includes the sidechain, while only the output channels are copied out.
        const auto totalChannels = processor.getTotalNumInputChannels();
        const auto numOutputs = processor.getTotalNumOutputChannels();
        const auto numSamples = input.getNumSamples();

        Run run { juce::AudioBuffer<float> (numOutputs, numSamples), std::vector<bool> ((size_t) numSamples) };
        // Starts at one sample; it is resized to each block's length, keeping its allocation.
        juce::AudioBuffer<float> block (totalChannels, 1);
        juce::MidiBuffer midi;

        for (int start = 0, index = 0; start < numSamples; ++index)
        {
            // Block lengths cycle; the last block is cut to the samples that remain.
            const auto length = juce::jmin (blockLengths[(size_t) index % blockLengths.size()], numSamples - start);
            block.setSize (totalChannels, length, false, false, true);
            for (int c = 0; c < totalChannels; ++c)
                block.copyFrom (c, 0, input, c, start, length);

            if (beforeBlock)
                beforeBlock (start);

            // Decided once per block from its start, after beforeBlock has run, so a bypassed
            // stretch ends at a block boundary.
            const auto bypassed = bypassedAt (index, start);
            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);

            for (int c = 0; c < numOutputs; ++c)
                run.output.copyFrom (c, start, block, c, 0, length);
            std::fill_n (run.bypassed.begin() + start, length, bypassed);
            start += length;
        }

        return run;
    }

    // What a bypassed plug-in puts out at sample i: the input latency samples earlier, where
    // bad input counts as silence, as it does for the processing.
    float delayedInput (const juce::AudioBuffer<float>& input, int channel, int i, int latency)
    {
        // Before the delay has filled, the bypass outputs silence.
        if (i < latency)
            return 0.0f;

        const auto x = input.getSample (channel, i - latency);
        // NaN fails the comparison and 1e30 exceeds largestSaneSample, so both count as silence.
        return std::abs (x) <= largestSaneSample ? x : 0.0f;
    }

    // The first sample of a channel that differs from what expected gives, or -1.
    int firstMismatch (const juce::AudioBuffer<float>& output, int channel, const std::function<bool (int)>& checked,
                       const std::function<float (int)>& expected)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
            if (checked (i) && ! (output.getSample (channel, i) == expected (i)))
                return i;
        return -1;
    }

    // Noise on every channel, the sidechain louder, with a few bad samples on the main input.
    juce::AudioBuffer<float> makeHostInput (int mainChannels, int sidechainChannels, int numSamples, int seed)
    {
        // Main channels first, then the sidechain's, matching the input order runBlocks copies
        // from.
        auto input = stackChannels (makeNoise (mainChannels, numSamples, 0.5f, seed),
                                    makeNoise (sidechainChannels, numSamples, 0.9f, seed + 1));

        // Channel 0 only, every 1777 samples from sample 100: even positions get NaN and odd
        // positions 1e30. For example, 100 gets NaN, 1877 gets 1e30 and 3654 gets NaN.
        for (int i = 100; i < numSamples; i += 1777)
            input.setSample (0, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f);

        return input;
    }

    struct BypassCase
    {
        const char* name;
        double sampleRate;
        // Some block lengths exceed preparedBlock, such as 5000 against 1024.
        int preparedBlock, mainChannels, sidechainChannels;
        std::vector<int> blockLengths;
    };

    void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.name; }

    class HostBypassOutput : public ::testing::TestWithParam<BypassCase> {};
}

TEST_P (HostBypassOutput, IsTheMainInputAtTheReportedLatency)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor (c.sampleRate, c.preparedBlock, c.mainChannels, c.sidechainChannels);
    const auto latency = expectedLatency (c.sampleRate);
    // The delay checks below rely on this formula, so it is asserted first.
    ASSERT_EQ (processor->getLatencySamples(), latency);

    // Long enough that several thousand delayed input samples reach the output.
    const auto input = makeHostInput (c.mainChannels, c.sidechainChannels, 2 * latency + 3000, 5);
    const auto run = runBlocks (*processor, input, c.blockLengths, [] (int, int) { return true; });

    for (int channel = 0; channel < c.mainChannels; ++channel)
        EXPECT_EQ (firstMismatch (run.output, channel, [] (int) { return true; },
                                  [&] (int i) { return delayedInput (input, channel, i, latency); }), -1)
            << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsAndBlocks, HostBypassOutput,
                          ::testing::Values (BypassCase { "Stereo44k", 44100.0, 512, 2, 0, { 512 } },
                                             BypassCase { "MonoMonoSidechain48k", 48000.0, 256, 1, 1, { 1, 7, 64, 333, 256 } },
                                             BypassCase { "StereoStereoSidechain96k", 96000.0, 1024, 2, 2, { 4096, 1, 1023, 5000, 2 } },
                                             BypassCase { "MonoStereoSidechain192k", 192000.0, 8192, 1, 2, { 8192, 4000, 17 } },
                                             BypassCase { "StereoMonoSidechain22k", 22050.0, 64, 2, 1, { 64, 63, 129, 1 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    struct SeamCase
    {
        const char* name;
        double sampleRate;
        int preparedBlock, mainChannels, sidechainChannels;
        std::vector<int> blockLengths;
        // Applied after prepare and before the first block.
        std::function<void (OstravelleAudioProcessor&)> configure;
    };

    void PrintTo (const SeamCase& c, std::ostream* os) { *os << c.name; }

    class HostBypassSeam : public ::testing::TestWithParam<SeamCase> {};
}

TEST_P (HostBypassSeam, ResumesAsIfTheBypassHadNeverBeen)
{
    const auto& c = GetParam();
    const auto latency = expectedLatency (c.sampleRate);
    const auto input = makeHostInput (c.mainChannels, c.sidechainChannels, 6 * latency, 9);

    // Both runs see the same parameter changes at the same samples, one of them while bypassed.
    const auto makeRun = [&] (const std::function<bool (int, int)>& bypassedAt)
    {
        auto processor = makePreparedProcessor (c.sampleRate, c.preparedBlock, c.mainChannels, c.sidechainChannels);
        if (c.configure)
            c.configure (*processor);

        // Per run; std::exchange applies the changes once, at the first block starting at or past
        // 2 × latency. Both runs share the block lengths, so that block starts at the same sample
        // in each.
        bool changed = false;
        return runBlocks (*processor, input, c.blockLengths, bypassedAt, [&] (int start)
        {
            if (start >= 2 * latency && ! std::exchange (changed, true))
            {
                setBandParameter (*processor, 0, "threshold", -42.0f);
                setParameter (*processor, "global_xover_2", 650.0f);
            }
        });
    };

    const auto reference = makeRun ([] (int, int) { return false; });

    // A one-block bypass, one longer than the latency, and one shorter.
    const auto run = makeRun ([latency] (int index, int start)
    {
        // Block 7 alone; blocks starting in [latency, 3 × latency), longer than the latency; and
        // blocks starting in [4 × latency, 4 × latency + 600), shorter than it.
        return index == 7 || (start >= latency && start < 3 * latency) || (start >= 4 * latency && start < 4 * latency + 600);
    });

    // The parameter changes at 2 × latency happen while bypassed, and by 5 × latency processing
    // has resumed.
    ASSERT_TRUE (run.bypassed[(size_t) 2 * latency]);
    ASSERT_FALSE (run.bypassed[(size_t) 5 * latency]);

    for (int channel = 0; channel < c.mainChannels; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto bypassed = [&run] (int i) { return (bool) run.bypassed[(size_t) i]; };
        const auto processed = [&run] (int i) { return ! run.bypassed[(size_t) i]; };

        EXPECT_EQ (firstMismatch (run.output, channel, bypassed,
                                  [&] (int i) { return delayedInput (input, channel, i, latency); }), -1);
        // Processed samples, including those right after each bypass, must be bit-identical to the
        // never-bypassed run's.
        EXPECT_EQ (firstMismatch (run.output, channel, processed,
                                  [&] (int i) { return reference.output.getSample (channel, i); }), -1);

        // The processing is not itself a plain delay, or the comparison above would show nothing.
        EXPECT_NE (firstMismatch (reference.output, channel, processed,
                                  [&] (int i) { return delayedInput (input, channel, i, latency); }), -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, HostBypassSeam,
                          ::testing::Values (SeamCase { "DefaultsStereo48k", 48000.0, 512, 2, 0, { 512, 100, 1, 700 }, {} },
                                             SeamCase { "ToneShaperOnSidechainKeys44k", 44100.0, 256, 2, 2, { 256, 33, 1000 },
                                                        [] (OstravelleAudioProcessor& p)
                                                        {
                                                            // Band indices are 0-based; each setting takes
                                                            // effect before any audio runs.
                                                            setBandParameter (p, 2, "tone_mode", 1.0f);
                                                            setBandParameter (p, 0, "source", (float) BandSource::external);
                                                            setBandParameter (p, 4, "source", (float) BandSource::mix);
                                                            setParameter (p, "global_lookahead_ms", 3.0f);
                                                            setParameter (p, "global_output_mix", 0.7f);
                                                        } },
                                             SeamCase { "ListeningMonoSidechain96k", 96000.0, 8192, 1, 1, { 8192, 5, 3000 },
                                                        [] (OstravelleAudioProcessor& p)
                                                        {
                                                            // Listen and solo change which bands reach the
                                                            // output, so the seam is checked with those routings
                                                            // too.
                                                            setBandParameter (p, 1, "listen", 1.0f);
                                                            setBandParameter (p, 1, "source", (float) BandSource::external);
                                                            setBandParameter (p, 3, "solo", 1.0f);
                                                        } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (HostBypass, PreparedAgainForAnotherRateAndLayoutStartsFromSilence)
{
    // Bypassed audio at 48 kHz in stereo, then the host switches to mono at 96 kHz.
    auto processor = makePreparedProcessor (48000.0, 512, 2, 0);
    const auto loud = makeNoise (2, 3 * 512, 0.8f, 3);
    // Fills the bypass delay with loud audio at the old rate and layout.
    runBlocks (*processor, loud, { 512 }, [] (int, int) { return true; });
    processor->releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    // A mono main input, a disabled sidechain bus and a mono output.
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    // Sets the new rate and block size, then prepares at them.
    processor->setRateAndBufferSizeDetails (96000.0, 256);
    processor->prepareToPlay (96000.0, 256);

    const auto latency = expectedLatency (96000.0);
    const auto input = makeHostInput (1, 0, latency + 2000, 4);
    const auto run = runBlocks (*processor, input, { 256, 3 }, [] (int, int) { return true; });

    // The first latency samples must be silent, so none of the earlier loud audio leaks through.
    EXPECT_EQ (firstMismatch (run.output, 0, [] (int) { return true; },
                              [&] (int i) { return delayedInput (input, 0, i, latency); }), -1);
}

TEST (HostBypass, MetersShowWhatLeavesThePlugIn)
{
    auto processor = makePreparedProcessor (48000.0, 480, 2, 0);
    processor->editorOpened();

    // Processed, the signal is compressed hard and trimmed well below the input.
    for (int b = 0; b < numBands; ++b)
    {
        // Hard compression on every band, so the processed output differs clearly from the input.
        setBandParameter (*processor, b, "threshold", -50.0f);
        setBandParameter (*processor, b, "ratio", 20.0f);
    }
    setParameter (*processor, "global_master_trim", -12.0f);

    const auto latency = expectedLatency (48000.0);
    // A 0.5 amplitude sine peaks at -6.02 dB, three latencies long so the delayed sine reaches the
    // output.
    const auto sine = makeSine (2, 3 * latency, 48000.0, 1000.0, 0.5f);

    runBlocks (*processor, sine, { 480 }, [] (int, int) { return true; });
    // Bypassed, the output peak is the input's, -6.02 dB, despite the compression and trim
    // settings.
    EXPECT_NEAR (processor->getOutputPeakDb(), -6.02f, 0.1f);
    EXPECT_NEAR (processor->getOutputPeakDb(), processor->getInputPeakDb(), 0.1f);

    runBlocks (*processor, sine, { 480 }, [] (int, int) { return false; });
    // The same processor, now processing, puts out far less than the -6 dB input.
    EXPECT_LT (processor->getOutputPeakDb(), -18.0f);

    processor->editorClosed();
}
