#include <ProcessorHarness.h>

#include <gtest/gtest.h>

namespace
{
    constexpr int engineDelay = 4095;
    constexpr int firstHopSample = spectralHopSize - 1;

    // Amplitude of the component at frequency hz, from a Hann-weighted single-bin transform.
    float toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double hz, double fs)
    {
        double re = 0.0, im = 0.0, weights = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
            const auto phase = juce::MathConstants<double>::twoPi * hz * (start + i) / fs;
            const auto x = (double) buffer.getSample (channel, start + i);
            re += w * x * std::cos (phase);
            im -= w * x * std::sin (phase);
            weights += w;
        }
        return (float) (2.0 * std::hypot (re, im) / weights);
    }

    float amplitudeToDb (float a) { return 20.0f * std::log10 (juce::jmax (a, 1.0e-9f)); }

    SpectralFrame uniformFrame (float db)
    {
        SpectralFrame frame;
        frame.fill (db);
        return frame;
    }

    // Drives the spectral engine directly with the merged frames that the block path would
    // have placed for each block.
    class SpectralEngine : public ::testing::Test
    {
    protected:
        void prepare (double rate, int block, int channels = 2)
        {
            processor = makePreparedProcessor (rate, block, channels);
            probe = std::make_unique<ProcessorProbe> (*processor);
        }

        // Runs one block of `input` starting at `start`, with `frames` as this block's merged frames.
        void runBlock (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int start, int length,
                       const std::vector<SpectralFrame>& frames = {})
        {
            juce::AudioBuffer<float> block (input.getNumChannels(), length);
            for (int c = 0; c < input.getNumChannels(); ++c)
                block.copyFrom (c, 0, input, c, start, length);

            auto& combined = probe->combinedFrames();
            ASSERT_LE (frames.size(), combined.size());
            std::copy (frames.begin(), frames.end(), combined.begin());
            probe->combinedFrameCount() = (int) frames.size();

            probe->processSpectralEngine (block, true);

            for (int c = 0; c < input.getNumChannels(); ++c)
                output.copyFrom (c, start, block, c, 0, length);
        }

        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int block,
                                      const std::function<std::vector<SpectralFrame> (int)>& framesForBlock = {})
        {
            juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
            for (int start = 0; start < input.getNumSamples(); start += block)
                runBlock (output, input, start, juce::jmin (block, input.getNumSamples() - start),
                          framesForBlock ? framesForBlock (start) : std::vector<SpectralFrame> {});
            return output;
        }

        // The block path's call while the spectral path is off.
        void reset()
        {
            juce::AudioBuffer<float> unused (2, 16);
            probe->processSpectralEngine (unused, false);
        }

        std::unique_ptr<OstravelleAudioProcessor> processor;
        std::unique_ptr<ProcessorProbe> probe;
    };

    struct DelayCase
    {
        int channels, block;
    };

    class SpectralEngineDelay : public SpectralEngine, public ::testing::WithParamInterface<DelayCase> {};
}

// With no cut anywhere the engine is a pure delay of 4095 samples, entered after a reset by an
// undelayed pass-through until the first hop and a 32-sample glide.
TEST_P (SpectralEngineDelay, IsAnExactDelayAfterPassThroughAndGlide)
{
    const auto [channels, block] = GetParam();
    prepare (48000.0, block, channels);

    // Leave a cut and a full history behind, then reset.
    const auto warmUp = makeNoise (channels, 5000, 0.5f, 7);
    run (warmUp, block, [] (int) { return std::vector<SpectralFrame> { uniformFrame (-20.0f) }; });
    ASSERT_LT (probe->smoothedGainDb()[300], -10.0f);
    reset();
    EXPECT_TRUE (probe->spectralCleared());
    EXPECT_FALSE (probe->spectralPrimed());

    const auto input = makeNoise (channels, 3 * spectralFftSize, 0.5f, 3);
    const auto output = run (input, block);

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < firstHopSample; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "pass-through at " << i;

        // The ring holds the silence from before the reset; the output glides to it.
        auto expected = input.getSample (c, firstHopSample - 1);
        for (int k = 0; k < 32; ++k)
        {
            expected += (0.0f - expected) * (float) (k + 1) / 32.0f;
            ASSERT_NEAR (output.getSample (c, firstHopSample + k), expected, 1.0e-4f) << "glide step " << k;
        }

        for (int i = firstHopSample + 32; i < engineDelay; ++i)
            ASSERT_NEAR (output.getSample (c, i), 0.0f, 1.0e-4f) << i;

        EXPECT_LT (maxDifference (input, c, output, c, engineDelay), 1.0e-4f);
    }

    EXPECT_TRUE (probe->spectralPrimed());
}

INSTANTIATE_TEST_SUITE_P (BlocksAndLayouts, SpectralEngineDelay,
                          ::testing::Values (DelayCase { 2, 300 }, DelayCase { 1, 1024 }, DelayCase { 2, 64 }),
                          [] (const auto& info) { return std::to_string (info.param.channels) + "ch_" + std::to_string (info.param.block); });

TEST_F (SpectralEngine, GlidesAgainAfterTheCallerClearsTheFade)
{
    prepare (48000.0, 1024);
    const auto input = makeNoise (2, 4 * spectralFftSize, 0.5f, 11);
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    const auto clearedAt = 3 * spectralFftSize;
    for (int start = 0; start < clearedAt; start += 1024)
        runBlock (output, input, start, 1024);
    ASSERT_TRUE (probe->spectralPrimed());

    probe->spectralFade() = 0.0f;
    probe->spectralPrimed() = false;

    runBlock (output, input, clearedAt, 16);
    EXPECT_FALSE (probe->spectralPrimed()) << "16 of the 32 glide samples";
    runBlock (output, input, clearedAt + 16, 16);
    EXPECT_TRUE (probe->spectralPrimed());
    runBlock (output, input, clearedAt + 32, 1024);

    for (int c = 0; c < 2; ++c)
    {
        auto expected = output.getSample (c, clearedAt - 1);
        for (int k = 0; k < 32; ++k)
        {
            const auto target = input.getSample (c, clearedAt + k - engineDelay);
            expected += (target - expected) * (float) (k + 1) / 32.0f;
            ASSERT_NEAR (output.getSample (c, clearedAt + k), expected, 1.0e-4f) << "glide step " << k;
        }

        for (int i = clearedAt + 32; i < clearedAt + 1024; ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i - engineDelay), 1.0e-4f) << i;
    }
}

// Frames cut every bin, also those above the highest bin the engine may alter.
TEST_F (SpectralEngine, BinsAboveMaxSpectralBinPassUnchanged)
{
    for (const auto& [rate, maxBin] : { std::pair { 48000.0, 1707 }, std::pair { 96000.0, 854 } })
    {
        prepare (rate, 1024);
        ASSERT_EQ (computeMaxSpectralBin (rate), maxBin);
        const auto binHz = rate / spectralFftSize;

        const auto high = makeSine (2, 6 * spectralFftSize, rate, (maxBin + 3) * binHz, 0.5f);
        auto input = makeSine (2, 6 * spectralFftSize, rate, (maxBin - 40) * binHz, 0.5f);
        for (int c = 0; c < 2; ++c)
            input.addFrom (c, 0, high, c, 0, input.getNumSamples());

        const auto output = run (input, 1024, [] (int) { return std::vector<SpectralFrame> { uniformFrame (-72.0f) }; });

        for (int k = maxBin + 1; k < spectralNumBins; ++k)
            ASSERT_EQ (probe->smoothedGainDb()[(size_t) k], 0.0f) << rate << " Hz, bin " << k;
        EXPECT_LT (probe->smoothedGainDb()[(size_t) maxBin], -71.0f) << rate;

        // Once every frame under the window carries the cut, only the high sine is left.
        EXPECT_LT (maxDifference (high, 0, output, 0, engineDelay, 3 * spectralFftSize - engineDelay), 2.0e-3f) << rate;
        EXPECT_LT (maxDifference (high, 1, output, 1, engineDelay, 3 * spectralFftSize - engineDelay), 2.0e-3f) << rate;
    }
}

// Each hop takes the next frame of its block; a frame that no hop took is kept for the next hop,
// the newest winning; a hop without any frame holds the gains.
TEST_F (SpectralEngine, HopsTakeFramesInOrderAndKeepTheNewestLeftOver)
{
    prepare (48000.0, 1024);
    const auto attack = std::exp (-1024.0f / 48000.0f / 0.005f);
    const auto release = std::exp (-1024.0f / 48000.0f / 0.018f);
    ASSERT_NEAR (attack, 0.01403f, 1.0e-5f);
    ASSERT_NEAR (release, 0.3057f, 1.0e-4f);

    const auto input = makeNoise (2, 8 * spectralFftSize, 0.1f);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const auto& gain = probe->smoothedGainDb();
    constexpr size_t bin = 200;
    int position = 0;

    auto block = [&] (int length, std::vector<SpectralFrame> frames)
    {
        runBlock (output, input, position, length, frames);
        position += length;
        return gain[bin];
    };

    // One hop per 1024-sample block.
    auto expected = (1.0f - attack) * -12.0f;
    EXPECT_FLOAT_EQ (block (1024, { uniformFrame (-12.0f) }), expected);
    EXPECT_FLOAT_EQ (block (1024, {}), expected) << "no frame: held";

    expected = release * expected;
    EXPECT_FLOAT_EQ (block (1024, { uniformFrame (0.0f), uniformFrame (-30.0f) }), expected) << "first frame, releasing";

    // The left-over -30 dB frame belongs to the next hop, even in a later block.
    EXPECT_FLOAT_EQ (block (512, {}), expected);
    expected = (1.0f - attack) * -30.0f + attack * expected;
    EXPECT_FLOAT_EQ (block (512, {}), expected) << "carried frame applied";
    EXPECT_FLOAT_EQ (block (1024, {}), expected) << "a carried frame applies once";

    // Blocks without a hop: the newest frame wins.
    EXPECT_FLOAT_EQ (block (300, { uniformFrame (-10.0f) }), expected);
    EXPECT_FLOAT_EQ (block (300, { uniformFrame (-50.0f) }), expected);
    expected = (1.0f - attack) * -50.0f + attack * expected;
    EXPECT_FLOAT_EQ (block (424, {}), expected);

    // A frame taken in its own block leaves nothing behind, whatever was carried.
    EXPECT_FLOAT_EQ (block (512, { uniformFrame (-5.0f) }), expected);
    expected = release * expected + (1.0f - release) * -6.0f;
    EXPECT_FLOAT_EQ (block (512, { uniformFrame (-6.0f) }), expected);
    EXPECT_FLOAT_EQ (block (1024, {}), expected);

    // A reset drops a carried frame.
    block (512, { uniformFrame (-40.0f) });
    reset();
    EXPECT_FLOAT_EQ (block (1024, {}), 0.0f);
}

//==============================================================================
// The whole processor: one band in tone mode cuts a loud steady sine inside its range; a quiet
// sine in another band passes. Bands hop every 1024 samples from the block they enter tone
// mode, the engine from the block it starts; the cut must reach the output whatever their phase.
namespace
{
    constexpr double rate = 48000.0;
    constexpr double resonanceHz = 68 * rate / spectralFftSize;        // inside band 3 (400..1200 Hz)
    constexpr double otherResonanceHz = 200 * rate / spectralFftSize;  // inside band 4 (1200..3500 Hz)
    constexpr double quietHz = 5000.0;                                  // inside band 5, below its threshold
    constexpr int toggleAt = 13 * 512;                                  // off the band's hop phase for 256 and 512

    enum class Scenario
    {
        steady,                 // tone mode from the start
        listenToggled,          // band 3 listened to and released: the engine restarts out of phase
        secondBandJoins         // band 4 enters tone mode while the engine runs
    };

    struct CutCase
    {
        int block;
        Scenario scenario;
        const char* name;
    };

    void PrintTo (const CutCase& c, std::ostream* os) { *os << c.name; }

    class ToneCutReachesOutput : public ::testing::TestWithParam<CutCase> {};
}

TEST_P (ToneCutReachesOutput, WhateverTheBlockPhase)
{
    const auto [block, scenario, name] = GetParam();
    auto processor = makePreparedProcessor (rate, block);

    // Full sharpness cuts a pure sine's own bins without spreading; band 4 never compresses.
    for (int b : { 2, 3 })
    {
        setBandParameter (*processor, b, "tone_sharpness", 1.0f);
        setBandParameter (*processor, b, "tone_depth", 1.0f);
    }
    setBandParameter (*processor, 3, "threshold", 0.0f);
    setBandParameter (*processor, 2, "tone_mode", 1.0f);

    const auto length = toggleAt + 16 * 1024;
    auto input = makeSine (2, length, rate, resonanceHz, 0.25f);
    for (const auto& [hz, amplitude] : { std::pair { otherResonanceHz, 0.25f }, std::pair { quietHz, 0.02f } })
    {
        const auto sine = makeSine (2, length, rate, hz, amplitude);
        for (int c = 0; c < 2; ++c)
            input.addFrom (c, 0, sine, c, 0, length);
    }

    const auto output = processInBlocks (*processor, input, block, [&] (int start)
    {
        if (scenario == Scenario::listenToggled && start == 2 * 512)
            setBandParameter (*processor, 2, "listen", 1.0f);
        if (scenario == Scenario::listenToggled && start == toggleAt)
            setBandParameter (*processor, 2, "listen", 0.0f);
        if (scenario == Scenario::secondBandJoins && start == toggleAt)
            setBandParameter (*processor, 3, "tone_mode", 1.0f);
    });

    const auto measureLength = 4096;
    const auto measureStart = length - measureLength;

    for (int c = 0; c < 2; ++c)
    {
        const auto level = [&] (double hz) { return amplitudeToDb (toneAmplitude (output, c, measureStart, measureLength, hz, rate)); };

        EXPECT_LT (level (resonanceHz), amplitudeToDb (0.25f) - 15.0f) << name << ": band 3's resonance is cut";
        EXPECT_NEAR (level (quietHz), amplitudeToDb (0.02f), 1.0f) << name << ": nothing is cut far from a resonance";

        if (scenario == Scenario::secondBandJoins)
            EXPECT_LT (level (otherResonanceHz), amplitudeToDb (0.25f) - 15.0f) << name << ": band 4's resonance is cut";
        else
            EXPECT_NEAR (level (otherResonanceHz), amplitudeToDb (0.25f), 1.0f) << name << ": band 4 is not in tone mode";
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, ToneCutReachesOutput,
                          ::testing::Values (CutCase { 512, Scenario::steady, "steady_512" },
                                             CutCase { 512, Scenario::listenToggled, "listen_512" },
                                             CutCase { 256, Scenario::listenToggled, "listen_256" },
                                             CutCase { 512, Scenario::secondBandJoins, "second_band_512" },
                                             CutCase { 256, Scenario::secondBandJoins, "second_band_256" }),
                          [] (const auto& info) { return std::string (info.param.name); });
