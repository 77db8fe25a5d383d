// What hosts do to the processor that the hosted module cannot show: blocks longer than
// announced (JUCE's VST3 client copies every block into buffers of the announced size, which a
// longer one overruns), the inner state after bad input, key cut-offs that jump on every
// sample, and damaged values in a restored state block.
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

// Tag type only selects this file's ProcessorAccess specialisation.
struct RobustnessTag;

template <>
struct ProcessorAccess<RobustnessTag>
{
    OstravelleAudioProcessor& p;

    // Every float of signal state that a bad sample could reach, by name.
    std::vector<std::pair<std::string, std::vector<float>>> signalState() const
    {
        // Each entry pairs a label with a copy of the floats; band labels count from 1, which the
        // key filter test relies on when it picks band 1 by prefix.
        std::vector<std::pair<std::string, std::vector<float>>> state;
        const auto add = [&state] (std::string name, const float* values, size_t count)
        {
            state.emplace_back (std::move (name), std::vector<float> (values, values + count));
        };

        for (size_t b = 0; b < p.bands.size(); ++b)
        {
            const auto& band = p.bands[b];
            const auto prefix = "band " + std::to_string (b + 1) + " ";
            add (prefix + "detector", band.detectorState.data(), band.detectorState.size());
            add (prefix + "gain", band.gainDb.data(), band.gainDb.size());
            add (prefix + "tone curve", band.toneCurveDb.data(), band.toneCurveDb.size());
            add (prefix + "tone history", band.toneHistory.data(), band.toneHistory.size());
            add (prefix + "tone hop", band.toneHopFifo.data(), band.toneHopFifo.size());
            // One entry per lookahead line and per split channel, so the number of entries follows
            // the processor's channel layout.
            for (const auto& line : band.lookaheadLine)
                add (prefix + "lookahead", line.data(), line.size());
            for (int c = 0; c < p.bandSplit[b].getNumChannels(); ++c)
                add (prefix + "split", p.bandSplit[b].getReadPointer (c), (size_t) p.bandSplit[b].getNumSamples());
        }

        add ("spectral gains", p.smoothedGainDb.data(), p.smoothedGainDb.size());
        // The spectral and delay buffers are read for two channels only.
        for (size_t c = 0; c < 2; ++c)
        {
            add ("spectral frame", p.stftFrame[c].data(), p.stftFrame[c].size());
            add ("overlap-add", p.olaBuffer[c].data(), p.olaBuffer[c].size());
            add ("spectral output", p.outputRing[c].data(), p.outputRing[c].size());
            add ("alignment", p.alignRing[c].data(), p.alignRing[c].size());
            add ("dry line", p.dryLines[c].data(), p.dryLines[c].size());
            add ("lookahead line", p.lookaheadLines[c].data(), p.lookaheadLines[c].size());
        }

        return state;
    }
};

namespace
{
    using RobustnessAccess = ProcessorAccess<RobustnessTag>;

    // Runs the input through the processor in blocks whose lengths cycle through lengths.
    juce::AudioBuffer<float> processInLengths (OstravelleAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                               const std::vector<int>& lengths)
    {
        // Works on a copy: each block is a view into it built from an offset pointer array, so
        // processBlock writes in place and the returned buffer holds the whole output.
        auto audio = input;
        juce::MidiBuffer midi;
        size_t next = 0;

        for (int start = 0; start < audio.getNumSamples();)
        {
            // Lengths cycle and the last block is cut to what remains; 3000 samples with { 2000,
            // 513 } go as 2000, 513 and 487.
            const auto length = juce::jmin (lengths[next++ % lengths.size()], audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            processor.processBlock (block, midi);
            start += length;
        }

        return audio;
    }

    // Checks only the first numChannels channels, so sidechain channels in the buffer are ignored.
    bool allFinite (const juce::AudioBuffer<float>& audio, int numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return false;

        return true;
    }

    // Steady settings that use every stage but the spectral path: compressing and expanding
    // bands, keys from the sidechain with their filters, mid/side, lookahead and a dry share.
    void useEveryStageButTheSpectralPath (OstravelleAudioProcessor& processor)
    {
        setBandParameter (processor, 1, "source", 1.0f);
        setBandParameter (processor, 1, "key_hp", 300.0f);
        setBandParameter (processor, 2, "source", 2.0f);
        setBandParameter (processor, 2, "detector", 1.0f);
        setBandParameter (processor, 3, "image", 1.0f);
        setBandParameter (processor, 4, "ratio", -4.0f);
        setBandParameter (processor, 5, "source", 1.0f);
        setBandParameter (processor, 5, "inverse_sc", 1.0f);
        setParameter (processor, "global_lookahead_ms", 2.0f);
        setParameter (processor, "global_auto_makeup", 1.0f);
        setParameter (processor, "global_output_mix", 0.8f);
    }

    // Loud bursts over a quieter bed on the main input, noise on the sidechain.
    juce::AudioBuffer<float> makeBurstsWithSidechain (int numSamples)
    {
        // Channels 0 and 1 are the main input, 2 and 3 the sidechain; the first 600 of every 3000
        // main samples keep full level, a 12.5 ms burst every 62.5 ms at 48 kHz, and the rest
        // drops to a tenth.
        auto audio = makeNoise (4, numSamples, 0.5f, 5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, audio.getSample (c, i) * (i % 3000 < 600 ? 1.0f : 0.1f));
        return audio;
    }

    // preparedBlock is the size announced at preparation; lengths are the host's block lengths,
    // several far longer than that.
    struct LongBlockCase
    {
        const char* name;
        int preparedBlock;
        std::vector<int> lengths;
    };

    // Lets GoogleTest print the case by its name instead of a byte dump.
    void PrintTo (const LongBlockCase& c, std::ostream* os) { *os << c.name; }

    class LongHostBlocks : public ::testing::TestWithParam<LongBlockCase> {};
}

// 1.5 s of bursts fed in blocks longer than announced must match, within 1e-4, a reference fed
// steady 512-sample blocks.
TEST_P (LongHostBlocks, SoundLikeTheSameSignalInSteadyBlocks)
{
    const auto& c = GetParam();
    const auto input = makeBurstsWithSidechain (3 * 48000 / 2);

    auto processor = makePreparedProcessor (48000.0, c.preparedBlock, 2, 2);
    useEveryStageButTheSpectralPath (*processor);
    const auto output = processInLengths (*processor, input, c.lengths);

    auto reference = makePreparedProcessor (48000.0, 512, 2, 2);
    useEveryStageButTheSpectralPath (*reference);
    const auto expected = processInLengths (*reference, input, { 512 });

    ASSERT_TRUE (allFinite (output, 2));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (maxDifference (output, ch, expected, ch), 1.0e-4f) << "channel " << ch;
        // The reference must not be silent past sample 8192, so a match cannot come from two
        // silent outputs.
        EXPECT_GT (rms (expected, ch, 8192), 0.01f);
    }
}

// The first case runs blocks of up to 8 times the prepared 512, the second up to about 47 times
// the prepared 64, alongside one-sample and just-over-size blocks.
INSTANTIATE_TEST_SUITE_P (
    Robustness, LongHostBlocks,
    ::testing::Values (LongBlockCase { "AFewTimesThePreparedSize", 512, { 2000, 513, 1543, 7, 4096, 512 } },
                       LongBlockCase { "ManyTimesASmallPreparedSize", 64, { 3001, 65, 1, 640, 129 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    struct BadInputCase
    {
        const char* name;
        float value;
        bool onMain, onSidechain;
    };

    void PrintTo (const BadInputCase& c, std::ostream* os) { *os << c.name; }

    class BadInput : public ::testing::TestWithParam<BadInputCase> {};

    // Block 12 of 512 samples spans samples 6144 to 6655.
    constexpr int badBlock = 12;
    constexpr int blockLength = 512;

    // Every stage runs: a tone shaper (and with it the spectral path) in bands 2 and 5, keys
    // from the sidechain through their filters, an RMS detector, mid/side and the dry path.
    std::unique_ptr<OstravelleAudioProcessor> makeBusyProcessor()
    {
        auto processor = makePreparedProcessor (48000.0, blockLength, 2, 2);
        useEveryStageButTheSpectralPath (*processor);
        setBandParameter (*processor, 1, "tone_mode", 1.0f);
        setBandParameter (*processor, 4, "tone_mode", 1.0f);
        // An open editor makes the processor publish tone curves and gain changes, which the test
        // checks for non-finite values.
        processor->editorOpened();
        return processor;
    }

    juce::AudioBuffer<float> makeBusyInput (int numSamples)
    {
        auto audio = makeBurstsWithSidechain (numSamples);
        // A 700 Hz tone at 0.3 is added to the main channels only.
        const auto tones = makeSine (2, numSamples, 48000.0, 700.0, 0.3f);
        for (int c = 0; c < 2; ++c)
            audio.addFrom (c, 0, tones, c, 0, numSamples);
        return audio;
    }
}

TEST_P (BadInput, LeavesNoStateNonFiniteAndCountsAsSilence)
{
    const auto& c = GetParam();
    const auto numSamples = 48000;
    // The reference input zeroes the bad block on all four channels; the bad input then writes the
    // value into every third sample of it, 171 of the 512, on the chosen channels and leaves the
    // rest zero.
    const auto silentInput = [&]
    {
        auto audio = makeBusyInput (numSamples);
        audio.clear (badBlock * blockLength, blockLength);
        return audio;
    }();

    auto badInput = silentInput;
    for (int ch = 0; ch < 4; ++ch)
        if (ch < 2 ? c.onMain : c.onSidechain)
            for (int i = 0; i < blockLength; i += 3)
                badInput.setSample (ch, badBlock * blockLength + i, c.value);

    auto processor = makeBusyProcessor();
    auto reference = makeBusyProcessor();
    RobustnessAccess access { *processor };

    // Right after the bad block, every state the processor keeps must be finite.
    const auto splitAt = (badBlock + 1) * blockLength;
    const auto head = processInBlocks (*processor, juce::AudioBuffer<float> (badInput.getArrayOfWritePointers(), 4, 0, splitAt), blockLength);

    for (const auto& [name, values] : access.signalState())
        EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float x) { return std::isfinite (x); })) << name;

    for (int b = 0; b < numBands; ++b)
    {
        // Published values are checked too, as the open editor keeps them updating.
        const auto curve = processor->getBandToneCurve (b);
        EXPECT_TRUE (std::all_of (curve.begin(), curve.end(), [] (float x) { return std::isfinite (x); })) << "band " << b + 1;
        EXPECT_TRUE (std::isfinite (processor->getBandGainChangeDb (b)));
    }

    const auto tail = processInBlocks (*processor, juce::AudioBuffer<float> (badInput.getArrayOfWritePointers(), 4, splitAt, numSamples - splitAt), blockLength);
    // The reference, fed the zeroed block instead, gives the output that the bad samples must be
    // treated as.
    const auto expected = processInBlocks (*reference, silentInput, blockLength);
    processor->editorClosed();
    reference->editorClosed();

    ASSERT_TRUE (allFinite (head, 2));
    ASSERT_TRUE (allFinite (tail, 2));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (maxDifference (head, ch, expected, ch), 1.0e-6f) << "channel " << ch;
        // Both halves must match the reference within 1e-6, the tail compared from offset splitAt,
        // so the bad samples leave no trace in the output.
        EXPECT_LE (maxDifference (tail, ch, expected, ch, splitAt), 1.0e-6f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Robustness, BadInput,
    ::testing::Values (BadInputCase { "NaNOnMain", std::numeric_limits<float>::quiet_NaN(), true, false },
                       BadInputCase { "InfinityOnSidechain", std::numeric_limits<float>::infinity(), false, true },
                       BadInputCase { "NegativeInfinityOnBoth", -std::numeric_limits<float>::infinity(), true, true },
                       // Finite garbage: its square overflows an RMS detector, its filtering the crossover.
                       BadInputCase { "HugeFiniteGarbageOnBoth", 3.0e38f, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (KeyFilters, CutoffJumpsOnEverySampleLeaveKeyDetectorAndOutputFinite)
{
    // Hosts may send one-sample blocks. New coefficients keep the old filter states, and jumps
    // across the whole range on every sample make those states grow until they overflow.
    auto processor = makePreparedProcessor (48000.0, 512, 2, 2);
    // Band 1 takes its key from source 1 and is listened to, so its keyed path reaches the output.
    setBandParameter (*processor, 0, "source", 1.0f);
    setBandParameter (*processor, 0, "listen", 1.0f);

    juce::Random random (1);
    juce::AudioBuffer<float> block (4, 1);
    juce::MidiBuffer midi;
    bool outputFinite = true;

    for (int n = 0; n < 12000; ++n)
    {
        // 20 x 1000^u with u in [0, 1) spreads both cut-offs log-uniformly from 20 Hz to just
        // under 20 kHz, with a fresh pair for every sample.
        setBandParameter (*processor, 0, "key_hp", 20.0f * std::pow (1000.0f, random.nextFloat()));
        setBandParameter (*processor, 0, "key_lp", 20.0f * std::pow (1000.0f, random.nextFloat()));
        // The main input stays at 0.01 while the sidechain runs at full scale.
        for (int ch = 0; ch < 4; ++ch)
            block.setSample (ch, 0, (ch < 2 ? 0.01f : 1.0f) * (2.0f * random.nextFloat() - 1.0f));

        processor->processBlock (block, midi);
        // Accumulates over all 12000 one-sample blocks, 0.25 s at 48 kHz, so one non-finite output
        // sample anywhere fails the test.
        outputFinite = outputFinite && std::isfinite (block.getSample (0, 0)) && std::isfinite (block.getSample (1, 0));
    }

    EXPECT_TRUE (outputFinite);
    for (const auto& [name, values] : RobustnessAccess { *processor }.signalState())
    {
        // Only band 1's state is checked, the band whose key filters moved.
        if (name.rfind ("band 1", 0) == 0)
        {
            EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float x) { return std::isfinite (x); })) << name;
        }
    }
}

//==============================================================================
namespace
{
    // A state block whose every parameter value reads as the given text.
    juce::MemoryBlock stateWithEveryValue (const juce::String& text)
    {
        // Starts from a default processor's state, then overwrites the value attribute of every
        // child element before re-encoding it in the same binary form.
        OstravelleAudioProcessor source;
        juce::MemoryBlock block;
        source.getStateInformation (block);

        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        for (auto* param : xml->getChildIterator())
            param->setAttribute ("value", text);

        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
        return damaged;
    }
}

TEST (DamagedState, ValuesThatAreNotNumbersLeaveTheParametersAsTheyWere)
{
    // Two non-default values make a reset to defaults visible; after each non-numeric state, every
    // stored value must match what was there before.
    auto processor = makePreparedProcessor (48000.0, 512);
    setBandParameter (*processor, 2, "threshold", -31.0f);
    setParameter (*processor, "global_master_trim", 4.0f);
    const auto before = storedValues (*processor);

    for (const auto* text : { "nan", "-NaN", " nan " })
    {
        const auto block = stateWithEveryValue (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (storedValues (*processor), before) << text;
    }

    // Audio still passes afterwards: the output is finite and its RMS from sample 4608 on exceeds
    // 0.01.
    const auto output = processInBlocks (*processor, makeNoise (2, 8192, 0.1f), 512);
    EXPECT_TRUE (allFinite (output, 2));
    EXPECT_GT (rms (output, 0, 4608), 0.01f);
}

TEST (DamagedState, ValuesOutOfRangeAreClampedIntoRange)
{
    auto processor = makePreparedProcessor (48000.0, 512);

    // Infinities, values past float range, very large finite values and plain text must each leave
    // every parameter inside its range.
    for (const auto* text : { "inf", "-inf", "1e39", "-1e300", "123456789", "-0.5e9", "junk" })
    {
        const auto block = stateWithEveryValue (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());

        for (auto* parameter : processor->getParameters())
        {
            const auto* ranged = static_cast<juce::RangedAudioParameter*> (parameter);
            // Reads the raw value from the value tree state and compares it with the range's start
            // and end.
            const auto value = processor->getValueTreeState().getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << text << ": " << ranged->paramID << " = " << value;
        }
    }

    const auto output = processInBlocks (*processor, makeNoise (2, 8192, 0.1f), 512);
    EXPECT_TRUE (allFinite (output, 2));
}
