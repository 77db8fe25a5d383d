/*
 * Tests one band's dynamics, first through the free gain-computer functions and BandProcessor's
 * own state, then through a prepared OstravelleAudioProcessor whose band 1 is driven on its own.
 * ProcessorProbe exposes the band's crossover buffers. A test fills bandSplit (0), and bandSplit
 * (1) when band 2 is the key, then calls processBand. It reads bandOut, bandDelayed, bandKey and
 * the band's detectorState and gainDb, along with the processor's meter getters. The gain-change
 * meter is checked only after a call whose last argument is true, since it is published only while
 * an editor is open.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

// The tag exists only to select the ProcessorAccess specialisation below.
struct BandDynamicsTag;

template <>
struct ProcessorAccess<BandDynamicsTag>
{
    // Held by reference, so the struct must not outlive the processor it forwards to.
    OstravelleAudioProcessor& p;

    // Forwarding this lets a test shrink the working buffers to an empty block, as the floor test
    // does with (2, 0).
    void ensureBufferSizes (int numChannels, int numSamples) { p.ensureBufferSizes (numChannels, numSamples); }
};

namespace
{
    // BandSource numbers bands from firstBand, so adding 1 selects the second band's crossover
    // output as the key.
    constexpr int keyedByBand2 = BandSource::firstBand + 1;

    float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
    // gainToDb (0) gives minus infinity, which is why the key-level checks below substitute the
    // -96 dB floor for a silent key.
    float gainToDb (float gain) { return 20.0f * std::log10 (gain); }

    // Defaults: threshold -24 dB, ratio 2.5, knee 6 dB. A 0.5 DC band (-6.02 dB) sits 17.98 dB
    // above the threshold and is cut by 0.6 of that.
    constexpr float defaultCurveCutOfHalfScale = -10.787640f;
    // The auto make-up at the default threshold and ratio, reused wherever band 1 runs at its
    // defaults with make-up on.
    constexpr float defaultAutoMakeupDb = 3.4152599f;
}

//==============================================================================
TEST (GainComputer, StaticCurveForEveryMode)
{
    struct Case
    {
        const char* mode;
        float level, threshold, ratio, knee;
        bool inverse;
        float expected;
    };

    // Only the side of the threshold the curve acts on bends. The curve reaches the straight line
    // half a knee past the threshold, so -21 dB against -24 with a 6 dB knee already gets the full
    // 1.8 dB, while the lower knee edge gets nothing. Halfway, at -22.5, it gives 27/32 of the
    // line's 0.9 dB, the same fraction as every other halfway case.
    const Case cases[] {
        { "compression below the knee", -30.0f, -24.0f, 2.5f, 6.0f, false, 0.0f },
        { "compression at the lower knee edge", -27.0f, -24.0f, 2.5f, 6.0f, false, 0.0f },
        { "compression at the threshold", -24.0f, -24.0f, 2.5f, 6.0f, false, 0.0f },
        { "compression inside the knee", -22.5f, -24.0f, 2.5f, 6.0f, false, -0.759375f },
        { "compression at the upper knee edge", -21.0f, -24.0f, 2.5f, 6.0f, false, -1.8f },
        { "compression above the knee", -10.0f, -24.0f, 2.5f, 6.0f, false, -8.4f },
        { "compression with a hard knee", -23.0f, -24.0f, 2.0f, 0.0f, false, -0.5f },
        { "upward expansion above the threshold", -10.0f, -20.0f, -2.0f, 0.0f, false, 5.0f },
        { "upward expansion below the threshold", -30.0f, -20.0f, -2.0f, 0.0f, false, 0.0f },
        { "upward expansion inside the knee", -17.5f, -20.0f, -2.0f, 10.0f, false, 1.0546875f },
        { "upward expansion at the upper knee edge", -15.0f, -20.0f, -2.0f, 10.0f, false, 2.5f },
        { "inverse downward expansion below the threshold", -50.0f, -40.0f, 2.0f, 0.0f, true, -5.0f },
        { "inverse downward expansion above the threshold", -30.0f, -40.0f, 2.0f, 0.0f, true, 0.0f },
        { "inverse downward expansion at ratio 4", -50.0f, -40.0f, 4.0f, 0.0f, true, -7.5f },
        { "inverse downward expansion at the lower knee edge", -45.0f, -40.0f, 2.0f, 10.0f, true, -2.5f },
        { "inverse downward expansion inside the knee", -42.5f, -40.0f, 2.0f, 10.0f, true, -1.0546875f },
        { "inverse downward expansion at the threshold", -40.0f, -40.0f, 2.0f, 10.0f, true, 0.0f },
        { "inverse downward expansion at the upper knee edge", -35.0f, -40.0f, 2.0f, 10.0f, true, 0.0f },
        { "inverse upward compression below the threshold", -40.0f, -30.0f, -4.0f, 0.0f, true, 7.5f },
        { "inverse upward compression above the threshold", -20.0f, -30.0f, -4.0f, 0.0f, true, 0.0f },
        { "inverse upward compression inside the knee", -32.0f, -30.0f, -4.0f, 8.0f, true, 1.265625f },
        { "ratio 1", -10.0f, -40.0f, 1.0f, 0.0f, false, 0.0f },
        { "ratio 0.5", -10.0f, -40.0f, 0.5f, 6.0f, false, 0.0f },
        { "ratio -0.75", -10.0f, -40.0f, -0.75f, 0.0f, false, 0.0f },
        { "inverse ratio 0.75", -60.0f, -40.0f, 0.75f, 0.0f, true, 0.0f },
        { "ratio 0", -10.0f, -40.0f, 0.0f, 6.0f, true, 0.0f },
        { "ratio -1", -10.0f, -40.0f, -1.0f, 0.0f, false, 0.0f },
        { "inverse ratio -1", -60.0f, -40.0f, -1.0f, 0.0f, true, 0.0f },
        { "inverse ratio 1", -60.0f, -40.0f, 1.0f, 6.0f, true, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (computeGainChangeDb (c.level, c.threshold, c.ratio, c.knee, c.inverse), c.expected, 1.0e-5f) << c.mode;
}

// Sweeps -60 to 0 dB in 0.01 dB steps around a -30 dB threshold with a 12 dB knee. Each step may
// change the result by at most twice the step, so a jump at a knee edge fails. Each step must also
// move the way direction says, allowing 1e-5 for rounding.
TEST (GainComputer, CurveIsContinuousAndMonotoneThroughTheKnee)
{
    struct Mode
    {
        const char* name;
        float ratio;
        bool inverse;
        int direction;   // sign of the curve's slope against the level
    };

    const Mode modes[] { { "downward compression", 4.0f, false, -1 }, { "upward expansion", -4.0f, false, 1 },
                         { "inverse downward expansion", 4.0f, true, 1 }, { "inverse upward compression", -4.0f, true, -1 } };

    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        constexpr float step = 0.01f;
        auto previous = computeGainChangeDb (-60.0f, -30.0f, mode.ratio, 12.0f, mode.inverse);

        for (int i = 1; i <= 6000; ++i)
        {
            const auto level = -60.0f + step * (float) i;
            const auto value = computeGainChangeDb (level, -30.0f, mode.ratio, 12.0f, mode.inverse);
            ASSERT_LE (std::abs (value - previous), 2.0f * step) << level;
            ASSERT_GE ((value - previous) * (float) mode.direction, -1.0e-5f) << level;
            previous = value;
        }
    }
}

// These cases give no make-up for a ratio of 1 or less, a negative ratio or a 0 dB threshold, and
// cap the result at 5.5 dB. The -10 dB case follows the default's rule: 0.9 x sqrt (0.5 x 10) =
// 2.012 dB.
TEST (GainComputer, AutoMakeupForDownwardCompressionOnly)
{
    const std::array<float, 3> cases[] {
        { -24.0f, 2.5f, defaultAutoMakeupDb },   // 0.9 x sqrt (0.6 x 24)
        { -10.0f, 2.0f, 2.0124612f },
        { -60.0f, 20.0f, 5.5f },                 // 6.57 dB held at 5.5
        { -24.0f, 1.0f, 0.0f },
        { -24.0f, 0.5f, 0.0f },
        { -24.0f, -4.0f, 0.0f },
        { 0.0f, 4.0f, 0.0f },
    };

    for (const auto& [threshold, ratio, expected] : cases)
        EXPECT_NEAR (computeAutoMakeupDb (threshold, ratio), expected, 1.0e-5f) << threshold << " dB, ratio " << ratio;
}

// The level is the RMS over all samples of all channels, floored at -96 dB. No channels, no
// samples, silence and a 1e-6 DC (-120 dB) all read the floor. 0.5 and -0.5 give a mean square of
// 0.25 (-6.02 dB), and zeroing one channel halves it to 0.125 (-9.03 dB).
TEST (GainComputer, LevelOfABufferIsItsRmsFlooredAtMinus96)
{
    EXPECT_EQ (computeLevelDb (juce::AudioBuffer<float>()), -96.0f);
    EXPECT_EQ (computeLevelDb (juce::AudioBuffer<float> (2, 0)), -96.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    EXPECT_EQ (computeLevelDb (buffer), -96.0f);

    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0e-6f, 64);
    EXPECT_EQ (computeLevelDb (buffer), -96.0f);

    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -0.5f, 64);
    EXPECT_NEAR (computeLevelDb (buffer), -6.0206f, 1.0e-4f);

    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.0f, 64);
    EXPECT_NEAR (computeLevelDb (buffer), -9.0309f, 1.0e-4f) << "the mean runs over both channels";
}

TEST (BandState, ResetClearsTheRunningStateAndPrepareSizesTheLines)
{
    BandProcessor band;
    // Before prepare the lines are empty, the state the last test in this file runs a band in.
    EXPECT_TRUE (band.lookaheadLine[0].empty()) << "unprepared";

    band.prepare (241);
    band.detectorState = { 0.3f, 0.2f };
    band.gainDb = { -12.0f, 3.0f };
    band.cachedKeyHpHz = 100.0f;
    band.cachedKeyLpHz = 8000.0f;
    band.lookaheadIndex = 17;
    band.lookaheadLine[1][5] = 0.7f;
    band.toneCleared = false;

    // Reset zeroes the detector, gain, write index and line contents, sets both key-filter caches
    // to -1 and marks the tone shaper cleared, but keeps the lines at their prepared size.
    band.reset();
    EXPECT_EQ (band.detectorState, (std::array<float, 2> {}));
    EXPECT_EQ (band.gainDb, (std::array<float, 2> {}));
    EXPECT_EQ (band.cachedKeyHpHz, -1.0f);
    EXPECT_EQ (band.cachedKeyLpHz, -1.0f);
    EXPECT_EQ (band.lookaheadIndex, 0);
    EXPECT_TRUE (band.toneCleared);
    ASSERT_EQ (band.lookaheadLine[1].size(), 241u);
    EXPECT_EQ (band.lookaheadLine[1][5], 0.0f);

    // A zero-sample lookahead still gives each line one sample.
    band.prepare (0);
    EXPECT_EQ (band.lookaheadLine[0].size(), 1u);
    EXPECT_EQ (band.lookaheadLine[1].size(), 1u);
}

//==============================================================================
// Band 1 driven directly: its crossover output (and band 2's, the key of a band keyed by
// "Band 2") is filled by the test, one block after another.
class BandDynamics : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    // Declared before probe and state because both are built from it; state refers to band 1
    // inside this processor and is valid only while it lives.
    std::unique_ptr<OstravelleAudioProcessor> processor = makePreparedProcessor (rate, blockSize, 2, 2);
    ProcessorProbe probe { *processor };
    BandProcessor& state = probe.band (0);

    void set (const char* suffix, float value) { setBandParameter (*processor, 0, suffix, value); }
    void setAutoMakeup (bool on) { setParameter (*processor, "global_auto_makeup", on ? 1.0f : 0.0f); }

    void setCurve (float threshold, float ratio, float knee)
    {
        set ("threshold", threshold);
        set ("ratio", ratio);
        set ("knee", knee);
    }

    // Fills a band's crossover output with a constant per channel, a DC level for the detector to
    // settle on; runBlocks then reprocesses whatever the buffer holds.
    void hold (int band, float left, float right)
    {
        auto& split = probe.bandSplit (band);
        juce::FloatVectorOperations::fill (split.getWritePointer (0), left, split.getNumSamples());
        juce::FloatVectorOperations::fill (split.getWritePointer (1), right, split.getNumSamples());
    }

    // One processBand per started block: 24000 samples is 94 calls, 24064 samples or about half a
    // second at 48 kHz.
    void runBlocks (int numSamples, bool editorOpen = false)
    {
        for (int done = 0; done < numSamples; done += blockSize)
            probe.processBand (0, true, editorOpen);
    }

    // Runs a signal through band 1 (and a key through band 2) block by block; returns band 1's
    // output.
    juce::AudioBuffer<float> runSignal (const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>* key = nullptr)
    {
        juce::AudioBuffer<float> output (2, audio.getNumSamples());

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            for (int c = 0; c < 2; ++c)
            {
                probe.bandSplit (0).copyFrom (c, 0, audio, c, start, blockSize);
                if (key != nullptr)
                    probe.bandSplit (1).copyFrom (c, 0, *key, c, start, blockSize);
            }

            probe.processBand (0, true, false);

            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, start, probe.bandOut (0), c, 0, blockSize);
        }
        return output;
    }

    // The last sample of band 1's latest output block, by then the settled value for a held input.
    float output (int channel) { return probe.bandOut (0).getSample (channel, blockSize - 1); }
};

TEST (BandSteadyState, GainChangeForEveryMode)
{
    struct Case
    {
        const char* name;
        int source;
        float audio, key, threshold, ratio, knee;
        bool inverse;
        float expectedDb;
    };

    const auto db = dbToGain;
    // A band on its own key (source 0) ignores the inverse switch. The silent key reads -96 dB, 66
    // dB under -30, and 0.2 of that gives +13.2 dB. The last two cases ask for 0.95 x 80 = 76 dB
    // and are held at -60 and +24.
    const Case cases[] {
        { "compression at the default curve", 0, 0.5f, 0.0f, -24.0f, 2.5f, 6.0f, false, defaultCurveCutOfHalfScale },
        { "compression inside the knee", 0, db (-22.5f), 0.0f, -24.0f, 2.5f, 6.0f, false, -0.759375f },
        { "compression below the knee", 0, db (-40.0f), 0.0f, -24.0f, 2.5f, 6.0f, false, 0.0f },
        { "inverse switch ignored on an own key", 0, 0.5f, 0.0f, -24.0f, 2.5f, 6.0f, true, defaultCurveCutOfHalfScale },
        { "upward expansion", 0, db (-10.0f), 0.0f, -20.0f, -2.0f, 0.0f, false, 5.0f },
        { "inverse downward expansion", keyedByBand2, 0.5f, db (-50.0f), -40.0f, 2.0f, 0.0f, true, -5.0f },
        { "inverse downward expansion just below the threshold", keyedByBand2, 0.5f, db (-41.0f), -40.0f, 2.0f, 0.0f, true, -0.5f },
        { "inverse downward expansion above the threshold", keyedByBand2, 0.5f, db (-30.0f), -40.0f, 2.0f, 0.0f, true, 0.0f },
        { "inverse upward compression", keyedByBand2, 0.5f, db (-40.0f), -30.0f, -4.0f, 0.0f, true, 7.5f },
        { "silent key reads -96 dB", keyedByBand2, 0.1f, 0.0f, -30.0f, -1.25f, 0.0f, true, 13.2f },
        { "ratio 1", 0, 1.0f, 0.0f, -60.0f, 1.0f, 0.0f, false, 0.0f },
        { "ratio 0.5", 0, 1.0f, 0.0f, -60.0f, 0.5f, 6.0f, false, 0.0f },
        { "ratio -1", 0, 1.0f, 0.0f, -60.0f, -1.0f, 0.0f, false, 0.0f },
        { "cut of -76 dB held at -60", keyedByBand2, 0.5f, 10.0f, -60.0f, 20.0f, 0.0f, false, -60.0f },
        { "boost of +76 dB held at +24", keyedByBand2, 0.01f, 10.0f, -60.0f, -20.0f, 0.0f, false, 24.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (48000.0, 256, 2, 2);
        ProcessorProbe probe (*processor);
        setBandParameter (*processor, 0, "source", (float) c.source);
        setBandParameter (*processor, 0, "inverse_sc", c.inverse ? 1.0f : 0.0f);
        setBandParameter (*processor, 0, "threshold", c.threshold);
        setBandParameter (*processor, 0, "ratio", c.ratio);
        setBandParameter (*processor, 0, "knee", c.knee);
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill (probe.bandSplit (0).getWritePointer (ch), c.audio, 256);
            juce::FloatVectorOperations::fill (probe.bandSplit (1).getWritePointer (ch), c.key, 256);
        }

        // 120 closed-editor blocks, 0.64 s, let the detector and gain settle before the one call
        // that publishes the meters.
        for (int block = 0; block < 120; ++block)
            probe.processBand (0, false, false);
        EXPECT_EQ (processor->getBandGainChangeDb (0), 0.0f) << "published only while an editor is open";

        probe.processBand (0, true, true);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (probe.band (0).gainDb[(size_t) ch], c.expectedDb, 0.01f);
            // The output over the constant input must carry the same change as the band state.
            EXPECT_NEAR (gainToDb (probe.bandOut (0).getSample (ch, 255) / c.audio), c.expectedDb, 0.01f);
        }

        EXPECT_NEAR (processor->getBandGainChangeDb (0), c.expectedDb, 0.01f);
        // The output meter is the input level plus the change. The key meter reads band 1's own
        // audio for source 0 and band 2's otherwise, with silence at the floor.
        EXPECT_NEAR (processor->getBandOutputLevelDb (0), gainToDb (c.audio) + c.expectedDb, 0.01f);
        const auto keyLevel = c.source == 0 ? c.audio : c.key;
        EXPECT_NEAR (processor->getBandKeyLevelDb (0), keyLevel > 0.0f ? gainToDb (keyLevel) : -96.0f, 0.01f);
    }
}

TEST_F (BandDynamics, PeakFollowsTheMeanMagnitudeAndRmsTheRootMeanSquare)
{
    // Equal attack and release make the detector a plain average of |x| or x^2. A 0.5 sine reads
    // -9.94 dB as Peak (2/pi) and -9.03 dB as RMS (1/sqrt 2); 0.75 of the excess over -30 dB is cut.
    const auto sine = makeSine (2, 24064, rate, 1000.0, 0.5f);
    set ("attack", 50.0f);
    set ("release", 50.0f);
    setCurve (-30.0f, 4.0f, 0.0f);

    runSignal (sine);
    EXPECT_NEAR (state.gainDb[0], -15.04275f, 0.05f);

    // Value 1 selects RMS. Both channels carry the same sine, so they must land on the same gain.
    set ("detector", 1.0f);
    runSignal (sine);
    EXPECT_NEAR (state.gainDb[0], -15.72683f, 0.05f);
    EXPECT_NEAR (state.gainDb[1], state.gainDb[0], 1.0e-6f);
}

// The cases show the detector using attack and release as given. The gain smoother uses 0.12 x
// attack held within 0.05 to 2.5 ms, a fast release of 0.12 x release within 3 to 45 ms, and a
// slow one of 0.35 x release within 3 to 120 ms. A 200 ms attack would give 24 ms but is held at
// 2.5.
TEST (BandTimeConstants, FollowAttackAndRelease)
{
    struct Case
    {
        float attack, release;
        float detectorAttack, detectorRelease, gainAttack, gainReleaseFast, gainReleaseSlow;   // ms
    };

    const Case cases[] {
        { 12.0f, 120.0f, 12.0f, 120.0f, 1.44f, 14.4f, 42.0f },
        { 1.0f, 50.0f, 1.0f, 50.0f, 0.12f, 6.0f, 17.5f },
        { 200.0f, 1000.0f, 200.0f, 1000.0f, 2.5f, 45.0f, 120.0f },
        { 0.1f, 5.0f, 0.1f, 5.0f, 0.05f, 3.0f, 3.0f },
    };

    constexpr double rate = 48000.0;
    // A one-pole coefficient for a time constant in ms: 12 ms is 576 samples, and exp (-1/576) =
    // 0.99827.
    const auto coefficient = [] (float tauMs) { return std::exp (-1.0 / (tauMs * 0.001 * rate)); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attack) + " ms / " + juce::String (c.release) + " ms");
        auto processor = makePreparedProcessor (rate, 256, 2, 2);
        ProcessorProbe probe (*processor);
        auto& state = probe.band (0);
        setBandParameter (*processor, 0, "attack", c.attack);
        setBandParameter (*processor, 0, "release", c.release);
        setBandParameter (*processor, 0, "threshold", -20.0f);
        setBandParameter (*processor, 0, "ratio", 2.0f);
        setBandParameter (*processor, 0, "knee", 0.0f);

        // One-sample blocks from a chosen state: the step taken is the smoothing coefficient.
        auto& split = probe.bandSplit (0);
        // Shrinks the split to one sample without reallocating, so each call below advances the
        // smoothers by a single sample.
        split.setSize (2, 1, false, false, true);
        const auto step = [&] (float input, float detector, float gain)
        {
            // Both channels are forced to the same detector and gain state before each sample, so
            // no step carries over into the next.
            state.detectorState = { detector, detector };
            state.gainDb = { gain, gain };
            split.setSample (0, 0, input);
            split.setSample (1, 0, input);
            probe.processBand (0, false, false);
        };

        const auto expectCoefficient = [&] (double measured, double expected, const char* what)
        {
            // Every coefficient lies just below 1, so the step sizes 1 - c are compared instead
            // and must agree within 1%.
            EXPECT_NEAR ((1.0 - measured) / (1.0 - expected), 1.0, 0.01) << what;
        };

        step (1.0f, 0.0f, 0.0f);
        // From 0 with a full-scale input the detector moves by 1 - c, so 1 - state recovers c.
        expectCoefficient (1.0 - state.detectorState[0], coefficient (c.detectorAttack), "detector attack");

        step (0.0f, 1.0f, 0.0f);
        expectCoefficient (state.detectorState[0], coefficient (c.detectorRelease), "detector release");

        // A 0 dB key against -20 dB at ratio 2 asks for -10 dB.
        step (1.0f, 1.0f, 0.0f);
        // From 0 dB toward -10 dB the gain after one sample is -10 (1 - c), so 1 + gain/10
        // recovers c.
        expectCoefficient (1.0 + state.gainDb[0] / 10.0, coefficient (c.gainAttack), "gain attack");

        // The release slows with the depth of the gain change: sqrt (depth / 18 dB) of the way
        // from the fast to the slow coefficient.
        step (0.0f, 0.0f, -18.0f);
        // A silent key sets a 0 dB target, so from -18 dB the gain keeps the fraction c of its
        // depth.
        expectCoefficient (state.gainDb[0] / -18.0, coefficient (c.gainReleaseSlow), "slow release at 18 dB");

        const auto fast = coefficient (c.gainReleaseFast), slow = coefficient (c.gainReleaseSlow);
        step (0.0f, 0.0f, -4.5f);
        expectCoefficient (state.gainDb[0] / -4.5, fast + 0.5 * (slow - fast), "release at 4.5 dB");
        step (0.0f, 0.0f, 0.0018f);
        // Depth counts by size: a +0.0018 dB change gives sqrt (0.0018/18) = 0.01 and releases
        // almost at the fast rate.
        expectCoefficient (state.gainDb[0] / 0.0018, fast + 0.01 * (slow - fast), "fast release near 0 dB");

        // Upward: the same key asks for +10 dB at ratio -2, and a rising boost is an attack.
        setBandParameter (*processor, 0, "ratio", -2.0f);
        step (1.0f, 1.0f, 0.0f);
        // Here the gain rises to +10 (1 - c), so 1 - gain/10 recovers c.
        expectCoefficient (1.0 - state.gainDb[0] / 10.0, coefficient (c.gainAttack), "upward gain attack");
    }
}

TEST_F (BandDynamics, StereoLinkPullsTheQuieterChannelTowardTheLouder)
{
    // Left 0 dB, right -40 dB, threshold -20 dB, ratio 2.
    const std::array<float, 3> cases[] { { 0.0f, -10.0f, 0.0f }, { 0.5f, -10.0f, -7.032914f }, { 1.0f, -10.0f, -10.0f } };

    setCurve (-20.0f, 2.0f, 0.0f);
    hold (0, 1.0f, 0.01f);

    for (const auto& [link, leftDb, rightDb] : cases)
    {
        SCOPED_TRACE (link);
        set ("stereo_link", link);
        runBlocks (24000);
        EXPECT_NEAR (state.gainDb[0], leftDb, 0.01f);
        EXPECT_NEAR (state.gainDb[1], rightDb, 0.01f);
        EXPECT_NEAR (gainToDb (output (0)), leftDb, 0.01f);
        // The right output is divided by its 0.01 input to give the change alone.
        EXPECT_NEAR (gainToDb (output (1) / 0.01f), rightDb, 0.01f);
    }
}

TEST_F (BandDynamics, MidSideBiasChoosesTheControllingChannel)
{
    // Left 0.6, right 0.2: mid -4.95 dB, side -10.97 dB against -30 dB at ratio 2.
    struct Case
    {
        float link, bias, midDb, sideDb, left, right;
    };

    // At link 1 the bias picks the controlling level: 0 uses the mid, 1 the side, and 0.5 their
    // linear mean. For 0.5, (0.566 + 0.283)/2 = 0.424 is -7.45 dB, 22.55 dB over -30, giving
    // -11.28 dB. At link 0 mid and side keep their own changes.
    const Case cases[] {
        { 1.0f, 0.0f, -12.52575f, -12.52575f, 0.1418612f, 0.0472871f },
        { 1.0f, 1.0f, -9.515450f, -9.515450f, 0.2006221f, 0.0668740f },
        { 1.0f, 0.5f, -11.27636f, -11.27636f, 0.1638072f, 0.0546024f },
        { 0.0f, 0.5f, -12.52575f, -9.515450f, 0.1614482f, 0.0277001f },
    };

    set ("image", 1.0f);
    setCurve (-30.0f, 2.0f, 0.0f);
    hold (0, 0.6f, 0.2f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("link ") + juce::String (c.link) + ", bias " + juce::String (c.bias));
        set ("stereo_link", c.link);
        set ("ms_bias", c.bias);
        runBlocks (24000);

        EXPECT_NEAR (state.gainDb[0], c.midDb, 0.01f);
        EXPECT_NEAR (state.gainDb[1], c.sideDb, 0.01f);
        // The outputs come back as left and right: -12.53 dB takes mid 0.566 and side 0.283 to
        // 0.134 and 0.067, and (0.134 + 0.067)/sqrt 2 = 0.142 on the left.
        EXPECT_NEAR (output (0), c.left, 2.0e-4f);
        EXPECT_NEAR (output (1), c.right, 2.0e-4f);
        // The delayed copy stays the untouched left/right input.
        EXPECT_NEAR (probe.bandDelayed (0).getSample (0, blockSize - 1), 0.6f, 1.0e-6f);
        EXPECT_NEAR (probe.bandDelayed (0).getSample (1, blockSize - 1), 0.2f, 1.0e-6f);
    }
}

TEST_F (BandDynamics, GainArrivesLookaheadSamplesAheadOfTheAudio)
{
    // Keyed by band 2, which steps from silence to 0 dB at sample 100.
    constexpr int length = 2 * blockSize;
    constexpr int lookahead = 24;
    juce::AudioBuffer<float> key (2, length);
    key.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (key.getWritePointer (c, 100), 1.0f, length - 100);

    set ("source", (float) keyedByBand2);
    setCurve (-40.0f, 4.0f, 0.0f);

    juce::AudioBuffer<float> unity (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (unity.getWritePointer (c), 1.0f, length);
    // Run on a constant 1 with no lookahead set, the output is the gain itself, sample by sample.
    const auto gain = runSignal (unity, &key);
    // The gain is exactly unity before the key steps and moves within the block, not once per
    // block.
    ASSERT_EQ (gain.getSample (0, 99), 1.0f);
    ASSERT_LT (gain.getSample (0, 110), 1.0f) << "the gain moves within the block";
    ASSERT_LT (gain.getSample (0, 120), gain.getSample (0, 110));
    ASSERT_LT (gain.getSample (0, length - 1), 0.3f);

    auto lookaheadProcessor = makePreparedProcessor (rate, blockSize, 2, 2);
    ProcessorProbe lookaheadProbe (*lookaheadProcessor);
    setBandParameter (*lookaheadProcessor, 0, "source", (float) keyedByBand2);
    setBandParameter (*lookaheadProcessor, 0, "threshold", -40.0f);
    setBandParameter (*lookaheadProcessor, 0, "ratio", 4.0f);
    setBandParameter (*lookaheadProcessor, 0, "knee", 0.0f);
    lookaheadProbe.setLookaheadSamples (lookahead);

    const auto noise = makeNoise (2, length, 0.5f, 3);
    for (int start = 0; start < length; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
        {
            lookaheadProbe.bandSplit (0).copyFrom (c, 0, noise, c, start, blockSize);
            lookaheadProbe.bandSplit (1).copyFrom (c, 0, key, c, start, blockSize);
        }
        lookaheadProbe.processBand (0, true, false);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = start + i;
                const auto dry = n >= lookahead ? noise.getSample (c, n - lookahead) : 0.0f;
                ASSERT_EQ (lookaheadProbe.bandDelayed (0).getSample (c, i), dry) << n;
                // Output n must be dry sample n - 24 times gain n. Audio sample 100, where the key
                // steps, leaves at n = 124, so the gain has already been moving for 24 samples
                // when it arrives.
                ASSERT_NEAR (lookaheadProbe.bandOut (0).getSample (c, i), dry * gain.getSample (c, n), 1.0e-6f) << n;
            }
    }
}

TEST (BandOutput, WetMakeupAndBandGain)
{
    struct Case
    {
        float wet, gainDb;
        bool autoMakeup;
    };

    const Case cases[] { { 1.0f, 0.0f, false }, { 0.0f, 6.0f, false }, { 0.5f, 0.0f, false },
                         { 1.0f, 0.0f, true },  { 0.5f, -3.0f, true }, { 0.0f, 0.0f, true } };

    const auto compressed = dbToGain (defaultCurveCutOfHalfScale);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("wet ") + juce::String (c.wet) + ", gain " + juce::String (c.gainDb)
                      + (c.autoMakeup ? ", auto make-up" : ""));
        auto processor = makePreparedProcessor (48000.0, 256, 2, 2);
        ProcessorProbe probe (*processor);
        setBandParameter (*processor, 0, "wet", c.wet);
        setBandParameter (*processor, 0, "gain", c.gainDb);
        setParameter (*processor, "global_auto_makeup", c.autoMakeup ? 1.0f : 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (probe.bandSplit (0).getWritePointer (ch), 0.5f, 256);

        // 60 blocks, 15360 samples, for the gain to settle.
        for (int block = 0; block < 60; ++block)
            probe.processBand (0, false, false);

        // The make-up scales with wet; wet 0 leaves the delayed dry band times the band gain.
        const auto makeup = c.autoMakeup ? defaultAutoMakeupDb * c.wet : 0.0f;
        // For wet 0.5, gain -3 and make-up on, the make-up is 1.708 dB. The mix is 0.5 + 0.5 x
        // 0.289 = 0.645, and times 0.5 and 10^(-1.292/20) = 0.862 it gives 0.278.
        const auto expected = 0.5f * ((1.0f - c.wet) + c.wet * compressed) * dbToGain (c.gainDb + makeup);
        EXPECT_NEAR (probe.bandOut (0).getSample (0, 255), expected, 1.0e-4f);
        EXPECT_NEAR (probe.bandOut (0).getSample (1, 255), expected, 1.0e-4f);
        EXPECT_NEAR (probe.band (0).gainDb[0], defaultCurveCutOfHalfScale, 0.01f) << "wet does not touch the detector";
    }
}

TEST_F (BandDynamics, ActiveToneShaperLeavesOnlyTheBandGain)
{
    set ("tone_mode", 1.0f);
    set ("gain", 6.0f);
    setAutoMakeup (true);
    hold (0, 0.5f, 0.5f);
    hold (1, 0.5f, 0.5f);

    runBlocks (12000, true);
    // On its own key with the tone shaper on, the band makes no gain change and the meter reads 0.
    // The output is 0.5 raised by exactly 6 dB, so auto make-up is not added either.
    EXPECT_EQ (state.gainDb[0], 0.0f);
    EXPECT_EQ (processor->getBandGainChangeDb (0), 0.0f);
    EXPECT_NEAR (output (0), 0.5f * dbToGain (6.0f), 1.0e-5f);

    // Keyed by another band the tone shaper cannot run, and the compressor with its make-up returns.
    set ("source", (float) keyedByBand2);
    runBlocks (12000, true);
    EXPECT_NEAR (state.gainDb[0], defaultCurveCutOfHalfScale, 0.01f);
    // The output change is the default cut plus the 6 dB band gain plus the make-up.
    EXPECT_NEAR (gainToDb (output (0) / 0.5f), defaultCurveCutOfHalfScale + 6.0f + defaultAutoMakeupDb, 0.01f);
}

TEST_F (BandDynamics, BypassDelaysTheBandAndFreezesTheDetector)
{
    hold (0, 0.5f, 0.5f);
    runBlocks (12000);
    const auto heldDetector = state.detectorState;
    const auto heldGain = state.gainDb;
    ASSERT_NEAR (heldGain[0], defaultCurveCutOfHalfScale, 0.01f);

    // A bypassed band is its crossover output delayed by the lookahead; the line still holds the
    // 0.5 samples that went in before the bypass.
    set ("bypass", 1.0f);
    constexpr int lookahead = 5;
    probe.setLookaheadSamples (lookahead);
    // The ramp is distinct per sample and opposite in sign per channel, so any slip, swap or
    // scaling shows as an exact mismatch.
    const auto ramp = [] (int n) { return 0.001f * (float) (n + 1); };

    for (int start = 0; start < 2 * blockSize; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                probe.bandSplit (0).setSample (c, i, (c == 0 ? 1.0f : -1.0f) * ramp (start + i));

        probe.processBand (0, true, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = start + i;
                // The first five outputs are the 0.5 samples left in the line from before the
                // bypass; after that comes the ramp five samples late.
                const auto expected = n < lookahead ? 0.5f : (c == 0 ? 1.0f : -1.0f) * ramp (n - lookahead);
                ASSERT_EQ (probe.bandOut (0).getSample (c, i), expected) << n;
                ASSERT_EQ (probe.bandDelayed (0).getSample (c, i), expected) << n;
            }
        EXPECT_EQ (processor->getBandGainChangeDb (0), 0.0f);
    }

    // Two bypassed blocks must leave the detector and the gain bit for bit as they were.
    EXPECT_EQ (state.detectorState, heldDetector);
    EXPECT_EQ (state.gainDb, heldGain);

    // Back in circuit, the gain resumes from the change held when the bypass began.
    set ("bypass", 0.0f);
    probe.setLookaheadSamples (0);
    hold (0, 0.5f, 0.5f);
    probe.processBand (0, true, true);
    // The first sample back already carries the held change rather than restarting from 0 dB.
    EXPECT_NEAR (gainToDb (probe.bandOut (0).getSample (0, 0) / 0.5f), heldGain[0], 0.01f);
    EXPECT_NEAR (processor->getBandGainChangeDb (0), heldGain[0], 0.01f);
}

TEST_F (BandDynamics, BypassedBandStillFiltersItsKeyForTheMeters)
{
    // A 50 Hz sidechain under a 1 kHz key high-pass: the key meter reads the filtered key.
    set ("source", (float) BandSource::external);
    set ("key_hp", 1000.0f);
    set ("bypass", 1.0f);
    hold (0, 0.25f, 0.25f);
    const auto sidechain = makeSine (2, 8 * blockSize, rate, 50.0, 0.5f);

    for (int start = 0; start < sidechain.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            probe.sidechainCopy().copyFrom (c, 0, sidechain, c, start, blockSize);
        probe.processBand (0, true, true);
    }

    // The key meter must equal the level of the filtered key buffer. A 0.5, 50 Hz sine (about -9
    // dB) must fall below -40 dB through the 1 kHz high-pass.
    EXPECT_EQ (processor->getBandKeyLevelDb (0), computeLevelDb (probe.bandKey (0)));
    EXPECT_LT (processor->getBandKeyLevelDb (0), -40.0f);
    // The output meter reads the bypassed 0.25, -12.04 dB.
    EXPECT_NEAR (processor->getBandOutputLevelDb (0), gainToDb (0.25f), 1.0e-3f);
    EXPECT_EQ (processor->getBandGainChangeDb (0), 0.0f);
}

TEST_F (BandDynamics, EmptyBlockAndSilentBandReadTheFloor)
{
    probe.bandSplit (0).clear();
    probe.processBand (0, true, true);
    EXPECT_EQ (processor->getBandOutputLevelDb (0), -96.0f);
    EXPECT_EQ (processor->getBandKeyLevelDb (0), -96.0f);

    // Shrinks the working buffers to zero samples. With the mix as key, the band must still
    // produce an empty block and leave every meter at its floor.
    ProcessorAccess<BandDynamicsTag> { *processor }.ensureBufferSizes (2, 0);
    set ("source", (float) BandSource::mix);
    probe.processBand (0, true, true);
    EXPECT_EQ (probe.bandOut (0).getNumSamples(), 0);
    EXPECT_EQ (processor->getBandOutputLevelDb (0), -96.0f);
    EXPECT_EQ (processor->getBandKeyLevelDb (0), -96.0f);
    EXPECT_EQ (processor->getBandGainChangeDb (0), 0.0f);
}

// A band run before prepareToPlay has empty lookahead lines: they pass the audio undelayed.
TEST (BandBeforePrepare, PassesTheAudioThroughUndelayed)
{
    OstravelleAudioProcessor processor;
    ProcessorProbe probe (processor);
    setBandParameter (processor, 0, "ratio", 1.0f);
    // Empty lines leave the 3-sample lookahead without effect, so output and delayed copy must
    // match the input exactly. Ratio 1 keeps the gain at unity.
    probe.setLookaheadSamples (3);

    for (const auto bypass : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (bypass);
        setBandParameter (processor, 0, "bypass", bypass);

        for (int block = 0; block < 2; ++block)
        {
            probe.bandSplit (0).makeCopyOf (makeNoise (2, 64, 0.5f, block + 1));
            probe.processBand (0, true, true);

            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (maxDifference (probe.bandOut (0), c, probe.bandSplit (0), c), 0.0f);
                EXPECT_EQ (maxDifference (probe.bandDelayed (0), c, probe.bandSplit (0), c), 0.0f);
            }
        }
    }
    // With no prepared buffers the output meter must still give a finite level.
    EXPECT_TRUE (std::isfinite (processor.getBandOutputLevelDb (0)));
}
