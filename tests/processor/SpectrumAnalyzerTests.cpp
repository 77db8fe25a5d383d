/*
 * Checks a SpectrumAnalyzer that takes audio through pushSamples and writes display levels in dB
 * into a PublishedSpectrum, which is also the previous display its ballistics move from. The tests
 * pin where the 20 kHz point lands on the bin scale, how channels combine, the 18 % fall and 44 %
 * rise per spectrum, one spectrum per 256 pushed samples however the blocks are split, and the
 * clamping of points above half the rate. Each analyzer is prepared at its rate before any push,
 * and the level tests first push settleSamples so that history and smoothing are steady.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

namespace
{
    constexpr int lastPoint = displaySpectrumPoints - 1;   // 20 kHz

    // Splits the signal into consecutive views of blockSize samples, the last one shorter when the
    // length is not a multiple; the views refer to the signal's own channel data rather than
    // copying it, which is why the signal is taken by non-const reference.
    void pushInBlocks (SpectrumAnalyzer& analyzer, juce::AudioBuffer<float>& signal, PublishedSpectrum& out, int blockSize)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start,
                                                  juce::jmin (blockSize, signal.getNumSamples() - start));
            analyzer.pushSamples (block, out);
        }
    }

    // Long enough for a full history and for the ballistics to settle.
    constexpr int settleSamples = 2048 + 256 * 48;

    // A full-scale sine at a quarter of the rate sits on the centre of bin 512.
    juce::AudioBuffer<float> makeQuarterRateSine (int channels, int samples)
    {
        // Because i % 4 repeats every four samples, the tone lies at exactly a quarter of the rate
        // whatever the rate, and the 0.3 phase offset keeps the samples off the zero crossings;
        // every channel gets the same waveform.
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int i = 0; i < samples; ++i)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, std::sin (juce::MathConstants<float>::halfPi * (float) (i % 4) + 0.3f));
        return buffer;
    }

    // The rate at which the 20 kHz point falls on the given position of the 1023-wide scale.
    double rateForLastPointAt (double position) { return 20000.0 * 2.0 * 1023.0 / position; }

    bool allPointsEqual (const PublishedSpectrum& out, float value)
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (out.load (i) != value)
                return false;
        return true;
    }

    struct PointCase
    {
        const char* name;
        double position;     // of the 20 kHz point; the sine sits on bin 512
        // One bin away the main lobe gives half the amplitude, 20·log10(0.5) ≈ −6.02 dB, and
        // halfway the point reads the mean of 1 and 0.5, 20·log10(0.75) ≈ −2.50 dB.
        float expectedDb;
    };

    class PointOnTheBinScale : public ::testing::TestWithParam<PointCase> {};
}

TEST_P (PointOnTheBinScale, ReadsTheInterpolatedBinAmplitude)
{
    const auto& c = GetParam();
    SpectrumAnalyzer analyzer;
    // For position 512 the rate is 20000 × 2 × 1023 / 512 = 79921.875 Hz, so the 20 kHz point
    // reads exactly the bin the sine sits on.
    analyzer.prepare (rateForLastPointAt (c.position));

    PublishedSpectrum out (-96.0f);
    auto sine = makeQuarterRateSine (2, settleSamples);
    pushInBlocks (analyzer, sine, out, 512);

    EXPECT_NEAR (out.load (lastPoint), c.expectedDb, 0.05f);
}

// The Hann main lobe holds half the amplitude one bin away from the centre.
INSTANTIATE_TEST_SUITE_P (Spectrum, PointOnTheBinScale,
                          ::testing::Values (PointCase { "OnTheBin", 512.0, 0.0f },
                                             PointCase { "OneBinAway", 513.0, -6.02f },
                                             PointCase { "HalfwayToTheNextBin", 512.5, -2.50f }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    struct ChannelCase
    {
        const char* name;
        std::vector<int> pushedChannels;   // channel count of each settling pass, in order
        int silentChannel;                 // -1: every channel carries the sine
        // One silent side gives the root mean square √((1² + 0²) / 2) ≈ 0.707, about −3.01 dB; a
        // silent third channel leaves 0 dB because only the first two count.
        float expectedDb;
    };

    class ChannelCombination : public ::testing::TestWithParam<ChannelCase> {};
}

TEST_P (ChannelCombination, TakesTheRootMeanSquareOfTheChannelsPresent)
{
    const auto& c = GetParam();
    SpectrumAnalyzer analyzer;
    analyzer.prepare (rateForLastPointAt (512.0));
    PublishedSpectrum out (-96.0f);

    for (auto channels : c.pushedChannels)
    {
        auto sine = makeQuarterRateSine (channels, settleSamples);
        // The silence applies only when that channel exists in this pass, so in MonoAfterStereo
        // the stereo pass has a silent right side and the mono pass carries the sine; reading 0 dB
        // then shows the stale right channel no longer counts.
        if (c.silentChannel >= 0 && c.silentChannel < channels)
            sine.clear (c.silentChannel, 0, sine.getNumSamples());
        pushInBlocks (analyzer, sine, out, 480);
    }

    EXPECT_NEAR (out.load (lastPoint), c.expectedDb, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Spectrum, ChannelCombination,
                          ::testing::Values (ChannelCase { "Mono", { 1 }, -1, 0.0f },
                                             ChannelCase { "StereoAlike", { 2 }, -1, 0.0f },
                                             ChannelCase { "StereoOneSideSilent", { 2 }, 1, -3.01f },
                                             ChannelCase { "MonoAfterStereo", { 2, 1 }, 1, 0.0f },
                                             ChannelCase { "ThreeChannelsUseTheFirstTwo", { 3 }, 2, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumBallistics, SilenceFallsBy18PercentPerSpectrum)
{
    SpectrumAnalyzer analyzer;
    analyzer.prepare (48000.0);
    PublishedSpectrum fromZero (0.0f), fromPlusSix (6.0f);

    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();

    analyzer.pushSamples (silence, fromZero);
    // Silence measures the −96 dB floor and the display moves 18 % of the way from its previous
    // value: 0 + (−96 − 0) × 0.18 = −17.28 dB after one 256-sample push.
    EXPECT_TRUE (allPointsEqual (fromZero, -96.0f * 0.18f));

    SpectrumAnalyzer second;
    second.prepare (48000.0);
    for (int spectrum = 0; spectrum < 3; ++spectrum)
        second.pushSamples (silence, fromPlusSix);

    // Each of the three spectra shrinks the 102 dB gap by 0.82: −96 + 102 × 0.551368 ≈ −39.76 dB.
    const auto expected = -96.0f + 102.0f * 0.82f * 0.82f * 0.82f;
    for (size_t i = 0; i < fromPlusSix.size(); ++i)
        EXPECT_NEAR (fromPlusSix.load (i), expected, 1.0e-4f) << "point " << i;
}

TEST (SpectrumBallistics, ASuddenSignalRisesBy44PercentPerSpectrum)
{
    // Two analysers see the same samples; only their previous displays differ, so the
    // difference after one spectrum is 6 dB x (1 - 0.44) wherever the level is above both.
    SpectrumAnalyzer a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    PublishedSpectrum scratchA (-96.0f), scratchB (-96.0f);

    auto history = makeNoise (2, 2048, 1.0f, 3);
    // Filling the history in one 2048-sample push sends its spectra to throwaway displays, so the
    // next 256 samples give exactly one spectrum on each fresh display.
    pushInBlocks (a, history, scratchA, 2048);
    pushInBlocks (b, history, scratchB, 2048);

    PublishedSpectrum fromFloor (-96.0f), fromMinus90 (-90.0f);
    auto loud = makeNoise (2, 256, 1.0f, 4);
    a.pushSamples (loud, fromFloor);
    b.pushSamples (loud, fromMinus90);

    for (size_t i = 0; i < fromFloor.size(); ++i)
    {
        // The new level must lie above both starting values so the rise rate governs both; each
        // then keeps 56 % of its distance, and the 6 dB gap becomes 3.36 dB.
        EXPECT_GT (fromFloor.load (i), -90.0f) << "point " << i;
        EXPECT_NEAR (fromMinus90.load (i) - fromFloor.load (i), 6.0f * 0.56f, 1.0e-3f) << "point " << i;
    }
}

TEST (SpectrumTiming, ASpectrumEvery256PushedSamplesWhateverTheBlocks)
{
    SpectrumAnalyzer analyzer;
    analyzer.prepare (48000.0);
    PublishedSpectrum out (-96.0f);
    auto noise = makeNoise (2, 1024, 1.0f, 8);

    auto push = [&] (int start, int length)
    {
        const juce::AudioBuffer<float> block (noise.getArrayOfWritePointers(), 2, start, length);
        analyzer.pushSamples (block, out);
    };

    push (0, 100);
    push (100, 100);
    push (200, 55);
    EXPECT_TRUE (allPointsEqual (out, -96.0f));

    // Buffers without samples or channels change neither the history nor the countdown.
    analyzer.pushSamples (juce::AudioBuffer<float> (2, 0), out);
    analyzer.pushSamples (juce::AudioBuffer<float> (0, 64), out);
    EXPECT_TRUE (allPointsEqual (out, -96.0f));

    // 100 + 100 + 55 = 255 samples, so this 256th sample publishes the first spectrum; the next
    // comes at sample 512, after 255 that change nothing.
    push (255, 1);
    EXPECT_FALSE (allPointsEqual (out, -96.0f));
    const auto first = out.snapshot();

    push (256, 255);
    EXPECT_EQ (out.snapshot(), first);
    push (511, 1);
    EXPECT_NE (out.snapshot(), first);

    // A reset starts the countdown again.
    push (512, 100);
    // The reset leaves the display as it is but drops the 100 samples counted since the last
    // spectrum, so 255 more publish nothing and the 256th after the reset, at sample 867, does.
    analyzer.reset();
    const auto beforeReset = out.snapshot();
    push (612, 255);
    EXPECT_EQ (out.snapshot(), beforeReset);
    push (867, 1);
    EXPECT_NE (out.snapshot(), beforeReset);
}

TEST (SpectrumPositions, At44kTheLastPointReadsPosition927_9)
{
    SpectrumAnalyzer analyzer;
    analyzer.prepare (44100.0);
    PublishedSpectrum out (-96.0f);

    // Centre of bin 928; bin 927 holds half of it, and position 927.89 interpolates between them.
    auto sine = makeSine (2, settleSamples, 44100.0, 928.0 * 44100.0 / 2048.0, 1.0f);
    pushInBlocks (analyzer, sine, out, 512);

    // 20000 / 22050 × 1023 ≈ 927.89, so t ≈ 0.89 and the point reads 0.5 + 0.5 × 0.89 ≈ 0.945 of
    // full scale, about −0.49 dB.
    const auto t = 20000.0f / 22050.0f * 1023.0f - 927.0f;
    EXPECT_NEAR (out.load (lastPoint), 20.0f * std::log10 (0.5f + 0.5f * t), 0.05f);
}

TEST (SpectrumPositions, PointsAboveHalfTheRateReadTheLastBin)
{
    SpectrumAnalyzer analyzer;
    analyzer.prepare (32000.0);
    PublishedSpectrum out (-96.0f);
    auto noise = makeNoise (2, settleSamples, 0.5f, 9);
    pushInBlocks (analyzer, noise, out, 512);

    int pointsAbove = 0;
    for (int i = 0; i < displaySpectrumPoints; ++i)
    {
        // Point i sits at 20 × 1000^(i/95) Hz; at 32 kHz half the rate is 16 kHz, reached where
        // i/95 ≥ log 800 / log 1000 ≈ 0.968, so indices 92 to 95 count.
        const auto frequency = 20.0f * std::pow (1000.0f, (float) i / 95.0f);
        if (frequency >= 16000.0f)
        {
            ++pointsAbove;
            EXPECT_EQ (out.load ((size_t) i), out.load (lastPoint)) << "point " << i;
        }
    }

    EXPECT_EQ (pointsAbove, 4);
    // The point just below 16 kHz is not clamped, so it differs from the last point.
    EXPECT_NE (out.load (lastPoint - pointsAbove), out.load (lastPoint));
}
