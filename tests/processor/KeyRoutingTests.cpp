/*
 * Tests how each band picks its sidechain key. getEffectiveSource resolves a band's source choice,
 * following band-to-band chains and folding self-keys and loops back to Int. canUseBandAsSource
 * decides which band choices the editor may offer. processBand then builds the key buffer from the
 * raw crossover outputs, the sidechain or their blend. The external and mixed keys pass through
 * per-band high-pass and low-pass key filters, whose running state and redesign cache are checked
 * across blocks. Further tests cover a whole external-keyed render and the mid/side helpers.
 */
#include <ProcessorHarness.h>

#include <MidSide.h>

#include <gtest/gtest.h>

namespace
{
    constexpr int internalKey = BandSource::internal;
    constexpr int externalKey = BandSource::external;
    constexpr int mixKey = BandSource::mix;
    // Maps a 1-based band number onto the source choice index, so keyBand (1) is
    // BandSource::firstBand and keyBand (6) is firstBand + 5.
    constexpr int keyBand (int bandNumber) { return BandSource::firstBand + bandNumber - 1; }   // "Band n"

    // Writes one source value into each of the numBands bands, in band order.
    void setSources (OstravelleAudioProcessor& processor, const std::array<int, numBands>& sources)
    {
        for (int b = 0; b < numBands; ++b)
            setBandParameter (processor, b, "source", (float) sources[(size_t) b]);
    }

    // Channel and sample counts must match before any samples are compared. Each channel's largest
    // sample difference must then stay within tolerance, so the default 0 demands identical
    // samples.
    void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                            float tolerance = 0.0f)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        for (int c = 0; c < actual.getNumChannels(); ++c)
            EXPECT_LE (maxDifference (actual, c, expected, c), tolerance) << "channel " << c;
    }

    // The key filters as a reference: a second-order high-pass then low-pass per channel,
    // Q 1/sqrt(2), with their own running state.
    struct ReferenceKeyFilter
    {
        // Both channels of each stage get the same coefficients. Building the filter once and
        // calling process on block after block carries the filter state forward, as a continuous
        // run would.
        ReferenceKeyFilter (double sampleRate, double highPassHz, double lowPassHz)
        {
            for (auto& f : highPass)
                f.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, highPassHz, (double) 0.70710677f));
            for (auto& f : lowPass)
                f.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, lowPassHz, (double) 0.70710677f));
        }

        juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input)
        {
            // Works on a copy of the input. Each sample goes through the high-pass and then the
            // low-pass of its own channel; only two channels are held.
            auto output = input;
            for (int c = 0; c < output.getNumChannels(); ++c)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    output.setSample (c, i, lowPass[(size_t) c].processSingleSampleRaw (
                                                highPass[(size_t) c].processSingleSampleRaw (output.getSample (c, i))));
            return output;
        }

        std::array<juce::IIRFilter, 2> highPass, lowPass;
    };
}

//==============================================================================
TEST (KeySourceChain, ResolvesEveryBandOfATable)
{
    struct Case
    {
        const char* name;
        std::array<int, numBands> sources, expected;
    };

    // The expected rows use the literal values 0, 1 and 2 for Int, Ext and Mix. The first row
    // therefore pins those constants to the first three source choices.
    const Case cases[] {
        { "own, external and mixed keys stay", { internalKey, externalKey, mixKey, 0, 0, 0 }, { 0, 1, 2, 0, 0, 0 } },
        { "band keyed by itself", { 0, keyBand (2), 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { "two bands keyed by each other", { keyBand (2), keyBand (1), 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { "chain ending at Ext keeps the first hop",
          { keyBand (2), keyBand (3), externalKey, 0, 0, 0 }, { keyBand (2), keyBand (3), 1, 0, 0, 0 } },
        { "chain running into a loop among other bands",
          { keyBand (2), keyBand (3), keyBand (2), 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        { "longest chain to the top band",
          { keyBand (2), keyBand (3), keyBand (4), keyBand (5), keyBand (6), mixKey },
          { keyBand (2), keyBand (3), keyBand (4), keyBand (5), keyBand (6), 2 } },
        { "ring through all six bands",
          { keyBand (2), keyBand (3), keyBand (4), keyBand (5), keyBand (6), keyBand (1) }, { 0, 0, 0, 0, 0, 0 } },
        { "several bands keyed by one band", { 0, keyBand (1), keyBand (1), keyBand (1), 0, 0 },
          { 0, keyBand (1), keyBand (1), keyBand (1), 0, 0 } },
    };

    for (const auto& testCase : cases)
    {
        // Each case gets a fresh processor, so no source setting leaks from one row into the next.
        SCOPED_TRACE (testCase.name);
        OstravelleAudioProcessor processor;
        setSources (processor, testCase.sources);

        for (int b = 0; b < numBands; ++b)
        {
            const auto source = testCase.sources[(size_t) b];
            EXPECT_EQ (processor.getEffectiveSource (b), testCase.expected[(size_t) b]) << "band " << b + 1;

            // A band source is allowed exactly when the editor would offer it.
            if (source >= BandSource::firstBand)
            {
                // canUseBandAsSource takes a 0-based band index, so the choice index is shifted
                // down by firstBand. For example keyBand (3) becomes band 2.
                EXPECT_EQ (processor.canUseBandAsSource (b, source - BandSource::firstBand),
                           processor.getEffectiveSource (b) == source) << "band " << b + 1;
            }
        }
    }
}

TEST (KeySourceChain, CandidateBandMustNotLeadBackOrLoop)
{
    OstravelleAudioProcessor processor;

    // A band may never key itself.
    for (int b = 0; b < numBands; ++b)
        EXPECT_FALSE (processor.canUseBandAsSource (b, b));
    EXPECT_TRUE (processor.canUseBandAsSource (0, 1));

    setBandParameter (processor, 1, "source", (float) keyBand (1));
    // Band 1 choosing band 2 would close the loop 1 → 2 → 1.
    EXPECT_FALSE (processor.canUseBandAsSource (0, 1)) << "band 2 is keyed by band 1";
    // The chain 3 → 2 → 1 ends at band 1's Int, so it holds no loop.
    EXPECT_TRUE (processor.canUseBandAsSource (2, 1)) << "band 2's chain ends at band 1's Int";

    setSources (processor, { 0, keyBand (3), keyBand (2), 0, 0, 0 });
    EXPECT_FALSE (processor.canUseBandAsSource (0, 1)) << "band 2 runs into a loop with band 3";
    // Band 2 may take band 4 because band 4 keys from its own Int.
    EXPECT_TRUE (processor.canUseBandAsSource (1, 3));

    // Indexes are clamped into 0..5.
    EXPECT_FALSE (processor.canUseBandAsSource (-1, 0));
    // Candidate 9 clamps to band 5, a plain Int band that band 0 may use.
    EXPECT_TRUE (processor.canUseBandAsSource (0, 9));
    setBandParameter (processor, 0, "source", (float) externalKey);
    setBandParameter (processor, 5, "source", (float) mixKey);
    // Band index -3 clamps to band 0 (set to Ext just above), and 9 clamps to band 5 (set to Mix).
    EXPECT_EQ (processor.getEffectiveSource (-3), externalKey);
    EXPECT_EQ (processor.getEffectiveSource (9), mixKey);
}

//==============================================================================
// Each band's crossover output and the sidechain hold their own noise; the test runs one band
// at a time through processBand and reads the key copy that it leaves in bandKey.
class KeySelection : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 64;

    // A processor prepared at 44.1 kHz with 64-sample blocks. The trailing 2, 2 appear to be the
    // main and sidechain channel counts, matching the stereo noise loaded below.
    std::unique_ptr<OstravelleAudioProcessor> processor = makePreparedProcessor (rate, blockSize, 2, 2);
    ProcessorProbe probe { *processor };

    void SetUp() override { loadBlock (0); }

    // Seeds differ per band and per block, and the sidechain uses an offset of 77. No two buffers
    // hold the same noise, so a key copied from the wrong buffer shows up as a mismatch.
    void loadBlock (int blockIndex)
    {
        for (int b = 0; b < numBands; ++b)
            probe.bandSplit (b).makeCopyOf (makeNoise (2, blockSize, 0.5f, 100 * blockIndex + b + 1), true);
        probe.sidechainCopy().makeCopyOf (makeNoise (2, blockSize, 0.5f, 100 * blockIndex + 77), true);
    }

    void setBand (int band, const char* suffix, float value) { setBandParameter (*processor, band, suffix, value); }

    // Runs one band and returns the key buffer that processBand left behind. A later processBand
    // call on that band overwrites it.
    const juce::AudioBuffer<float>& keyOf (int band)
    {
        probe.processBand (band, true, false);
        return probe.bandKey (band);
    }
};

TEST_F (KeySelection, OwnAndBandKeysAreTheRawCrossoverOutputs)
{
    // Band 3 is keyed externally and bands 2 and 3 get a 2 kHz key high-pass. A key taken from a
    // band must still equal that band's untouched split.
    setSources (*processor, { keyBand (2), keyBand (3), externalKey, keyBand (4), 0, 0 });
    setBand (1, "key_hp", 2000.0f);
    setBand (2, "key_hp", 2000.0f);

    expectSameSamples (keyOf (0), probe.bandSplit (1));   // not band 3's filtered sidechain
    expectSameSamples (keyOf (1), probe.bandSplit (2));   // band keys bypass their own key filters
    // Band 5 keeps Int (0) and keys from its own split.
    expectSameSamples (keyOf (4), probe.bandSplit (4));
    expectSameSamples (keyOf (3), probe.bandSplit (3));   // keyed by itself: its own output
}

// External and mixed keys are run over three consecutive blocks. They are compared with reference
// filters that keep their own running state, so any reset or skipped sample would show up in the
// later blocks.
TEST_F (KeySelection, ExternalAndMixedKeysPassThroughTheKeyFilters)
{
    setBand (0, "source", (float) externalKey);
    setBand (0, "key_hp", 150.0f);
    setBand (1, "source", (float) mixKey);
    setBand (1, "mix", 0.25f);
    setBand (1, "key_hp", 300.0f);
    setBand (1, "key_lp", 5000.0f);

    // At 44.1 kHz a 20 kHz low-pass is held at 0.45 x rate.
    ReferenceKeyFilter externalFilter (rate, 150.0, 0.45 * rate);
    ReferenceKeyFilter mixFilter (rate, 300.0, 5000.0);

    for (int block = 0; block < 3; ++block)
    {
        SCOPED_TRACE (block);
        loadBlock (block);

        // A redesign keeps the running filter state.
        if (block == 2)
        {
            // Only the high-pass coefficients change in the reference; its state stays as it is.
            // The processor must likewise redesign in place without clearing the filter history.
            setBand (0, "key_hp", 400.0f);
            for (auto& f : externalFilter.highPass)
                f.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 400.0, (double) 0.70710677f));
        }

        expectSameSamples (keyOf (0), externalFilter.process (probe.sidechainCopy()), 1.0e-6f);

        // The Mix key is split + (sidechain − split) × 0.25: 75% of the band's own signal and 25%
        // of the sidechain, before the key filters run.
        auto blend = probe.bandSplit (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                blend.setSample (c, i, blend.getSample (c, i)
                                         + (probe.sidechainCopy().getSample (c, i) - blend.getSample (c, i)) * 0.25f);
        expectSameSamples (keyOf (1), mixFilter.process (blend), 1.0e-6f);
    }
}

TEST_F (KeySelection, KeyFiltersHoldTheirStateWhileTheBandUsesAnotherKey)
{
    setBand (0, "source", (float) externalKey);
    setBand (0, "key_hp", 500.0f);
    ReferenceKeyFilter reference (rate, 500.0, 0.45 * rate);

    // Block 0 runs the external key through both the processor and the reference, so both carry
    // the same filter state.
    keyOf (0);
    reference.process (probe.sidechainCopy());

    setBand (0, "source", (float) internalKey);
    loadBlock (1);
    // During block 1 the band keys from its own split, and the reference is not advanced.
    expectSameSamples (keyOf (0), probe.bandSplit (0));

    setBand (0, "source", (float) externalKey);
    loadBlock (2);
    // The processor must continue from the state left after block 0, as the reference does. Its
    // key filters were neither run nor reset while the band used Int.
    expectSameSamples (keyOf (0), reference.process (probe.sidechainCopy()), 1.0e-6f);
}

TEST_F (KeySelection, CutoffMovesOfHalfAHertzOrLessKeepTheFilters)
{
    auto& state = probe.band (0);
    // Compares the second channel's low-pass exactly against a fresh design at hz. An exact match
    // proves the filter was redesigned at that cut-off.
    const auto lowPassCoefficients = [&state] (double hz)
    {
        const auto designed = state.keyLowPass[1].getCoefficients();
        const auto expected = juce::IIRCoefficients::makeLowPass (rate, hz, (double) 0.70710677f);
        return std::equal (std::begin (designed.coefficients), std::end (designed.coefficients),
                           std::begin (expected.coefficients));
    };

    // A cache value of -1 marks key filters that have not been designed yet.
    EXPECT_EQ (state.cachedKeyHpHz, -1.0f);
    keyOf (0);
    EXPECT_EQ (state.cachedKeyHpHz, -1.0f) << "an own key runs no key filter";

    setBand (0, "source", (float) mixKey);
    setBand (0, "key_hp", 100.0f);
    setBand (0, "key_lp", 5000.0f);
    keyOf (0);
    EXPECT_NEAR (state.cachedKeyHpHz, 100.0f, 1.0e-3f);
    EXPECT_NEAR (state.cachedKeyLpHz, 5000.0f, 1.0e-2f);

    // Moves of 0.4 Hz and 0.45 Hz are both within half a hertz, so the cached cut-offs and
    // coefficients stay at 100 and 5000.
    setBand (0, "key_lp", 5000.4f);
    setBand (0, "key_hp", 100.45f);
    keyOf (0);
    EXPECT_NEAR (state.cachedKeyHpHz, 100.0f, 1.0e-3f);
    EXPECT_NEAR (state.cachedKeyLpHz, 5000.0f, 1.0e-2f);
    EXPECT_TRUE (lowPassCoefficients (state.cachedKeyLpHz));

    // A 0.6 Hz move of one cut-off redesigns both filters.
    setBand (0, "key_hp", 100.6f);
    keyOf (0);
    // The 0.6 Hz high-pass move redesigns both filters. The low-pass then picks up its pending
    // 5000.4 Hz, which was held back before.
    EXPECT_NEAR (state.cachedKeyHpHz, 100.6f, 1.0e-3f);
    EXPECT_NEAR (state.cachedKeyLpHz, 5000.4f, 1.0e-2f);
    EXPECT_TRUE (lowPassCoefficients (state.cachedKeyLpHz));

    // 5001 − 5000.4 = 0.6 Hz, which is enough on its own to redesign the low-pass.
    setBand (0, "key_lp", 5001.0f);
    keyOf (0);
    EXPECT_NEAR (state.cachedKeyLpHz, 5001.0f, 1.0e-2f);
    EXPECT_TRUE (lowPassCoefficients (state.cachedKeyLpHz));

    // Preparing again clears both caches to -1, so the next key filter run must redesign them.
    processor->prepareToPlay (rate, blockSize);
    EXPECT_EQ (state.cachedKeyHpHz, -1.0f);
    EXPECT_EQ (state.cachedKeyLpHz, -1.0f);
}

TEST_F (KeySelection, KeyCopyIsLeftRightUndelayedAndOnlyMadeWhenNeeded)
{
    // The band is set to M/S with 17 samples of lookahead. The key must still equal the raw
    // left/right split, with no conversion and no delay.
    setBand (0, "image", 1.0f);
    probe.setLookaheadSamples (17);
    expectSameSamples (keyOf (0), probe.bandSplit (0));

    const auto earlierKey = probe.bandKey (0);
    loadBlock (1);
    // With the second argument false, the key buffer still holds block 0's copy after block 1 is
    // loaded, so no key copy was made.
    probe.processBand (0, false, false);
    expectSameSamples (probe.bandKey (0), earlierKey);
}

//==============================================================================
// Every band keyed by the external input with the same settings gets the same gain, so the
// whole output moves by the gain change of the sidechain's level.
TEST (ExternalKey, FollowsTheSidechainBusAndIsSilentWithoutOne)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // 24000 samples is half a second at 48 kHz.
    constexpr int length = 24000;

    // Every band is keyed by Ext with RMS detection, 50 ms timing, hard knee and no stereo link.
    // All bands react alike to the sidechain level. With zero sidechain channels a single-channel
    // sine is still made but never stacked onto the input.
    const auto runWithSidechain = [&] (int sidechainChannels)
    {
        auto processor = makePreparedProcessor (rate, blockSize, 2, sidechainChannels);
        for (int b = 0; b < numBands; ++b)
        {
            setBandParameter (*processor, b, "source", (float) externalKey);
            setBandParameter (*processor, b, "detector", 1.0f);
            setBandParameter (*processor, b, "attack", 50.0f);
            setBandParameter (*processor, b, "release", 50.0f);
            setBandParameter (*processor, b, "threshold", -40.0f);
            setBandParameter (*processor, b, "ratio", 4.0f);
            setBandParameter (*processor, b, "knee", 0.0f);
            setBandParameter (*processor, b, "stereo_link", 0.0f);
        }

        const auto main = makeSine (2, length, rate, 1000.0, 0.1f);
        const auto sidechain = makeSine (juce::jmax (1, sidechainChannels), length, rate, 1000.0, 0.5f);
        const auto input = sidechainChannels > 0 ? stackChannels (main, sidechain) : main;
        return processInBlocks (*processor, input, blockSize);
    };

    const auto compressed = runWithSidechain (1);
    const auto open = runWithSidechain (0);
    // Only the last 4800 samples (0.1 s) are measured, after the 50 ms envelopes have settled.
    const auto tail = length - 4800;
    // The RMS of a sine with amplitude 0.1, about 0.0707.
    const auto inputLevel = 0.1f / std::sqrt (2.0f);

    // Sidechain RMS -9.03 dB against a -40 dB threshold at ratio 4: 0.75 x 30.97 dB of cut.
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        // With no sidechain bus, the external key is silent and the output keeps the input level.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (open, c, tail) / inputLevel), 0.0f, 0.1f);
        // 0.5/√2 is about −9.03 dB, which is 30.97 dB over the −40 dB threshold. Ratio 4 leaves a
        // quarter of that, cutting 23.227 dB.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (compressed, c, tail) / rms (open, c, tail)), -23.227f, 0.15f);
    }
}

//==============================================================================
TEST (MidSide, EncodesSumAndDifferenceAndDecodesBack)
{
    const auto input = makeNoise (2, 257, 1.0f, 5);
    // The 1 × 3 target is deliberately the wrong shape; encodeMidSide must resize it to 2 channels
    // × 257 samples.
    juce::AudioBuffer<float> encoded (1, 3);
    encodeMidSide (input, encoded);

    ASSERT_EQ (encoded.getNumChannels(), 2);
    ASSERT_EQ (encoded.getNumSamples(), input.getNumSamples());
    // Spot-checks every 32nd sample: mid is (L + R)/√2 and side is (L − R)/√2.
    for (int i = 0; i < input.getNumSamples(); i += 32)
    {
        const auto l = input.getSample (0, i), r = input.getSample (1, i);
        EXPECT_NEAR (encoded.getSample (0, i), (l + r) * 0.70710677f, 1.0e-6f);
        EXPECT_NEAR (encoded.getSample (1, i), (l - r) * 0.70710677f, 1.0e-6f);
    }

    juce::AudioBuffer<float> decoded (2, input.getNumSamples());
    // The decode target starts cleared. hasBeenCleared turning false shows that decodeMidSide
    // wrote into it.
    decoded.clear();
    decodeMidSide (encoded, decoded);
    EXPECT_FALSE (decoded.hasBeenCleared());
    expectSameSamples (decoded, input, 1.0e-6f);
}

TEST (MidSide, MonoBandRunsWithoutConversion)
{
    // Renders four 256-sample blocks of mono noise through band 1 at a −30 dB threshold,
    // collecting the band output into one buffer.
    const auto runBand = [] (float image)
    {
        auto processor = makePreparedProcessor (48000.0, 256, 1);
        ProcessorProbe probe (*processor);
        setBandParameter (*processor, 0, "image", image);
        setBandParameter (*processor, 0, "threshold", -30.0f);

        juce::AudioBuffer<float> result (1, 1024);
        for (int block = 0; block < 4; ++block)
        {
            probe.bandSplit (0).makeCopyOf (makeNoise (1, 256, 0.5f, block + 1), true);
            probe.processBand (0, true, false);
            result.copyFrom (0, block * 256, probe.bandOut (0), 0, 0, 256);
        }
        return result;
    };

    const auto stereoImage = runBand (0.0f);
    const auto midSideImage = runBand (1.0f);
    // With one channel, M/S must leave the output bit-identical to stereo mode.
    EXPECT_EQ (maxDifference (midSideImage, 0, stereoImage, 0), 0.0f);
    // 0.5/√3 is the RMS of the noise as generated. Staying below 90% of it over the last block,
    // from sample 768, shows the gain was reduced.
    EXPECT_LT (rms (stereoImage, 0, 768), 0.9f * 0.5f / std::sqrt (3.0f)) << "the band compresses";
}
