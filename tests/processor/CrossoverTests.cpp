/*
 * Tests the network that splits audio into numBands bands at numCrossovers sorted crossovers, and
 * how the processor hands its sorted crossover parameters to that network. The helpers build
 * CrossoverInfo arrays, run a network over a buffer in blocks while collecting every band at full
 * length, and sum bands. A direct transform of an impulse response gives the magnitude at one
 * frequency. The tests cover flat sums, the match of widths 0, 0.5 and 1 to Butterworth designs,
 * linear blending between widths, clamping, the redesign threshold, agreement with
 * ReferenceCrossover while everything glides, and the processor's stable sort with its glides.
 */
#include <ProcessorHarness.h>
#include <ReferenceCrossover.h>

#include <gtest/gtest.h>

#include <complex>

namespace
{
    using Bands = std::array<juce::AudioBuffer<float>, numBands>;
    using Crossovers = std::array<CrossoverInfo, numCrossovers>;
    using Frequencies = std::array<float, numCrossovers>;

    // The analysis rate used by responseDb and the default rate of splitWith.
    constexpr double rate = 48000.0;

    // Does no sorting: entry k gets frequencies[k], widths[k] and index k, so callers must pass
    // the frequencies in the order the network should see them.
    Crossovers makeCrossovers (const Frequencies& frequencies, const std::array<float, numCrossovers>& widths)
    {
        Crossovers sorted;
        for (size_t k = 0; k < sorted.size(); ++k)
            sorted[k] = { frequencies[k], widths[k], (int) k };
        return sorted;
    }

    Crossovers makeCrossovers (const Frequencies& frequencies, float width)
    {
        return makeCrossovers (frequencies, { width, width, width, width, width });
    }

    // Runs the input through the network in blocks and returns the six bands of the whole run.
    // beforeBlock, when given, runs before each block with the index of the block.
    Bands splitInBlocks (CrossoverNetwork& network, const juce::AudioBuffer<float>& input, int blockSize,
                         const std::function<void (int)>& beforeBlock = {})
    {
        const auto channels = input.getNumChannels();
        // whole holds each band over the full input; block holds one block's output and is resized
        // to each block's length.
        Bands whole, block;
        for (auto& band : whole)
            band.setSize (channels, input.getNumSamples());

        juce::AudioBuffer<float> in (channels, blockSize);
        for (int start = 0, index = 0; start < input.getNumSamples(); start += blockSize, ++index)
        {
            const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
            // With avoidReallocating set, a short last block keeps the allocation. For example,
            // 1000 samples in blocks of 256 give lengths 256, 256, 256 and 232.
            in.setSize (channels, length, false, false, true);
            for (int c = 0; c < channels; ++c)
                in.copyFrom (c, 0, input, c, start, length);
            for (auto& band : block)
                band.setSize (channels, length, false, false, true);

            // Runs before process, so targets set here apply to this block.
            if (beforeBlock)
                beforeBlock (index);

            network.process (in, block);

            for (size_t b = 0; b < block.size(); ++b)
                for (int c = 0; c < channels; ++c)
                    whole[b].copyFrom (c, start, block[b], c, 0, length);
        }

        return whole;
    }

    // A freshly prepared network at the given crossovers, run over the input.
    Bands splitWith (const Crossovers& crossovers, const juce::AudioBuffer<float>& input, double sampleRate = rate)
    {
        CrossoverNetwork network;
        // The prepared maximum matches the block size that splitInBlocks uses below.
        network.prepare (sampleRate, input.getNumChannels(), 256);
        network.setTargets (crossovers);
        return splitInBlocks (network, input, 256);
    }

    juce::AudioBuffer<float> sumOf (const Bands& bands, int firstBand = 0)
    {
        // Sized from band 0, which holds because every band has the input's size. A firstBand of 1
        // sums everything above the lowest crossover.
        juce::AudioBuffer<float> sum (bands[0].getNumChannels(), bands[0].getNumSamples());
        sum.clear();
        for (size_t b = (size_t) firstBand; b < bands.size(); ++b)
            for (int c = 0; c < sum.getNumChannels(); ++c)
                sum.addFrom (c, 0, bands[b], c, 0, sum.getNumSamples());
        return sum;
    }

    // Magnitude in dB of the transform of an impulse response at one frequency.
    double responseDb (const juce::AudioBuffer<float>& impulseResponse, double frequency)
    {
        // Each step multiplies the phasor by e^(-j·2π·f/48000), so the sum is the transform of h
        // at f. The rate is fixed here, whatever rate the network was prepared at.
        const auto rotation = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        std::complex<double> phasor { 1.0, 0.0 }, sum {};
        const auto* h = impulseResponse.getReadPointer (0);

        for (int i = 0; i < impulseResponse.getNumSamples(); ++i)
        {
            sum += (double) h[i] * phasor;
            phasor *= rotation;
        }

        // The tiny offset keeps log10 finite for a zero sum, giving about -600 dB instead of minus
        // infinity.
        return 20.0 * std::log10 (std::abs (sum) + 1.0e-30);
    }

    // Long enough for the lowest crossover's impulse response to die away.
    juce::AudioBuffer<float> makeLongImpulse()
    {
        // 32768 samples, about 0.68 s at 48 kHz.
        return makeImpulse (1, 1 << 15);
    }

    float largestDifference (const Bands& a, const Bands& b)
    {
        // The worst difference over all bands and channels, so 0 means the two splits are
        // identical sample for sample.
        float worst = 0.0f;
        for (size_t band = 0; band < a.size(); ++band)
            for (int c = 0; c < a[band].getNumChannels(); ++c)
                worst = juce::jmax (worst, maxDifference (a[band], c, b[band], c));
        return worst;
    }
}

//==============================================================================
struct FlatnessCase
{
    const char* name;
    Frequencies frequencies;
    float width;
};

// Makes gtest print a case by its name in failure messages instead of by its raw bytes.
void PrintTo (const FlatnessCase& c, std::ostream* out) { *out << c.name; }

class SummedBandsAreFlat : public ::testing::TestWithParam<FlatnessCase> {};

// At widths 0 (LR8) and 0.5 (LR4) every low-plus-high sum is an all-pass, so the six bands add
// up to the input's magnitude.
TEST_P (SummedBandsAreFlat, From20HzTo20kHz)
{
    const auto& param = GetParam();
    const auto sum = sumOf (splitWith (makeCrossovers (param.frequencies, param.width), makeLongImpulse()));

    // Steps a semitone at a time (ratio 2^(1/12)), about 120 points across the ten octaves.
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 12.0))
        EXPECT_NEAR (responseDb (sum, f), 0.0, 0.05) << f << " Hz";

    // Also checks exactly at each crossover, capped at 20 kHz so that 21600 Hz is not measured
    // near the 24 kHz Nyquist limit.
    for (auto f : param.frequencies)
        EXPECT_NEAR (responseDb (sum, juce::jmin (20000.0, (double) f)), 0.0, 0.05) << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Crossover, SummedBandsAreFlat,
                          ::testing::Values (FlatnessCase { "DefaultsLR8", defaultCrossoverFrequencies, 0.0f },
                                             FlatnessCase { "DefaultsLR4", defaultCrossoverFrequencies, 0.5f },
                                             FlatnessCase { "OuterEdgesLR8", { 20.0f, 60.0f, 700.0f, 16000.0f, 21600.0f }, 0.0f },
                                             FlatnessCase { "OuterEdgesLR4", { 20.0f, 60.0f, 700.0f, 16000.0f, 21600.0f }, 0.5f },
                                             FlatnessCase { "CloseTogetherLR8", { 900.0f, 1000.0f, 1000.0f, 1100.0f, 1300.0f }, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Crossover, WidthOneLeavesANullAtEachCrossover)
{
    // At width 1 the checks expect a notch: below -40 dB at each crossover, yet above -30 dB a
    // factor of 1.25 to either side.
    const auto sum = sumOf (splitWith (makeCrossovers (defaultCrossoverFrequencies, 1.0f), makeLongImpulse()));

    for (auto f : defaultCrossoverFrequencies)
    {
        EXPECT_LT (responseDb (sum, f), -40.0) << f << " Hz";
        EXPECT_GT (responseDb (sum, f * 1.25), -30.0) << f << " Hz";
        EXPECT_GT (responseDb (sum, f / 1.25), -30.0) << f << " Hz";
    }
}

// Widths 0, 0.5 and 1 are the squared Butterworth designs of order 4, 2 and 1 of
// dsp::FilterDesign. The other crossovers sit at the top, where at width 0.5 they pass
// everything below unchanged in magnitude.
TEST (Crossover, WidthsZeroHalfAndOneAreLR8LR4AndLR2)
{
    // Each width is paired with the Butterworth order whose square it should equal.
    const std::pair<float, int> cases[] { { 0.0f, 4 }, { 0.5f, 2 }, { 1.0f, 1 } };
    // The four other crossovers sit at the top of the 48 kHz range.
    const Frequencies frequencies { 1000.0f, 21600.0f, 21600.0f, 21600.0f, 21600.0f };
    const auto impulse = makeLongImpulse();

    for (const auto& [width, order] : cases)
    {
        // Only crossover 0 takes the width under test; the rest stay at 0.5.
        const auto bands = splitWith (makeCrossovers (frequencies, { width, 0.5f, 0.5f, 0.5f, 0.5f }), impulse);
        // Bands 1 to 5 together are the high side of the 1000 Hz split, because the crossovers
        // above it leave their summed magnitude unchanged below them.
        const auto high = sumOf (bands, 1);
        // The design comes back as cascaded sections, so the expected dB is the sum over sections.
        // It is doubled because the band is the squared Butterworth response.
        auto lows = juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (1000.0f, rate, order);
        auto highs = juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod (1000.0f, rate, order);

        for (const auto f : { 125.0, 250.0, 500.0, 800.0, 1000.0, 1250.0, 2000.0, 4000.0, 8000.0 })
        {
            double expectedLow = 0.0, expectedHigh = 0.0;
            for (int i = 0; i < lows.size(); ++i)
            {
                // The -400 dB floor keeps a zero section gain finite.
                expectedLow += 2.0 * juce::Decibels::gainToDecibels (lows[i]->getMagnitudeForFrequency (f, rate), -400.0);
                expectedHigh += 2.0 * juce::Decibels::gainToDecibels (highs[i]->getMagnitudeForFrequency (f, rate), -400.0);
            }

            // Deep in the stop band, single-precision rounding outweighs the response itself.
            if (expectedLow > -40.0)
            {
                EXPECT_NEAR (responseDb (bands[0], f), expectedLow, 0.01) << "low side, width " << width << ", " << f << " Hz";
            }
            if (expectedHigh > -40.0)
            {
                EXPECT_NEAR (responseDb (high, f), expectedHigh, 0.01) << "high side, width " << width << ", " << f << " Hz";
            }
        }
    }
}

// Each band depends linearly on one crossover's blend, so with only that crossover changed,
// width 0.75 gives the mean of the bands at 0.5 (LR4) and 1 (LR2).
TEST (Crossover, WidthThreeQuartersIsHalfwayBetweenLR4AndLR2)
{
    const auto noise = makeNoise (2, 2048, 0.5f);

    for (size_t k = 0; k < (size_t) numCrossovers; ++k)
    {
        auto bandsAt = [&] (float width)
        {
            std::array<float, numCrossovers> widths { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
            widths[k] = width;
            return splitWith (makeCrossovers (defaultCrossoverFrequencies, widths), noise);
        };

        const auto lr4 = bandsAt (0.5f), lr2 = bandsAt (1.0f), blend = bandsAt (0.75f);
        // Guards the halfway check: if LR4 and LR2 gave the same bands, their mean would match
        // trivially.
        ASSERT_GT (largestDifference (lr4, lr2), 0.01f) << "crossover " << k;

        for (size_t b = 0; b < (size_t) numBands; ++b)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                {
                    const auto halfway = 0.5f * (lr4[b].getSample (c, i) + lr2[b].getSample (c, i));
                    // Every sample of every band and channel, not just a summary, must sit at the
                    // mean.
                    ASSERT_NEAR (blend[b].getSample (c, i), halfway, 1.0e-5f) << "crossover " << k << ", band " << b << ", sample " << i;
                }
    }
}

//==============================================================================
struct ClampCase
{
    double sampleRate;
    // Which of the five sorted entries is moved out of range.
    size_t position;
    // The frequency asked for, and the edge it must behave as.
    float requested, clamped;
};

// A crossover outside [20 Hz, 0.45 x sample rate] splits exactly as one at the nearest edge.
TEST (Crossover, FrequenciesOutsideTheRangeSplitAtItsEdges)
{
    // 21600 = 0.45 × 48000 and 19845 = 0.45 × 44100; 5 Hz rises to the 20 Hz floor.
    const ClampCase cases[] { { 48000.0, 0, 5.0f, 20.0f }, { 48000.0, 4, 30000.0f, 21600.0f }, { 44100.0, 4, 21000.0f, 19845.0f } };
    const auto noise = makeNoise (2, 1024, 0.5f);

    for (const auto& c : cases)
    {
        auto frequencies = defaultCrossoverFrequencies;
        frequencies[c.position] = c.requested;
        const auto outside = splitWith (makeCrossovers (frequencies, 0.5f), noise, c.sampleRate);
        frequencies[c.position] = c.clamped;
        const auto edge = splitWith (makeCrossovers (frequencies, 0.5f), noise, c.sampleRate);

        // The difference must be exactly zero, so the clamped and the edge designs must produce
        // identical coefficients.
        EXPECT_EQ (largestDifference (outside, edge), 0.0f) << c.requested << " Hz at " << c.sampleRate;
    }
}

//==============================================================================
struct RedesignCase
{
    const char* name;
    std::vector<float> moves;   // offsets from the first design, each held until the glide settles
    // Whether the moved network's bands may differ from the still one's at all.
    bool redesigns;
};

void PrintTo (const RedesignCase& c, std::ostream* out) { *out << c.name; }

class RedesignThreshold : public ::testing::TestWithParam<RedesignCase> {};

// The threshold counts from the last design, not from the previous block: a glide's steps
// are far smaller than 0.35 Hz, yet it must redesign once it has gone that far in total.
TEST_P (RedesignThreshold, CountsFromTheLastDesign)
{
    const auto& param = GetParam();
    // Each move is held for 24 blocks of 256 samples, 6144 samples or 128 ms at 48 kHz, long
    // enough for the glide to settle.
    constexpr int blocksPerMove = 24;
    constexpr int blockSize = 256;
    const auto noise = makeNoise (2, (int) param.moves.size() * blocksPerMove * blockSize, 0.5f);

    // Two identically prepared networks; still keeps the default targets throughout.
    CrossoverNetwork still, moved;
    for (auto* network : { &still, &moved })
    {
        network->prepare (rate, 2, blockSize);
        network->setTargets (makeCrossovers (defaultCrossoverFrequencies, 0.5f));
    }

    const auto stillBands = splitInBlocks (still, noise, blockSize);
    // Before each block, crossover position 2 is retargeted by the offset of the move that block
    // falls in (block / 24).
    const auto movedBands = splitInBlocks (moved, noise, blockSize, [&] (int block)
    {
        auto frequencies = defaultCrossoverFrequencies;
        frequencies[2] += param.moves[(size_t) (block / blocksPerMove)];
        moved.setTargets (makeCrossovers (frequencies, 0.5f));
    });

    // The glide did reach the final target, so a case without a redesign is not explained by the
    // network never moving.
    EXPECT_NEAR (moved.getCurrentFrequencies()[2], defaultCrossoverFrequencies[2] + param.moves.back(), 0.01f);
    const auto difference = largestDifference (stillBands, movedBands);
    // Without a redesign the bands must be bit-identical to the still network's. UpThenBack steps
    // 0.6 Hz in its second move, yet it never ends up more than 0.3 Hz from the first design.
    // TwoStepsOf0_2 moves only 0.2 Hz per move, yet it ends 0.4 Hz from the first design.
    EXPECT_EQ (difference > 0.0f, param.redesigns) << "largest difference " << difference;
}

INSTANTIATE_TEST_SUITE_P (Crossover, RedesignThreshold,
                          ::testing::Values (RedesignCase { "UpBy0_3", { 0.3f }, false },
                                             RedesignCase { "DownBy0_34", { -0.34f }, false },
                                             RedesignCase { "UpThenBack", { 0.3f, -0.3f, 0.0f }, false },
                                             RedesignCase { "UpBy0_36", { 0.36f }, true },
                                             RedesignCase { "TwoStepsOf0_2", { 0.2f, 0.4f }, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct EquivalenceCase
{
    int channels;
    std::vector<int> blockLengths;   // cycled; longer than prepared grows the scratch
};

void PrintTo (const EquivalenceCase& c, std::ostream* out) { *out << c.channels << " channels"; }

class MatchesTheStraightforwardForm : public ::testing::TestWithParam<EquivalenceCase> {};

// Gliding frequencies and widths, crossovers passing each other and leaving the range, a
// reset, and a new sample rate: the fast network gives the bands of the straightforward one.
TEST_P (MatchesTheStraightforwardForm, WhileEverythingGlides)
{
    const auto& param = GetParam();
    const auto channels = param.channels;
    CrossoverNetwork fast;
    ReferenceCrossover reference;
    // A fixed seed makes the random targets the same on every run.
    juce::Random random (7);

    auto randomCrossovers = [&random]
    {
        Crossovers sorted;
        // Exact LR widths and out-of-range widths are picked a third of the time; otherwise the
        // width is uniform in [0, 1).
        const float specialWidths[] { 0.0f, 0.5f, 1.0f, -0.3f, 1.4f };
        for (size_t k = 0; k < sorted.size(); ++k)
        {
            // Log-uniform, so low frequencies are as likely as high ones, and both ends fall
            // outside the clamp range.
            const auto frequency = 10.0f * std::pow (3000.0f, random.nextFloat());   // 10 Hz .. 30 kHz
            const auto width = random.nextInt (3) == 0 ? specialWidths[random.nextInt (5)] : random.nextFloat();
            // Indices are assigned before sorting, so after the sort they come out permuted, as
            // the processor would pass them.
            sorted[k] = { frequency, width, (int) k };
        }
        std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.frequency < b.frequency; });
        return sorted;
    };

    Bands fastBands, referenceBands;
    const auto noise = makeNoise (channels, 1024, 0.7f, 3);
    int blockIndex = 0, position = 0;

    auto run = [&] (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i, ++blockIndex)
        {
            // New targets every third block interrupt glides midway and let crossovers pass each
            // other.
            if (blockIndex % 3 == 0)
            {
                const auto targets = randomCrossovers();
                fast.setTargets (targets);
                reference.setTargets (targets);
            }

            // The lengths include 0 and lengths above the prepared 256, such as 300 and 511.
            const auto length = param.blockLengths[(size_t) blockIndex % param.blockLengths.size()];
            juce::AudioBuffer<float> input (channels, length);
            for (int c = 0; c < channels; ++c)
                for (int s = 0; s < length; ++s)
                    input.setSample (c, s, noise.getSample (c, (position + s) % noise.getNumSamples()));
            position += length;

            for (auto* bands : { &fastBands, &referenceBands })
                for (auto& band : *bands)
                    band.setSize (channels, length, false, false, true);

            fast.process (input, fastBands);
            reference.process (input, referenceBands);

            for (size_t k = 0; k < (size_t) numCrossovers; ++k)
            {
                // Glide state must step identically, not just end at the same place.
                ASSERT_FLOAT_EQ (fast.getCurrentFrequencies()[k], reference.getCurrentFrequencies()[k]) << "block " << blockIndex;
                ASSERT_FLOAT_EQ (fast.getCurrentWidths()[k], reference.getCurrentWidths()[k]) << "block " << blockIndex;
            }

            for (size_t b = 0; b < (size_t) numBands; ++b)
            {
                // An empty block must leave every band flagged as cleared, and a non-empty one
                // must not.
                EXPECT_EQ (fastBands[b].hasBeenCleared(), length == 0) << "block " << blockIndex << ", band " << b;
                for (int c = 0; c < channels; ++c)
                    ASSERT_LE (maxDifference (fastBands[b], c, referenceBands[b], c), 1.0e-5f)
                        << "block " << blockIndex << " (" << length << " samples), band " << b << ", channel " << c;
            }
        }
    };

    auto prepareBoth = [&] (double sampleRate, int maxBlock)
    {
        fast.prepare (sampleRate, channels, maxBlock);
        reference.prepare (sampleRate, channels, maxBlock);
    };

    // The first prepare, before any blocks.
    prepareBoth (44100.0, 256);
    const auto first = randomCrossovers();
    fast.setTargets (first);
    reference.setTargets (first);
    run (31);

    // Both take the current targets at once on the next block.
    fast.reset();
    reference.reset();
    run (16);

    // A new rate redesigns every crossover and clears its states.
    prepareBoth (96000.0, 512);
    // At 512, the 511-sample blocks now fit the prepared size.
    run (31);
}

INSTANTIATE_TEST_SUITE_P (Crossover, MatchesTheStraightforwardForm,
                          ::testing::Values (EquivalenceCase { 1, { 1, 0, 37, 256, 255, 300, 64 } },
                                             EquivalenceCase { 2, { 256, 1, 0, 129, 511, 7, 2 } }),
                          [] (const auto& info) { return std::to_string (info.param.channels) + "Channels"; });

//==============================================================================
struct SortCase
{
    double sampleRate;
    Frequencies parameters;          // "global_xover_1" .. "global_xover_5"
    // The parameter index (0-based) expected at each sorted position.
    std::array<int, numCrossovers> order;
    // The expected frequency at each position after clamping.
    Frequencies sorted;
};

// Equal frequencies, also after clamping, keep parameter order; widths travel with their
// crossover.
TEST (CrossoverSync, SortsStablyAndClampsToTheRange)
{
    // Case 1: ties at 500 and 1000 keep parameter order, giving 3, 4, 0, 1, 2. Case 2: at 44.1 kHz
    // both 19900 and 20000 clamp to 19845 and then tie, so 0 comes before 1. Case 3: descending
    // parameters reverse fully.
    const SortCase cases[] {
        { 48000.0, { 1000.0f, 1000.0f, 1000.0f, 500.0f, 500.0f }, { 3, 4, 0, 1, 2 }, { 500.0f, 500.0f, 1000.0f, 1000.0f, 1000.0f } },
        { 44100.0, { 19900.0f, 20000.0f, 300.0f, 20.0f, 20.0f }, { 3, 4, 2, 0, 1 }, { 20.0f, 20.0f, 300.0f, 19845.0f, 19845.0f } },
        { 96000.0, { 9000.0f, 3500.0f, 1200.0f, 400.0f, 120.0f }, { 4, 3, 2, 1, 0 }, { 120.0f, 400.0f, 1200.0f, 3500.0f, 9000.0f } },
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor (c.sampleRate, 64);
        for (int n = 1; n <= numCrossovers; ++n)
        {
            setParameter (*processor, "global_xover_" + juce::String (n), c.parameters[(size_t) n - 1]);
            // Widths 0.1 to 0.5 identify their parameter, so each width shows which crossover it
            // travelled with.
            setParameter (*processor, "global_xover_width_" + juce::String (n), 0.1f * (float) n);
        }

        // One block lets the processor read the parameters and pass the sorted targets to the
        // network.
        processInBlocks (*processor, makeNoise (2, 64, 0.1f), 64);
        const auto sorted = processor->getSortedCrossovers();
        ProcessorProbe probe (*processor);

        for (size_t k = 0; k < sorted.size(); ++k)
        {
            const auto expectedWidth = 0.1f * (float) (c.order[k] + 1);
            EXPECT_EQ (sorted[k].index, c.order[k]) << c.sampleRate << " Hz, position " << k;
            EXPECT_NEAR (sorted[k].frequency, c.sorted[k], 0.01f) << c.sampleRate << " Hz, position " << k;
            EXPECT_NEAR (sorted[k].width, expectedWidth, 1.0e-6f);
            // The processor's own sorted copies and the network's targets must match the sorted
            // list exactly.
            EXPECT_EQ (probe.sortedCrossoverFreq()[k], sorted[k].frequency);
            EXPECT_EQ (probe.sortedCrossoverWidth()[k], sorted[k].width);
            EXPECT_EQ (probe.crossover().getTargetFrequencies()[k], sorted[k].frequency);
            EXPECT_EQ (probe.crossover().getTargetWidths()[k], sorted[k].width);
        }
    }
}

// A running processor glides to new crossovers; after prepareToPlay the first block is
// already at them.
TEST (CrossoverSync, FirstBlockAfterPrepareUsesTheParametersWithoutAGlide)
{
    auto processor = makePreparedProcessor (rate, 512);
    ProcessorProbe probe (*processor);
    const auto block = makeNoise (2, 512, 0.1f);
    // Settles at the default parameters first.
    processInBlocks (*processor, block, 512);

    setParameter (*processor, "global_xover_3", 3000.0f);
    setParameter (*processor, "global_xover_width_3", 1.0f);
    processInBlocks (*processor, block, 512);
    // After one 512-sample block, position 2 is still far from the new target, which shows the
    // network glides.
    EXPECT_LT (probe.crossover().getCurrentFrequencies()[2], 2500.0f);
    EXPECT_LT (probe.crossover().getCurrentWidths()[2], 0.9f);

    // prepareToPlay alone, before any block, puts the current values on the targets.
    processor->prepareToPlay (rate, 512);
    EXPECT_NEAR (probe.crossover().getCurrentFrequencies()[2], 3000.0f, 0.1f);
    EXPECT_FLOAT_EQ (probe.crossover().getCurrentWidths()[2], 1.0f);

    processInBlocks (*processor, block, 512);
    for (size_t k = 0; k < (size_t) numCrossovers; ++k)
    {
        // Every position's current value sits at the processor's sorted parameter.
        EXPECT_NEAR (probe.crossover().getCurrentFrequencies()[k], probe.sortedCrossoverFreq()[k], 0.1f) << k;
        EXPECT_NEAR (probe.crossover().getCurrentWidths()[k], probe.sortedCrossoverWidth()[k], 1.0e-6f) << k;
    }
}

// Dragging crossover 2 from 400 Hz past crossover 3 at 1200 Hz: position 1 now glides up to
// 1200 Hz and takes crossover 3's width, position 2 glides to 2000 Hz with crossover 2's.
TEST (CrossoverSync, DraggedPastAnotherSwapsPositionsAndWidthsFollow)
{
    auto processor = makePreparedProcessor (rate, 512);
    ProcessorProbe probe (*processor);
    const auto& network = probe.crossover();
    const auto block = makeNoise (2, 512, 0.1f);

    setParameter (*processor, "global_xover_width_2", 0.2f);
    setParameter (*processor, "global_xover_width_3", 0.9f);
    // Preparing again puts the new widths in place without a glide, which the assert below relies
    // on.
    processor->prepareToPlay (rate, 512);
    processInBlocks (*processor, block, 512);
    ASSERT_FLOAT_EQ (network.getCurrentWidths()[1], 0.2f);

    // Crossover 2 (index 1) moves from 400 Hz past crossover 3 at 1200 Hz, so the two swap sorted
    // positions.
    setParameter (*processor, "global_xover_2", 2000.0f);
    processInBlocks (*processor, block, 512);

    EXPECT_EQ (processor->getSortedCrossovers()[1].index, 2);
    EXPECT_EQ (processor->getSortedCrossovers()[2].index, 1);
    EXPECT_NEAR (network.getTargetFrequencies()[1], 1200.0f, 0.01f);
    EXPECT_NEAR (network.getTargetFrequencies()[2], 2000.0f, 0.01f);
    EXPECT_FLOAT_EQ (network.getTargetWidths()[1], 0.9f);
    EXPECT_FLOAT_EQ (network.getTargetWidths()[2], 0.2f);

    // One block in, both positions are on their way.
    EXPECT_GT (network.getCurrentFrequencies()[1], 400.0f);
    EXPECT_LT (network.getCurrentFrequencies()[1], 1000.0f);
    EXPECT_GT (network.getCurrentFrequencies()[2], 1200.0f);
    EXPECT_LT (network.getCurrentFrequencies()[2], 1800.0f);
    EXPECT_GT (network.getCurrentWidths()[1], 0.2f);
    EXPECT_LT (network.getCurrentWidths()[2], 0.9f);

    // Another 20 blocks, 10240 samples or about 213 ms, let both glides settle.
    processInBlocks (*processor, makeNoise (2, 512 * 20, 0.1f), 512);
    EXPECT_NEAR (network.getCurrentFrequencies()[1], 1200.0f, 0.5f);
    EXPECT_NEAR (network.getCurrentFrequencies()[2], 2000.0f, 0.5f);
    EXPECT_NEAR (network.getCurrentWidths()[1], 0.9f, 1.0e-3f);
    EXPECT_NEAR (network.getCurrentWidths()[2], 0.2f, 1.0e-3f);
}
