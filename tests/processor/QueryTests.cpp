/*
 * Checks the processor's read-only queries from the outside, with a ProcessorAccess specialisation
 * that seeds published band values and reads the per-band gain targets. Published meters, spectra
 * and band readings stay at their resting values until an editor has been opened, follow the audio
 * while at least one editor is open, and freeze once the last one closes. Every indexed band and
 * crossover query clamps an out-of-range index to the nearest valid one. Solo state is checked
 * against the gain targets the block path writes, and sorted crossovers, makeup gain and tone
 * shaper activity are checked against values worked out from the parameters.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

// Tag type only selects this file's ProcessorAccess specialisation, so it needs no definition.
struct QueryTag;

template <>
struct ProcessorAccess<QueryTag>
{
    // Processor whose internal members the helpers below read and write directly, without going
    // through the public query methods.
    OstravelleAudioProcessor& p;

    // Distinct published values per band, so that a clamped index shows which band it read.
    void publishDistinctBandValues()
    {
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            // Band index b gets -1-b, -10-b, -20-b and -30-b, so band 1 reads -1, -10, -20 and -30
            // and band 6 reads -6, -15, -25 and -35; no two bands share a value in any of the four
            // fields.
            p.bandGainChangeDb.store (b, -1.0f - (float) b);
            p.bandOutputLevelDb.store (b, -10.0f - (float) b);
            p.bandKeyLevelDb.store (b, -20.0f - (float) b);
            p.bandToneCurveMin.store (b, -30.0f - (float) b);
            // Each point's value is -0.1 times its position counted across all bands, so band 2's
            // first point is -0.1 x toneCurvePoints and no point repeats between bands.
            for (size_t i = 0; i < (size_t) toneCurvePoints; ++i)
                p.bandToneCurve[b].store (i, -0.1f * (float) (b * toneCurvePoints + i));
        }
    }

    // Returned by reference, so the test sees the targets the last processed block left behind.
    std::array<float, numBands>& bandGainTarget() { return p.bandGainTarget; }
};

namespace
{
    using QueryAccess = ProcessorAccess<QueryTag>;

    // Resting values are -96 dB for meters, spectra and band levels, 0 for gain change and curve
    // minimum, and a value-initialised ToneDisplayCurve; each band check prints its index on
    // failure.
    void expectRestingValues (const OstravelleAudioProcessor& processor)
    {
        EXPECT_EQ (processor.getInputPeakDb(), -96.0f);
        EXPECT_EQ (processor.getOutputPeakDb(), -96.0f);
        EXPECT_EQ (processor.getInputRmsDb(), -96.0f);
        EXPECT_EQ (processor.getOutputRmsDb(), -96.0f);

        DisplaySpectrum floor;
        floor.fill (-96.0f);
        EXPECT_EQ (processor.getInputSpectrum(), floor);
        EXPECT_EQ (processor.getOutputSpectrum(), floor);

        ToneDisplayCurve flat {};
        for (int b = 0; b < numBands; ++b)
        {
            EXPECT_EQ (processor.getBandGainChangeDb (b), 0.0f) << b;
            EXPECT_EQ (processor.getBandOutputLevelDb (b), -96.0f) << b;
            EXPECT_EQ (processor.getBandKeyLevelDb (b), -96.0f) << b;
            EXPECT_EQ (processor.getBandToneCurveMin (b), 0.0f) << b;
            EXPECT_EQ (processor.getBandToneCurve (b), flat) << b;
        }
    }

    // Feeds stereo noise in 256-sample blocks; a different seed per call keeps successive bursts
    // from repeating the same samples.
    void processNoise (OstravelleAudioProcessor& processor, int numSamples, float amplitude, int seed = 1)
    {
        processInBlocks (processor, makeNoise (2, numSamples, amplitude, seed), 256);
    }

    // Captures every scalar and per-band published value at once so two moments can be compared
    // exactly; tone curves are not part of it.
    struct PublishedSnapshot
    {
        float inPeak, outPeak, inRms, outRms;
        DisplaySpectrum input, output;
        std::array<float, numBands> gainChange, outputLevel, keyLevel, curveMin;

        explicit PublishedSnapshot (const OstravelleAudioProcessor& p)
            : inPeak (p.getInputPeakDb()), outPeak (p.getOutputPeakDb()), inRms (p.getInputRmsDb()), outRms (p.getOutputRmsDb()),
              input (p.getInputSpectrum()), output (p.getOutputSpectrum())
        {
            for (int b = 0; b < numBands; ++b)
            {
                gainChange[(size_t) b] = p.getBandGainChangeDb (b);
                outputLevel[(size_t) b] = p.getBandOutputLevelDb (b);
                keyLevel[(size_t) b] = p.getBandKeyLevelDb (b);
                curveMin[(size_t) b] = p.getBandToneCurveMin (b);
            }
        }

        bool operator== (const PublishedSnapshot& o) const
        {
            return inPeak == o.inPeak && outPeak == o.outPeak && inRms == o.inRms && outRms == o.outRms && input == o.input
                   && output == o.output && gainChange == o.gainChange && outputLevel == o.outputLevel && keyLevel == o.keyLevel
                   && curveMin == o.curveMin;
        }
    };
}

// Neither an unprepared processor nor a prepared one fed 4096 samples with no editor open
// publishes anything, so processing alone leaves the resting values in place.
TEST (PublishedValues, RestBeforeAnyWatchedBlock)
{
    OstravelleAudioProcessor fresh;
    expectRestingValues (fresh);

    auto processor = makePreparedProcessor (48000.0, 256);
    processNoise (*processor, 4096, 0.5f);
    expectRestingValues (*processor);
}

TEST (PublishedValues, StayWhenTheLastEditorClosesAndResumeWithTheNext)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    // Two opens followed by one close leave one editor open, so publishing must go on; the count
    // of open editors decides, not the last call.
    processor->editorOpened();
    processor->editorOpened();
    processNoise (*processor, 1024, 0.5f);
    processor->editorClosed();

    // One editor is still open.
    const PublishedSnapshot withOneEditor (*processor);
    // Amplitude 0.05 is about -26 dB, so a peak below -20 dB shows the meters followed this
    // quieter burst rather than keeping the 0.5 one.
    processNoise (*processor, 1024, 0.05f, 2);
    EXPECT_FALSE (PublishedSnapshot (*processor) == withOneEditor);
    EXPECT_LT (processor->getInputPeakDb(), -20.0f);

    // Closing the last editor freezes the published values: 2048 much louder samples leave the
    // snapshot exactly as it was.
    processor->editorClosed();
    const PublishedSnapshot whenClosed (*processor);
    processNoise (*processor, 2048, 0.9f, 3);
    EXPECT_TRUE (PublishedSnapshot (*processor) == whenClosed);

    // Reopening resumes publishing within one 256-sample block; amplitude 0.9 is about -0.9 dB,
    // hence the -3 dB bound.
    processor->editorOpened();
    processNoise (*processor, 256, 0.9f, 4);
    EXPECT_GT (processor->getInputPeakDb(), -3.0f);
    EXPECT_FALSE (PublishedSnapshot (*processor) == whenClosed);
}

namespace
{
    // One indexed query: name becomes the test name, lastIndex is its highest valid index (5 for
    // the six bands, 4 for the five crossovers), and read returns the result as floats so every
    // query is compared the same way.
    struct IndexedQuery
    {
        const char* name;
        int lastIndex;
        std::function<std::vector<float> (const OstravelleAudioProcessor&, int)> read;
    };

    std::vector<float> one (float v) { return { v }; }
    std::vector<float> flags (BandSoloState s) { return { (float) s.listen, (float) s.bypass, (float) s.muted }; }

    class IndexClamping : public ::testing::TestWithParam<IndexedQuery> {};
}

// After seeding distinct values at both ends, every index below 0 must read as index 0 and every
// index above lastIndex as lastIndex, up to the int extremes.
TEST_P (IndexClamping, ReadsTheNearestValidIndex)
{
    const auto& query = GetParam();
    auto processor = makePreparedProcessor (44100.0, 256);
    QueryAccess { *processor }.publishDistinctBandValues();

    // Band 1 and band 6 differ in every switch and setting that a query reads.
    setBandParameter (*processor, 0, "gain", 3.0f);
    setBandParameter (*processor, 5, "gain", -6.0f);
    setBandParameter (*processor, 0, "listen", 1.0f);
    setBandParameter (*processor, 5, "bypass", 1.0f);
    setBandParameter (*processor, 0, "tone_mode", 1.0f);
    setBandParameter (*processor, 5, "source", 4.0f);   // "Band 2"
    setBandParameter (*processor, 5, "inverse_sc", 1.0f);
    // Widths 0.1 to 0.5 give each crossover its own width, so the sorted width query differs at
    // both ends.
    for (int n = 1; n <= numCrossovers; ++n)
        setParameter (*processor, "global_xover_width_" + juce::String (n), 0.1f * (float) n);

    const auto first = query.read (*processor, 0);
    const auto last = query.read (*processor, query.lastIndex);
    // Stops the case when both ends match, since the clamping checks would then pass whatever
    // index was read.
    ASSERT_NE (first, last) << "the test needs distinct values at both ends";

    for (int below : { -1, -7, std::numeric_limits<int>::min() })
        EXPECT_EQ (query.read (*processor, below), first) << below;
    for (int above : { query.lastIndex + 1, 99, std::numeric_limits<int>::max() })
        EXPECT_EQ (query.read (*processor, above), last) << above;
}

INSTANTIATE_TEST_SUITE_P (
    Queries, IndexClamping,
    ::testing::Values (
        IndexedQuery { "BandGainChange", 5, [] (const auto& p, int i) { return one (p.getBandGainChangeDb (i)); } },
        IndexedQuery { "BandOutputLevel", 5, [] (const auto& p, int i) { return one (p.getBandOutputLevelDb (i)); } },
        IndexedQuery { "BandKeyLevel", 5, [] (const auto& p, int i) { return one (p.getBandKeyLevelDb (i)); } },
        IndexedQuery { "BandToneCurve", 5, [] (const auto& p, int i)
                       {
                           const auto curve = p.getBandToneCurve (i);
                           return std::vector<float> (curve.begin(), curve.end());
                       } },
        IndexedQuery { "BandToneCurveMin", 5, [] (const auto& p, int i) { return one (p.getBandToneCurveMin (i)); } },
        IndexedQuery { "BandSoloState", 5, [] (const auto& p, int i) { return flags (p.getBandSoloState (i)); } },
        IndexedQuery { "BandEffectiveSource", 5, [] (const auto& p, int i) { return one ((float) p.getBandEffectiveSource (i)); } },
        IndexedQuery { "BandMakeupGain", 5, [] (const auto& p, int i) { return one (p.getBandMakeupGainDb (i)); } },
        IndexedQuery { "ToneShaperActive", 5, [] (const auto& p, int i) { return one ((float) p.isToneShaperActive (i)); } },
        IndexedQuery { "InverseSidechain", 5, [] (const auto& p, int i) { return one ((float) p.isInverseSidechainOn (i)); } },
        IndexedQuery { "SortedCrossoverFrequency", 4, [] (const auto& p, int i) { return one (p.getSortedCrossoverFrequency (i)); } },
        IndexedQuery { "SortedCrossoverIndex", 4, [] (const auto& p, int i) { return one ((float) p.getSortedCrossoverIndex (i)); } },
        IndexedQuery { "SortedCrossoverWidth", 4, [] (const auto& p, int i) { return one (p.getSortedCrossoverWidth (i)); } }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    // listening, soloed and bypassed hold 0-based band indices to switch on; muted is the expected
    // flag for each of the six bands.
    struct SoloCase
    {
        const char* name;
        std::vector<int> listening, soloed, bypassed;
        std::array<bool, numBands> muted;
    };

    class SoloStates : public ::testing::TestWithParam<SoloCase> {};

    bool contains (const std::vector<int>& bands, int b) { return std::find (bands.begin(), bands.end(), b) != bands.end(); }
}

// After one 64-sample block, the queried listen and bypass flags must match what was set, and each
// band's gain target must be 0 when the query says muted and 1 otherwise, so the query and the
// audio path agree.
TEST_P (SoloStates, MatchTheAudibilityOfTheBlockPath)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor (48000.0, 64);

    for (int b : c.listening) setBandParameter (*processor, b, "listen", 1.0f);
    for (int b : c.soloed)    setBandParameter (*processor, b, "solo", 1.0f);
    for (int b : c.bypassed)  setBandParameter (*processor, b, "bypass", 1.0f);

    processNoise (*processor, 64, 0.1f);
    const auto& targets = QueryAccess { *processor }.bandGainTarget();

    for (int b = 0; b < numBands; ++b)
    {
        const auto state = processor->getBandSoloState (b);
        EXPECT_EQ (state.listen, contains (c.listening, b)) << "band " << b;
        EXPECT_EQ (state.bypass, contains (c.bypassed, b)) << "band " << b;
        EXPECT_EQ (state.muted, c.muted[(size_t) b]) << "band " << b;
        EXPECT_EQ (targets[(size_t) b], state.muted ? 0.0f : 1.0f) << "band " << b;
    }
}

// One soloed band mutes the other five; any listening band overrides solo, as in
// ListenOverridesSolo, where bands 0 and 1 are soloed yet only band 2 stays audible; a listening
// band stays audible even when also soloed and bypassed; bypass alone mutes nothing.
INSTANTIATE_TEST_SUITE_P (
    Queries, SoloStates,
    ::testing::Values (SoloCase { "NothingSet", {}, {}, {}, { false, false, false, false, false, false } },
                       SoloCase { "OnlyBand2Soloed", {}, { 1 }, {}, { true, false, true, true, true, true } },
                       SoloCase { "ListenOverridesSolo", { 2 }, { 0, 1 }, { 0 }, { true, true, false, true, true, true } },
                       SoloCase { "TwoBandsListen", { 2, 4 }, { 4 }, { 4 }, { true, true, false, true, false, true } },
                       SoloCase { "BypassAloneMutesNothing", {}, {}, { 1, 3 }, { false, false, false, false, false, false } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SortedCrossovers, FollowFrequencyOrderAndKeepParameterOrderForEqualFrequencies)
{
    auto processor = makePreparedProcessor (44100.0, 256);
    setParameter (*processor, "global_xover_1", 5000.0f);
    for (int n = 1; n <= numCrossovers; ++n)
        setParameter (*processor, "global_xover_width_" + juce::String (n), 0.1f * (float) n);

    // With xover_1 raised to 5000 Hz, the expected table puts the other four at 400, 1200, 3500
    // and 9000 Hz, so parameter 0 sorts fourth; each width is 0.1 x (index + 1), showing widths
    // travel with their crossover.
    const int expectedIndex[] { 1, 2, 3, 0, 4 };
    const float expectedFrequency[] { 400.0f, 1200.0f, 3500.0f, 5000.0f, 9000.0f };
    for (int i = 0; i < numCrossovers; ++i)
    {
        EXPECT_EQ (processor->getSortedCrossoverIndex (i), expectedIndex[i]) << i;
        EXPECT_NEAR (processor->getSortedCrossoverFrequency (i), expectedFrequency[i], 0.01f) << i;
        EXPECT_NEAR (processor->getSortedCrossoverWidth (i), 0.1f * (float) (expectedIndex[i] + 1), 1.0e-3f) << i;
    }

    // Equal frequencies keep parameter order; the top is held to 0.45 x 44100 Hz.
    setParameter (*processor, "global_xover_1", 1200.0f);
    // Copies xover_1's stored value instead of writing 1200 again, so both are exactly equal after
    // any rounding by the parameter.
    setParameter (*processor, "global_xover_3", getParameter (*processor, "global_xover_1"));
    setParameter (*processor, "global_xover_5", 20000.0f);

    // Now xover_2 at 400 Hz comes first, then xover_1 and xover_3 at 1200 Hz in parameter order,
    // then xover_4 and xover_5, the latter held to 0.45 x 44100 = 19845 Hz.
    const int equalIndex[] { 1, 0, 2, 3, 4 };
    for (int i = 0; i < numCrossovers; ++i)
        EXPECT_EQ (processor->getSortedCrossoverIndex (i), equalIndex[i]) << i;
    EXPECT_FLOAT_EQ (processor->getSortedCrossoverFrequency (4), (float) (0.45 * 44100.0));
}

namespace
{
    struct MakeupCase
    {
        const char* name;
        bool autoMakeup, toneMode;
        float wet;
        bool includesAutomatic;
    };

    class MakeupGain : public ::testing::TestWithParam<MakeupCase> {};
}

// Runs on an unprepared processor: band 4's makeup must be its 2 dB gain plus, with auto makeup
// on, the full computeAutoMakeupDb (-24, 4), not scaled by wet 0.5 or 0.2 and not changed by tone
// mode.
TEST_P (MakeupGain, IsGainPlusTheUnscaledAutomaticMakeup)
{
    const auto& c = GetParam();
    OstravelleAudioProcessor processor;
    setParameter (processor, "global_auto_makeup", c.autoMakeup ? 1.0f : 0.0f);
    setBandParameter (processor, 3, "gain", 2.0f);
    setBandParameter (processor, 3, "threshold", -24.0f);
    setBandParameter (processor, 3, "ratio", 4.0f);
    setBandParameter (processor, 3, "wet", c.wet);
    setBandParameter (processor, 3, "tone_mode", c.toneMode ? 1.0f : 0.0f);

    const auto automatic = computeAutoMakeupDb (-24.0f, 4.0f);
    // Keeps the automatic term far above the 1e-4 tolerance, so leaving it out cannot pass.
    ASSERT_GT (automatic, 1.0f);
    EXPECT_NEAR (processor.getBandMakeupGainDb (3), 2.0f + (c.includesAutomatic ? automatic : 0.0f), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Queries, MakeupGain,
                          ::testing::Values (MakeupCase { "AutoOff", false, false, 1.0f, false },
                                             MakeupCase { "AutoOnHalfWet", true, false, 0.5f, true },
                                             MakeupCase { "AutoOnToneShaper", true, true, 0.2f, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    // source takes raw parameter values: by the case names, 0 is Int and 1 Ext, and 3 upward key
    // from another band, with 4 meaning band 2 as noted above.
    struct ToneCase
    {
        const char* name;
        float toneMode, bypass, source;
        // Optional extra setup run after band 3's parameters, used here to close a key loop.
        std::function<void (OstravelleAudioProcessor&)> others;
        bool active;
    };

    class ToneShaperActivity : public ::testing::TestWithParam<ToneCase> {};
}

// Only band index 2 is checked: activity needs tone mode and a key of the band's own, and does not
// depend on bypass; a bypassed band keyed by another band is inactive.
TEST_P (ToneShaperActivity, IgnoresBypassAndNeedsAnOwnKey)
{
    const auto& c = GetParam();
    OstravelleAudioProcessor processor;
    setBandParameter (processor, 2, "tone_mode", c.toneMode);
    setBandParameter (processor, 2, "bypass", c.bypass);
    setBandParameter (processor, 2, "source", c.source);
    if (c.others)
        c.others (processor);

    EXPECT_EQ (processor.isToneShaperActive (2), c.active);
}

INSTANTIATE_TEST_SUITE_P (
    Queries, ToneShaperActivity,
    ::testing::Values (ToneCase { "BypassedWithIntKey", 1, 1, 0, {}, true },
                       ToneCase { "ExtKey", 1, 0, 1, {}, true },
                       ToneCase { "ToneModeOff", 0, 0, 0, {}, false },
                       ToneCase { "BypassedKeyedByAnotherBand", 1, 1, 3, {}, false },
                       // Bands 3 and 4 key each other: the loop resolves to Int.
                       ToneCase { "KeyLoopResolvesToInt", 1, 0, 6,
                                  [] (auto& p) { setBandParameter (p, 3, "source", 5.0f); }, true }),
    [] (const auto& info) { return std::string (info.param.name); });
