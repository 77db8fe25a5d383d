/*
 * Checks the processor's per-block audio path against references the tests build themselves. The
 * path test splits the same input with a separately built crossover network, weights the bands by
 * the expected audibility, and requires the output to match that sum after the reported latency.
 * Other tests cover the band-gain glide, the spectral tone path fading in and out, buffer reuse
 * across block sizes, the meters, sidechain channel mapping, tone frame combination and crossover
 * curves. ProcessorAccess and ProcessorProbe read internal state between blocks, so each check
 * follows the processBlock calls it depends on.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

struct BlockPathTag;

// Specialisation for this file's tag that gives the tests direct reach into processor members. It
// holds only a reference, so it must not outlive the processor it wraps.
template <>
struct ProcessorAccess<BlockPathTag>
{
    OstravelleAudioProcessor& p;

    // No range check: b must lie in [0, numBands).
    BandProcessor& band (int b) { return p.bands[(size_t) b]; }
    std::vector<SpectralFrame>& combinedFrames() { return p.combinedFrames; }
    int combinedFrameCount() const { return p.combinedFrameCount; }
    void combineToneFrames (int maxSpectralBin) { p.combineToneFrames (maxSpectralBin); }
    bool spectralCleared() const { return p.spectralCleared; }
    float spectralMixCurrent() const { return p.spectralMixCurrent; }
    // Channel 0's address in the delayed-sum buffer. A changed pointer between blocks means the
    // buffer was reallocated.
    const float* delayedSumMemory() const { return p.delayedSum.getReadPointer (0); }
};

namespace
{
    using BlockPathAccess = ProcessorAccess<BlockPathTag>;
    using BandWeights = std::array<float, numBands>;

    // Every band at full weight, so the expected output is the whole split summed back together.
    constexpr BandWeights allBands { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    // Every band's gain computer neutral and every tone shaper without cuts, so that the
    // band audio passes unchanged.
    void neutraliseBands (OstravelleAudioProcessor& processor)
    {
        for (int b = 0; b < numBands; ++b)
        {
            setBandParameter (processor, b, "ratio", 1.0f);
            setBandParameter (processor, b, "tone_depth", 0.0f);
        }
    }

    // The processor's six bands, split again by a network of our own with its crossovers.
    std::array<juce::AudioBuffer<float>, numBands> splitLikeTheProcessor (const OstravelleAudioProcessor& processor,
                                                                          const juce::AudioBuffer<float>& input,
                                                                          double sampleRate, int blockSize)
    {
        const auto numChannels = input.getNumChannels();
        const auto numSamples = input.getNumSamples();
        // Takes the processor's own sorted crossover frequencies, so both networks split at the
        // same points.
        const auto sorted = processor.getSortedCrossovers();

        CrossoverNetwork network;
        // The network is prepared before its targets are set, and it is prepared at the same size
        // the caller passes as blockSize.
        network.prepare (sampleRate, numChannels, blockSize);
        network.setTargets (sorted);

        std::array<juce::AudioBuffer<float>, numBands> bands, blockBands;
        for (auto& band : bands)
            band.setSize (numChannels, numSamples);

        // Runs the reference in chunks of blockSize so it sees block boundaries matching the
        // processor's prepared size. The last chunk is shorter when the length is not a multiple,
        // e.g. 1000 samples at 256 give 256, 256, 256 and 232.
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto length = juce::jmin (blockSize, numSamples - start);
            juce::AudioBuffer<float> block (numChannels, length);
            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, input, c, start, length);

            // The band buffers are resized to each chunk's length because the network writes one
            // buffer per band of the block's size.
            for (auto& band : blockBands)
                band.setSize (numChannels, length);

            // The same network object carries its filter state from chunk to chunk, as a
            // continuous stream would.
            network.process (block, blockBands);

            for (int b = 0; b < numBands; ++b)
                for (int c = 0; c < numChannels; ++c)
                    bands[(size_t) b].copyFrom (c, start, blockBands[(size_t) b], c, 0, length);
        }

        return bands;
    }

    // Takes its shape from band 0, so every band must have at least as many channels and samples.
    // Bands with weight 0 are skipped rather than added at zero gain.
    juce::AudioBuffer<float> weightedSum (const std::array<juce::AudioBuffer<float>, numBands>& bands, const BandWeights& weights)
    {
        juce::AudioBuffer<float> sum (bands[0].getNumChannels(), bands[0].getNumSamples());
        sum.clear();
        for (size_t b = 0; b < bands.size(); ++b)
            if (weights[b] != 0.0f)
                for (int c = 0; c < sum.getNumChannels(); ++c)
                    sum.addFrom (c, 0, bands[b], c, 0, sum.getNumSamples(), weights[b]);
        return sum;
    }

    // Silence first, so that audibility glides started by the first block end before the signal.
    juce::AudioBuffer<float> makePrerolledNoise (int channels, int preroll, int length, float amplitude)
    {
        // A fixed seed of 7 gives the same noise on every run.
        const auto noise = makeNoise (channels, length, amplitude, 7);
        juce::AudioBuffer<float> input (channels, preroll + length);
        input.clear();
        for (int c = 0; c < channels; ++c)
            input.copyFrom (c, preroll, noise, c, 0, length);
        return input;
    }

    // A parameter set for the audible-path test. Each modifier copies the case, changes one field
    // and returns the copy, so chained calls build a case without touching the ones they started
    // from.
    struct PathCase
    {
        std::string name;
        double sampleRate = 48000.0;
        int channels = 2;
        float lookaheadMs = 0.0f;
        float outputMix = 1.0f;
        float trimDb = 0.0f;
        int hostBlock = 256;
        bool editorOpen = false;
        std::function<void (OstravelleAudioProcessor&)> setup;
        BandWeights expected = allBands;   // weights of the crossover's bands in the output

        // Sets the sample rate and channel count together, since the cases that change one always
        // state both.
        PathCase at (double rate, int numChannels) const { auto c = *this; c.sampleRate = rate; c.channels = numChannels; return c; }
        PathCase lookahead (float ms) const { auto c = *this; c.lookaheadMs = ms; return c; }
        PathCase mix (float m) const { auto c = *this; c.outputMix = m; return c; }
        PathCase trim (float db) const { auto c = *this; c.trimDb = db; return c; }
        PathCase hostBlocksOf (int n) const { auto c = *this; c.hostBlock = n; return c; }
        PathCase withEditor() const { auto c = *this; c.editorOpen = true; return c; }

        // Installs the parameter setup and the band weights it should produce in one step, so a
        // setup never runs with the default weights.
        PathCase hearing (std::function<void (OstravelleAudioProcessor&)> s, BandWeights w) const
        {
            auto c = *this;
            c.setup = std::move (s);
            c.expected = w;
            return c;
        }
    };

    // Lets googletest print a failing parameter by its case name instead of a byte dump.
    void PrintTo (const PathCase& c, std::ostream* os) { *os << c.name; }

    PathCase pathCase (const char* name)
    {
        PathCase c;
        c.name = name;
        return c;
    }

    // Indices 0 and 3 are bands 1 and 4; the matching cases expect weights { 1, 0, 0, 1, 0, 0 }.
    void soloBands1And4 (OstravelleAudioProcessor& p)
    {
        setBandParameter (p, 0, "solo", 1.0f);
        setBandParameter (p, 3, "solo", 1.0f);
    }

    // Band 2 keyed by band 4 and listened to: its key, not its audio, is heard, and solo is ignored.
    void listenToBand2KeyedByBand4 (OstravelleAudioProcessor& p)
    {
        setBandParameter (p, 1, "source", 6.0f);
        setBandParameter (p, 1, "listen", 1.0f);
        // Band 1 is soloed as well. The cases using this setup still expect only index 3 to be
        // heard, which is how the test shows that solo is ignored while a band listens.
        setBandParameter (p, 0, "solo", 1.0f);
    }

    class AudiblePath : public ::testing::TestWithParam<PathCase> {};
}

// The output is the crossover's split, weighted by audibility, exactly at the reported latency.
TEST_P (AudiblePath, ReachesTheOutputAtTheReportedLatency)
{
    const auto& c = GetParam();
    // The processor is always prepared at 256 samples. Host block sizes vary by case, but the
    // reference split runs at this prepared size.
    constexpr int preparedBlock = 256;
    auto processor = makePreparedProcessor (c.sampleRate, preparedBlock, c.channels);
    neutraliseBands (*processor);
    // Lookahead is set before the latency is read. The latency assertion ties the reported value
    // to the largest possible lookahead, so it must not change with this setting.
    setParameter (*processor, "global_lookahead_ms", c.lookaheadMs);
    setParameter (*processor, "global_output_mix", c.outputMix);
    setParameter (*processor, "global_master_trim", c.trimDb);
    if (c.setup)
        c.setup (*processor);
    if (c.editorOpen)
        processor->editorOpened();

    // A ratio snapped just above 1 would compress by a hair.
    ASSERT_LE (getParameter (*processor, "band1_ratio"), 1.0f);

    const auto latency = processor->getLatencySamples();
    // The test requires the reported latency to equal the probe's maximum lookahead in samples
    // plus a fixed 4094 samples.
    ASSERT_EQ (latency, ProcessorProbe (*processor).maxLookaheadSamples() + 4094);

    // 1024 samples of silence, then enough noise to cover the latency plus 2048 samples of checked
    // output.
    const auto input = makePrerolledNoise (c.channels, 1024, latency + 2048, 0.5f);
    const auto output = processInBlocks (*processor, input, c.hostBlock);

    // The output mix does not enter the expectation. With neutral bands, every mix from 0 to 1
    // must yield the same weighted sum, so dry and wet must agree, including under solo and
    // listen.
    auto expected = weightedSum (splitLikeTheProcessor (*processor, input, c.sampleRate, preparedBlock), c.expected);
    // Converts the trim from dB to a linear gain, e.g. -18 dB gives 10^(-0.9), about 0.126.
    expected.applyGain (std::pow (10.0f, 0.05f * c.trimDb));

    for (int ch = 0; ch < c.channels; ++ch)
    {
        // Everything before the latency must be exact zeros, not merely quiet.
        EXPECT_EQ (output.getMagnitude (ch, 0, latency), 0.0f) << "channel " << ch;
        // Compares the output with the reference at an offset of latency samples.
        EXPECT_LT (maxDifference (expected, ch, output, ch, latency), 1.0e-6f) << "channel " << ch;
        // Requires real signal after the latency, so a silent output cannot pass the match above.
        EXPECT_GT (output.getMagnitude (ch, latency, output.getNumSamples() - latency), 0.01f) << "channel " << ch;
    }
}

// The generator names each test after its case's name, so names must stay valid googletest
// identifiers, letters, digits and underscores, as in "Lookahead2_5".
INSTANTIATE_TEST_SUITE_P (
    BlockPath, AudiblePath,
    ::testing::Values (
        pathCase ("Lookahead0"),
        pathCase ("Lookahead2_5").lookahead (2.5f),
        pathCase ("Lookahead5").lookahead (5.0f),
        pathCase ("Lookahead5At44k").at (44100.0, 2).lookahead (5.0f),
        pathCase ("DryOnly").lookahead (2.5f).mix (0.0f),
        pathCase ("HalfMix").lookahead (5.0f).mix (0.5f),
        pathCase ("MonoHalfMix").at (48000.0, 1).lookahead (2.5f).mix (0.5f),
        pathCase ("HostBlocksAboveThePreparedSize").lookahead (2.5f).mix (0.5f).hostBlocksOf (1000),
        pathCase ("EditorOpen").lookahead (2.5f).mix (0.5f).withEditor(),
        pathCase ("TrimMinus18").lookahead (2.5f).trim (-18.0f),
        pathCase ("SoloWet").lookahead (2.5f).hearing (soloBands1And4, { 1, 0, 0, 1, 0, 0 }),
        pathCase ("SoloDry").lookahead (2.5f).mix (0.0f).hearing (soloBands1And4, { 1, 0, 0, 1, 0, 0 }),
        // The tone shaper of band 6 stays out of the path while a band listens.
        pathCase ("ListenWet").lookahead (2.5f).hearing ([] (auto& p)
                                                         {
                                                             // The tone shaper of band index 5 is switched on
                                                             // here, yet the expected weights leave it unheard.
                                                             listenToBand2KeyedByBand4 (p);
                                                             setBandParameter (p, 5, "tone_mode", 1.0f);
                                                         },
                                                         { 0, 0, 0, 1, 0, 0 }),
        pathCase ("ListenDry").lookahead (5.0f).mix (0.0f).hearing (listenToBand2KeyedByBand4, { 0, 0, 0, 1, 0, 0 }),
        pathCase ("ListenTwoBandsMono").at (48000.0, 1).lookahead (2.5f).mix (0.5f).hearing ([] (auto& p)
                                                         {
                                                             // Two listening bands are both heard and all others
                                                             // are silent, on a mono processor at half mix.
                                                             setBandParameter (p, 0, "listen", 1.0f);
                                                             setBandParameter (p, 4, "listen", 1.0f);
                                                         },
                                                         { 1, 0, 0, 0, 1, 0 })),
    [] (const auto& info) { return info.param.name; });

namespace
{
    // Takes the buffer by value so temporaries can be passed and the caller's buffer is left as it
    // was.
    void processOneBlock (OstravelleAudioProcessor& processor, juce::AudioBuffer<float> block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    class AudibilityGlide : public ::testing::TestWithParam<int> {};
}

TEST_P (AudibilityGlide, LandsWithinTheRampLengthInBlocks)
{
    const auto n = GetParam();
    auto processor = makePreparedProcessor (48000.0, n);
    ProcessorProbe probe (*processor);
    const auto rampLength = probe.bandRampLength();
    // Ceiling division: the number of whole blocks that cover the ramp. For example, a 250-sample
    // ramp at n = 100 needs 3 blocks.
    const auto blocksToLand = (rampLength + n - 1) / n;

    // One block runs before the change, so the solo lands on a processor that is already running.
    processOneBlock (*processor, makeNoise (2, n, 0.5f, 1));
    // Soloing index 2 sends every other band's gain towards 0 while index 2 stays at 1.
    setBandParameter (*processor, 2, "solo", 1.0f);

    for (int block = 1; block <= blocksToLand; ++block)
    {
        processOneBlock (*processor, makeNoise (2, n, 0.5f, block + 1));

        if (block == 1 && n < rampLength)
        {
            // One step divisor for the whole block: a geometric approach.
            EXPECT_NEAR (probe.bandGainCurrent()[0], std::pow (1.0f - 1.0f / (float) rampLength, (float) n), 1.0e-4f);
            EXPECT_EQ (probe.bandGainCurrent()[2], 1.0f);
        }

        // Before the final block the glide must still be under way, with band 0 not yet at zero
        // and samples still remaining.
        if (block < blocksToLand)
        {
            EXPECT_GT (probe.bandGainCurrent()[0], 0.0f) << "block " << block;
            EXPECT_GT (probe.bandRampRemaining(), 0) << "block " << block;
        }
    }

    // Once the ramp is used up, the gains must land exactly on 0 and 1, not merely near them.
    EXPECT_EQ (probe.bandRampRemaining(), 0);
    for (int b = 0; b < numBands; ++b)
        EXPECT_EQ (probe.bandGainCurrent()[(size_t) b], b == 2 ? 1.0f : 0.0f) << "band " << b;
}

// Sizes below, near and above typical ramp lengths, including sizes that are not powers of two.
INSTANTIATE_TEST_SUITE_P (BlockSizes, AudibilityGlide, ::testing::Values (16, 64, 100, 576, 1000));

TEST (AudibilityGlide, ChangeInTheMiddleRestartsFromTheCurrentGains)
{
    constexpr int n = 64;
    auto processor = makePreparedProcessor (48000.0, n);
    ProcessorProbe probe (*processor);
    const auto rampLength = probe.bandRampLength();

    // Listening to index 2 starts a glide. Three 64-sample blocks leave band 0 part way down,
    // which the two assertions below confirm.
    setBandParameter (*processor, 2, "listen", 1.0f);
    for (int block = 0; block < 3; ++block)
        processOneBlock (*processor, makeNoise (2, n, 0.5f, block));

    const auto gainsBefore = probe.bandGainCurrent();
    ASSERT_GT (gainsBefore[0], 0.0f);
    ASSERT_LT (gainsBefore[0], 1.0f);

    // A second listen mid-glide. Index 0 now heads back to 1 from wherever it was, instead of
    // jumping.
    setBandParameter (*processor, 0, "listen", 1.0f);
    processOneBlock (*processor, makeNoise (2, n, 0.5f, 9));

    // The ramp restarts at full length, so after one block of n samples there are R - n left.
    EXPECT_EQ (probe.bandRampRemaining(), rampLength - n);
    // The fraction of the remaining distance covered in one block of n samples.
    const auto step = 1.0f - std::pow (1.0f - 1.0f / (float) rampLength, (float) n);
    // Band 0 closes that fraction of its gap to 1, while band 1 loses the same fraction of its
    // gain on the way to 0.
    EXPECT_NEAR (probe.bandGainCurrent()[0], gainsBefore[0] + (1.0f - gainsBefore[0]) * step, 1.0e-4f);
    EXPECT_NEAR (probe.bandGainCurrent()[1], gainsBefore[1] * (1.0f - step), 1.0e-4f);
}

namespace
{
    // Summed gain of a sqrt crossfade between two equal signals at weight w. It is 1 at w = 0 and
    // at w = 1, and sqrt(0.5) * 2, about 1.414, at w = 0.5.
    float equalPowerGain (float w) { return std::sqrt (1.0f - w) + std::sqrt (w); }

    // With every tone shaper cut at 0 dB the engine's output is the direct signal, so the
    // crossfade shows as the equal-power gain sqrt(1 - w) + sqrt(w) against the output of a
    // processor without tone shaper.
    float worstDeviationFromWeight (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference,
                                    int start, int end, const std::function<float (int)>& weight)
    {
        float worst = 0.0f;
        // Channels come from output, so reference needs at least as many. The weight is looked up
        // by absolute sample index.
        for (int c = 0; c < output.getNumChannels(); ++c)
            for (int i = start; i < end; ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (c, i) - equalPowerGain (weight (i)) * reference.getSample (c, i)));
        return worst;
    }

    float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
    {
        float worst = 0.0f;
        // Channels are taken from a, so b must have at least as many.
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = start; i < end; ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }

    // The tone-shaper processor's output next to that of an identical processor left without the
    // tone shaper, both fed the same input.
    struct SpectralSwitchRun
    {
        juce::AudioBuffer<float> withTone, reference;
    };

    // Band 6 runs its tone shaper from the first block; toneOffAt >= 0 switches it off at that sample.
    SpectralSwitchRun runSpectralSwitch (int blockSize, int numSamples, int toneOffAt,
                                         std::unique_ptr<OstravelleAudioProcessor>* keepWithTone = nullptr)
    {
        // Both processors are prepared alike and neutralised alike. Only band index 5's tone mode
        // differs, so any difference between them comes from the tone path.
        auto withTone = makePreparedProcessor (48000.0, blockSize);
        auto reference = makePreparedProcessor (48000.0, blockSize);
        neutraliseBands (*withTone);
        neutraliseBands (*reference);
        setBandParameter (*withTone, 5, "tone_mode", 1.0f);

        const auto input = makeNoise (2, numSamples, 0.25f, 3);
        SpectralSwitchRun run;
        // The callback sees each block's start sample, so toneOffAt only fires when it is a
        // multiple of blockSize. The value -1 never fires.
        run.withTone = processInBlocks (*withTone, input, blockSize, [&] (int start)
        {
            if (start == toneOffAt)
                setBandParameter (*withTone, 5, "tone_mode", 0.0f);
        });
        run.reference = processInBlocks (*reference, input, blockSize);

        // Hands the tone processor back so a test can read its state after the run.
        if (keepWithTone != nullptr)
            *keepWithTone = std::move (withTone);
        return run;
    }
}

TEST (SpectralSwitch, SwitchOnHoldsThenFadesIn)
{
    constexpr int hold = 6143, fadeIn = 2048;
    // At 256-sample blocks this processes 6143 + 2048 + 1024 samples with the tone path never
    // switched off.
    const auto run = runSpectralSwitch (256, hold + fadeIn + 1024, -1);

    // Silent hold, and the fade's first sample still weighs 0.
    EXPECT_EQ (worstDifference (run.withTone, run.reference, 0, hold + 1), 0.0f);
    EXPECT_GT (worstDifference (run.withTone, run.reference, hold + 1, hold + 2), 0.0f);

    // The ramp has reached 1 long before; the fade-in is (1 - remaining / length)^2.
    const auto fadeWeight = [] (int i) { const auto x = (float) (i - hold) / (float) fadeIn; return x * x; };
    EXPECT_LT (worstDeviationFromWeight (run.withTone, run.reference, hold + 1, hold + fadeIn + 1, fadeWeight), 1.0e-4f);
    // Past the fade the weight is 1 and the gain is 1, so the output matches the reference again.
    EXPECT_LT (worstDeviationFromWeight (run.withTone, run.reference, hold + fadeIn + 1, run.reference.getNumSamples(),
                                         [] (int) { return 1.0f; }), 1.0e-4f);
}

namespace
{
    class SpectralSwitchOff : public ::testing::TestWithParam<int> {};
}

// The switch-off clears the engine's primed flag; the engine primes itself again 32 samples later.
TEST_P (SpectralSwitchOff, FollowsTheRampAfterTheEngineHasPrimedAgain)
{
    const auto blockSize = GetParam();
    constexpr int switchOff = 9216, rampLength = 2304;
    std::unique_ptr<OstravelleAudioProcessor> processor;
    // 9216 is a multiple of both 16 and 64, so the switch-off falls on a block start for each
    // parameter.
    const auto run = runSpectralSwitch (blockSize, switchOff + rampLength + 512, switchOff, &processor);

    // Before the switch-off the weight must be 1 throughout, so the tone path starts from fully
    // on.
    ASSERT_LT (worstDeviationFromWeight (run.withTone, run.reference, switchOff - 512, switchOff,
                                         [] (int) { return 1.0f; }), 1.0e-4f) << "spectral path fully on before the switch-off";

    const auto firstBlockDifference = worstDifference (run.withTone, run.reference, switchOff, switchOff + 16);
    // The test requires 16-sample blocks to show no difference in their first block, while
    // 64-sample blocks already follow the ramp.
    if (blockSize < 32)
        EXPECT_EQ (firstBlockDifference, 0.0f) << "weight 0 in the block of the switch-off";
    else
        EXPECT_GT (firstBlockDifference, 1.0e-3f) << "weight follows the ramp from the switch-off on";

    // Past the first 16 samples, both block sizes must differ from the reference.
    EXPECT_GT (worstDifference (run.withTone, run.reference, switchOff + 16, switchOff + 32), 1.0e-3f);

    // Linear fall from the switch-off. At i = switchOff + 1151 the weight is 1 - 1152/2304 = 0.5,
    // giving a gain of about 1.414.
    const auto rampWeight = [] (int i) { return 1.0f - (float) (i - switchOff + 1) / (float) rampLength; };
    EXPECT_LT (worstDeviationFromWeight (run.withTone, run.reference, switchOff + 32, switchOff + rampLength - 1, rampWeight), 1.0e-4f);
    // From weight 0 onwards the output must equal the reference bit for bit.
    EXPECT_EQ (worstDifference (run.withTone, run.reference, switchOff + rampLength - 1, run.reference.getNumSamples()), 0.0f);

    // After the ramp, the test expects the tone state flagged cleared and its mix at exactly 0.
    BlockPathAccess access { *processor };
    EXPECT_TRUE (access.spectralCleared());
    EXPECT_EQ (access.spectralMixCurrent(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, SpectralSwitchOff, ::testing::Values (16, 64));

// Shorter blocks first must not leave a buffer that a later block of the prepared size outgrows.
TEST (BlockBuffers, KeepTheirMemoryForAnyBlockWithinThePreparedSize)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    BlockPathAccess access { *processor };

    // A short block comes first. The address after it must hold for every later size up to the
    // prepared 512, including 1 sample and a return to 512.
    processOneBlock (*processor, makeNoise (2, 64, 0.5f, 1));
    const auto* memory = access.delayedSumMemory();

    for (int n : { 512, 100, 1, 512 })
    {
        processOneBlock (*processor, makeNoise (2, n, 0.5f, n));
        EXPECT_EQ (access.delayedSumMemory(), memory) << "after a block of " << n;
    }
}

TEST (BlockMeters, ZeroSampleBlockPublishesTheFloors)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    processor->editorOpened();
    // Enough 256-sample blocks to pass the latency, so the output meters see processed signal
    // before the zero-length block.
    const auto blocksPastTheLatency = processor->getLatencySamples() / 256 + 1;
    for (int block = 0; block < blocksPastTheLatency; ++block)
        processOneBlock (*processor, makeNoise (2, 256, 0.5f, block));

    ASSERT_GT (processor->getOutputPeakDb(), -20.0f);
    ASSERT_GT (processor->getInputPeakDb(), -20.0f);
    ASSERT_GT (processor->getOutputRmsDb(), -40.0f);
    const auto inputSpectrum = processor->getInputSpectrum();

    // A zero-sample block must still publish: peaks drop to -100 dB and RMS to -96 dB, while the
    // input spectrum is left as it was.
    processOneBlock (*processor, juce::AudioBuffer<float> (2, 0));

    EXPECT_EQ (processor->getInputPeakDb(), -100.0f);
    EXPECT_EQ (processor->getOutputPeakDb(), -100.0f);
    EXPECT_EQ (processor->getInputRmsDb(), -96.0f);
    EXPECT_EQ (processor->getOutputRmsDb(), -96.0f);
    EXPECT_EQ (processor->getInputSpectrum(), inputSpectrum);
}

TEST (BlockMeters, SilenceReadsTheFloorsAndAFullScaleSquareReadsZero)
{
    auto processor = makePreparedProcessor (48000.0, 256);
    processor->editorOpened();

    // Unlike the empty block above, a block of real silence must read -100 dB for RMS as well as
    // peak.
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    processOneBlock (*processor, silence);
    EXPECT_EQ (processor->getInputPeakDb(), -100.0f);
    EXPECT_EQ (processor->getInputRmsDb(), -100.0f);

    juce::AudioBuffer<float> square (2, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            square.setSample (c, i, (i / 8) % 2 == 0 ? 1.0f : -1.0f);
    processOneBlock (*processor, square);
    EXPECT_NEAR (processor->getInputPeakDb(), 0.0f, 1.0e-5f);
    EXPECT_NEAR (processor->getInputRmsDb(), 0.0f, 1.0e-5f);
}

namespace
{
    struct SidechainCase
    {
        const char* name;
        // hostChannels is the width of the buffer passed in: main plus sidechain channels, except
        // in the no-sidechain case, which sends extra channels anyway.
        int mainChannels, sidechainChannels, hostChannels;
    };

    class SidechainCapture : public ::testing::TestWithParam<SidechainCase> {};
}

TEST_P (SidechainCapture, FeedsEveryKeyChannel)
{
    const auto& c = GetParam();
    auto processor = makePreparedProcessor (48000.0, 128, c.mainChannels, c.sidechainChannels);

    // Host channels past the main bus carry a distinct signal each.
    const auto hostInput = makeNoise (c.hostChannels, 128, 0.5f, 11);
    processOneBlock (*processor, hostInput);

    auto& sidechain = ProcessorProbe (*processor).sidechainCopy();
    // The key copy always has as many channels as the main bus, whatever the sidechain width.
    ASSERT_EQ (sidechain.getNumChannels(), c.mainChannels);

    for (int ch = 0; ch < c.mainChannels; ++ch)
    {
        if (c.sidechainChannels == 0)
        {
            EXPECT_EQ (sidechain.getMagnitude (ch, 0, 128), 0.0f) << "channel " << ch;
            continue;
        }

        // Key channel ch reads the host channel after the main bus, clamped to the last sidechain
        // channel. With stereo main and mono sidechain, both keys read host channel 2; with mono
        // main and stereo sidechain, key 0 reads host channel 1.
        const auto hostChannel = c.mainChannels + juce::jmin (ch, c.sidechainChannels - 1);
        EXPECT_EQ (maxDifference (sidechain, ch, hostInput, hostChannel), 0.0f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, SidechainCapture,
                          ::testing::Values (SidechainCase { "MonoSidechainFeedsBothKeys", 2, 1, 3 },
                                             SidechainCase { "StereoSidechainMapsChannelToChannel", 2, 2, 4 },
                                             SidechainCase { "MonoMainStereoSidechain", 1, 2, 3 },
                                             SidechainCase { "NoSidechainBusIsSilentWhateverTheHostSends", 2, 0, 4 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ToneFrameCombination, BlendsTheBandsCutsPerBin)
{
    auto processor = makePreparedProcessor (48000.0, 1024);
    BlockPathAccess access { *processor };
    const auto maxBin = computeMaxSpectralBin (48000.0);
    // The test requires room for three combined frames, and frame 2 checks that unused frames are
    // left alone.
    ASSERT_EQ (access.combinedFrames().size(), 3u);

    // Bands 1, 2 and 4 are tone-eligible; band 3 has tone mode on but is bypassed.
    for (int b : { 0, 1, 2, 3 })
        setBandParameter (*processor, b, "tone_mode", 1.0f);
    setBandParameter (*processor, 2, "bypass", 1.0f);

    // Zeroed queues mean "no cut" everywhere except the bins set below. The -50 fill marks any
    // combined frame the combination leaves untouched.
    for (int b = 0; b < numBands; ++b)
        for (auto& frame : access.band (b).toneFrameQueue)
            frame.fill (0.0f);
    for (auto& frame : access.combinedFrames())
        frame.fill (-50.0f);

    auto& first = access.band (0);
    auto& second = access.band (1);
    auto& bypassed = access.band (2);
    auto& idle = access.band (3);
    // The largest count among eligible bands is 2, which sets the combined frame count checked
    // below.
    first.toneFramesThisBlock = 2;
    second.toneFramesThisBlock = 1;
    bypassed.toneFramesThisBlock = 2;
    idle.toneFramesThisBlock = 0;
    idle.toneCleared = true;

    first.toneFrameQueue[0][10] = -10.0f;     // one band: its own cut
    first.toneFrameQueue[0][20] = -12.0f;     // two bands: weighted mean blended with the deepest
    second.toneFrameQueue[0][20] = -24.0f;
    first.toneFrameQueue[0][30] = -0.0005f;   // below 0.001 dB: no cut
    first.toneFrameQueue[0][40] = -100.0f;    // beyond 72 dB: 72
    first.toneFrameQueue[0][50] = 5.0f;       // a boost counts for nothing
    second.toneFrameQueue[0][70] = -9.0f;     // the band with one frame repeats it in frame 1
    bypassed.toneFrameQueue[0][80] = -20.0f;  // not eligible
    idle.toneFrameQueue[0][90] = -20.0f;      // no frame this block, tone state cleared
    first.toneFrameQueue[0][(size_t) maxBin] = -5.0f;
    first.toneFrameQueue[0][(size_t) maxBin + 1] = -5.0f;
    first.toneFrameQueue[1][60] = -6.0f;

    access.combineToneFrames (maxBin);
    ASSERT_EQ (access.combinedFrameCount(), 2);

    const auto& frame0 = access.combinedFrames()[0];
    const auto& frame1 = access.combinedFrames()[1];
    EXPECT_FLOAT_EQ (frame0[10], -10.0f);
    // The test pins -22.52 within 0.005. That is deeper than the mean of -12 and -24 (-18) but not
    // as deep as the deepest cut.
    EXPECT_NEAR (frame0[20], -22.52f, 0.005f);
    EXPECT_EQ (frame0[30], 0.0f);
    EXPECT_FLOAT_EQ (frame0[40], -72.0f);
    EXPECT_EQ (frame0[50], 0.0f);
    EXPECT_FLOAT_EQ (frame0[70], -9.0f);
    EXPECT_EQ (frame0[80], 0.0f);
    EXPECT_EQ (frame0[90], 0.0f);
    // maxBin itself is combined, while maxBin + 1 and beyond are zeroed, as is bin 2048.
    EXPECT_FLOAT_EQ (frame0[(size_t) maxBin], -5.0f);
    EXPECT_EQ (frame0[(size_t) maxBin + 1], 0.0f);
    EXPECT_EQ (frame0[2048], 0.0f);

    // Frame 1 takes band 0's second frame and band 1's repeated first frame. Bin 20 is therefore
    // band 1's -24 alone, and bin 10 has no cut.
    EXPECT_FLOAT_EQ (frame1[60], -6.0f);
    EXPECT_FLOAT_EQ (frame1[70], -9.0f);
    EXPECT_FLOAT_EQ (frame1[20], -24.0f);
    EXPECT_EQ (frame1[10], 0.0f);

    // Frames past the count keep what they held.
    EXPECT_EQ (access.combinedFrames()[2][10], -50.0f);
}

TEST (ToneFrameCombination, HighestSpectralBinFollowsTheSampleRate)
{
    // The test pins the highest bin for each rate. Both 44100 and 22050 yield 1844.
    const std::pair<double, int> cases[] { { 48000.0, 1707 }, { 44100.0, 1844 }, { 96000.0, 854 }, { 22050.0, 1844 } };
    for (const auto& [rate, bin] : cases)
        EXPECT_EQ (computeMaxSpectralBin (rate), bin) << rate;
}

TEST (CrossoverCurves, ChangeNothingInTheOutput)
{
    const auto input = makeNoise (2, 4096, 0.5f, 5);
    juce::AudioBuffer<float> outputs[3];

    for (int curve = 0; curve < 3; ++curve)
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        // Every crossover gets the same curve value, 0, 1 or 2, on a fresh processor.
        for (int n = 1; n <= numCrossovers; ++n)
            setParameter (*processor, "global_xover_curve_" + juce::String (n), (float) curve);
        outputs[curve] = processInBlocks (*processor, input, 512);
    }

    for (int c = 0; c < 2; ++c)
    {
        // With default parameters, the outputs for curves 0 and 2 must equal the output for curve
        // 1 sample for sample.
        EXPECT_EQ (maxDifference (outputs[0], c, outputs[1], c), 0.0f);
        EXPECT_EQ (maxDifference (outputs[2], c, outputs[1], c), 0.0f);
    }
}
