/*
 * Tests the per-band tone shaper. Reference smoothings, computed one weight at a time in double
 * precision, check the production Gaussian and reciprocal kernels. A ToneProbe reads the
 * detector's intermediate spectra, so the worked radii and sigmas can be confirmed bin by bin. The
 * ToneShaper fixture prepares a processor with tone mode on for band 2 and feeds whole signals
 * through analyseBandTone in blocks. The tests then inspect the band's cut curve, display curve,
 * hop fifo and decimation state. Each test builds its own processor, so no state carries over
 * between tests.
 */
#include <ProcessorHarness.h>

#include <gtest/gtest.h>

// Declared only to select the ProcessorAccess specialisation below; it is never defined.
struct ToneProbeTag;

template <>
struct ProcessorAccess<ToneProbeTag>
{
    // Held by reference, so a probe must not outlive the processor it wraps.
    OstravelleAudioProcessor& p;

    void detect (int band, const juce::AudioBuffer<float>& hop, SpectralFrame& rawReduction, float sharpness)
    {
        // Passes the band's own state, so a run here changes that band's state just as a run
        // inside the processor would.
        p.detectBandResonances (band, hop, p.bands[(size_t) band], rawReduction, sharpness);
    }

    // The detector's level spectrum and its two smoothings from the last detector run.
    const SpectralFrame& levelSpectrum() const { return p.toneSpectrum; }
    const SpectralFrame& narrow() const { return p.toneNarrow; }
    const SpectralFrame& wide() const { return p.toneWide; }
    // The cut per bin before spreading; the DetectorSizes test expects its reciprocal spread to
    // equal the negated raw reduction.
    const SpectralFrame& cut() const { return p.toneCut; }
    // The reduction written by the last detector run, in negative dB; later runs overwrite it, so
    // callers copy it.
    const SpectralFrame& rawReduction() const { return p.toneRawReduction; }

    // The band's frequency limits in Hz, low then high.
    std::pair<float, float> range (int band) const { return p.getBandToneRange (band); }
};

using ToneProbe = ProcessorAccess<ToneProbeTag>;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int toneBand = 2;                                      // 400..1200 Hz
    constexpr int sineBin = 68;
    // The sine sits exactly on bin 68, so its energy falls in that bin rather than leaking across
    // two.
    constexpr double sineHz = sineBin * sampleRate / spectralFftSize;      // 796.875 Hz

    // For example, -6 dB gives about 0.501 and -20 dB gives 0.1.
    float dbToAmplitude (float db) { return std::pow (10.0f, db / 20.0f); }

    // Reference smoothing: every weight computed on its own, in double precision.
    template <typename Weight>
    std::vector<double> smoothDirectly (const SpectralFrame& source, int lo, int hi, int radius, Weight weight)
    {
        // Bins outside lo..hi stay 0 here; callers only compare the bins inside the range.
        std::vector<double> out (spectralNumBins, 0.0);
        for (int k = lo; k <= hi; ++k)
        {
            if (radius <= 0)
            {
                out[(size_t) k] = source[(size_t) k];
                continue;
            }

            // Only the taps inside lo..hi are summed, and dividing by their own weight total
            // renormalises the clipped windows at the edges.
            double sum = 0.0, weights = 0.0;
            for (int j = std::max (lo, k - radius); j <= std::min (hi, k + radius); ++j)
            {
                const auto w = weight (j - k);
                sum += w * source[(size_t) j];
                weights += w;
            }
            out[(size_t) k] = sum / weights;
        }
        return out;
    }

    std::vector<double> gaussianDirectly (const SpectralFrame& source, int lo, int hi, int radius, double sigma)
    {
        // The weight falls to about 0.607 at one sigma from the centre; a radius of 0 bypasses it
        // and copies the source.
        return smoothDirectly (source, lo, hi, radius, [sigma] (int d) { return std::exp (-(double) (d * d) / (2.0 * sigma * sigma)); });
    }

    // A rough dB spectrum in [-96, -6].
    SpectralFrame makeRoughSpectrum()
    {
        SpectralFrame spectrum;
        // The fixed seed makes every call return the same spectrum, so failures reproduce.
        juce::Random random (5);
        for (auto& v : spectrum)
            v = -96.0f + 90.0f * random.nextFloat();
        return spectrum;
    }

    class ToneShaper : public ::testing::Test
    {
    protected:
        void prepare (double fs, int block = 1024)
        {
            processor = makePreparedProcessor (fs, block);
            probe = std::make_unique<ProcessorProbe> (*processor);
            // A value of 1 switches tone mode on for the band under test; the other bands keep
            // their defaults.
            setBandParameter (*processor, toneBand, "tone_mode", 1.0f);
        }

        // Feeds the band's analysis with `signal`, in blocks; the same buffer is band audio and key.
        void analyse (const juce::AudioBuffer<float>& signal, int block, bool editorOpen,
                      const std::function<void (int)>& afterBlock = {})
        {
            for (int start = 0; start < signal.getNumSamples(); start += block)
            {
                // The last chunk is shorter when the signal length is not a multiple of block.
                const auto length = juce::jmin (block, signal.getNumSamples() - start);
                juce::AudioBuffer<float> audio (signal.getNumChannels(), length);
                for (int c = 0; c < signal.getNumChannels(); ++c)
                    audio.copyFrom (c, 0, signal, c, start, length);

                // The same buffer is passed as both audio and key, so the detector analyses
                // exactly the signal being shaped.
                probe->analyseBandTone (toneBand, audio, audio, editorOpen);
                if (afterBlock)
                    afterBlock (start);
            }
        }

        BandProcessor& band() { return probe->band (toneBand); }

        std::unique_ptr<OstravelleAudioProcessor> processor;
        std::unique_ptr<ProcessorProbe> probe;
    };
}

//==============================================================================
struct SmoothingCase
{
    int lo, hi, radius;
    float sigma;
};

class GaussianSmoothing : public ::testing::TestWithParam<SmoothingCase> {};

TEST_P (GaussianSmoothing, MatchesPerTapWeightsIncludingPartialWindows)
{
    const auto [lo, hi, radius, sigma] = GetParam();
    const auto source = makeRoughSpectrum();
    SpectralFrame out;
    // A sentinel: any write outside lo..hi would change it, and the loop below checks for that
    // exactly.
    out.fill (123.0f);
    SmoothingKernel kernel;

    // The production kernel must match the double-precision reference to within 0.002 dB in every
    // bin.
    gaussianSmooth (source, lo, hi, out, radius, sigma, kernel);
    const auto expected = gaussianDirectly (source, lo, hi, radius, sigma);

    for (int k = 0; k < spectralNumBins; ++k)
    {
        if (k < lo || k > hi)
            ASSERT_EQ (out[(size_t) k], 123.0f) << "bin " << k << " lies outside the range";
        else
            ASSERT_NEAR (out[(size_t) k], expected[(size_t) k], 2.0e-3) << "bin " << k;
    }
}

// The case with radius 320 over 41 bins clips every window, and radius 0 must leave a plain copy.
INSTANTIATE_TEST_SUITE_P (Windows, GaussianSmoothing,
                          ::testing::Values (SmoothingCase { 1, 11, 6, 3.6f },          // lowest band, wide smoothing
                                             SmoothingCase { 768, 1707, 25, 13.75f },   // top band at 48 kHz, narrow
                                             SmoothingCase { 768, 1707, 156, 93.6f },   // top band at 48 kHz, wide
                                             SmoothingCase { 100, 140, 320, 192.0f },   // every window partial
                                             SmoothingCase { 2040, 2047, 3, 1.5f },
                                             SmoothingCase { 50, 50, 4, 2.0f },         // a single bin
                                             SmoothingCase { 10, 20, 0, 0.75f }));      // radius 0 copies

TEST (ToneSpreading, MatchesReciprocalWeightsIncludingPartialWindows)
{
    const auto source = makeRoughSpectrum();
    SmoothingKernel kernel;

    // Reciprocal weights are 1/(|d|+1): 1 at the centre, 0.5 one bin away and 1/3 two bins away,
    // renormalised like the Gaussian.
    for (const auto& [lo, hi, radius] : { std::tuple { 768, 1707, 34 }, std::tuple { 100, 140, 160 }, std::tuple { 5, 9, 2 } })
    {
        SpectralFrame out;
        out.fill (123.0f);
        kernel.makeReciprocal (radius);
        kernel.apply (source.data(), lo, hi, out.data());

        // The same reference as the Gaussian cases, with only the weight function swapped.
        const auto expected = smoothDirectly (source, lo, hi, radius, [] (int d) { return 1.0 / (std::abs (d) + 1); });
        for (int k = lo; k <= hi; ++k)
            ASSERT_NEAR (out[(size_t) k], expected[(size_t) k], 2.0e-3) << "bin " << k << ", radius " << radius;
        // Guards both neighbours of the range against writes, as the sentinel check does in the
        // Gaussian test.
        EXPECT_EQ (out[(size_t) lo - 1], 123.0f);
        EXPECT_EQ (out[(size_t) hi + 1], 123.0f);
    }
}

//==============================================================================
// The detector's radii and sigmas at 48 kHz, seen through its two smoothings and its spreading.
struct WorkedSizes
{
    int band;
    float sharpness;
    int loBin, hiBin, r1;
    float sigma1;
    int r2;
    float sigma2;
    int r3;
};

class DetectorSizes : public ::testing::TestWithParam<WorkedSizes> {};

TEST_P (DetectorSizes, FollowTheBandWidthAndSharpness)
{
    const auto& sizes = GetParam();
    auto processor = makePreparedProcessor (sampleRate, 1024);
    ToneProbe probe { *processor };

    // Noise with a few strong peaks, so that some bins are cut and others not.
    auto signal = makeNoise (1, spectralFftSize, 0.2f, 9);
    // Three sines, near each end and in the middle of the band, so that the cut covers some bins
    // and not others.
    for (const auto bin : { sizes.loBin + 4, (sizes.loBin + sizes.hiBin) / 2, sizes.hiBin - 3 })
    {
        const auto sine = makeSine (1, spectralFftSize, sampleRate, bin * sampleRate / spectralFftSize, 0.3f);
        signal.addFrom (0, 0, sine, 0, 0, spectralFftSize);
    }

    SpectralFrame raw;
    // Four hops cover one FFT frame of the signal, so the last detector run sees a full window of
    // it.
    for (int start = 0; start < spectralFftSize; start += spectralHopSize)
    {
        juce::AudioBuffer<float> hop (1, spectralHopSize);
        hop.copyFrom (0, 0, signal, 0, start, spectralHopSize);
        probe.detect (sizes.band, hop, raw, sizes.sharpness);
    }

    const auto& level = probe.levelSpectrum();
    // Bins just outside the band sit at the -96 dB floor, so the level spectrum covers exactly
    // loBin..hiBin.
    EXPECT_EQ (level[(size_t) sizes.loBin - 1], -96.0f);
    EXPECT_GT (level[(size_t) sizes.loBin], -96.0f);
    EXPECT_GT (level[(size_t) sizes.hiBin], -96.0f);
    EXPECT_EQ (level[(size_t) sizes.hiBin + 1], -96.0f);

    const auto narrow = gaussianDirectly (level, sizes.loBin, sizes.hiBin, sizes.r1, sizes.sigma1);
    const auto wide = gaussianDirectly (level, sizes.loBin, sizes.hiBin, sizes.r2, sizes.sigma2);
    // Spreading the detector's own cut frame isolates the spreading step from the detection step.
    const auto spread = smoothDirectly (probe.cut(), sizes.loBin, sizes.hiBin, sizes.r3,
                                        [] (int d) { return 1.0 / (std::abs (d) + 1); });

    int cutBins = 0;
    for (int k = sizes.loBin; k <= sizes.hiBin; ++k)
    {
        ASSERT_NEAR (probe.narrow()[(size_t) k], narrow[(size_t) k], 2.0e-3) << "bin " << k;
        ASSERT_NEAR (probe.wide()[(size_t) k], wide[(size_t) k], 2.0e-3) << "bin " << k;
        // The raw reduction is the negated spread cut; bins counted as cut are those deeper than
        // -0.01 dB.
        ASSERT_NEAR (-raw[(size_t) k], spread[(size_t) k], 2.0e-3) << "bin " << k;
        cutBins += raw[(size_t) k] < -0.01f ? 1 : 0;
    }

    EXPECT_GT (cutBins, 0);
    // Requiring some bins to be cut and some left alone rules out both an empty cut and a
    // whole-band cut.
    EXPECT_LT (cutBins, sizes.hiBin - sizes.loBin + 1);
    for (int k = 0; k < spectralNumBins; ++k)
    {
        if (k < sizes.loBin || k > sizes.hiBin)
        {
            // The detector must leave every bin outside the band at exactly 0.
            ASSERT_EQ (raw[(size_t) k], 0.0f) << "bin " << k;
        }
    }
}

// Band 0 keeps radius 0 for the narrow smoothing and the spreading whatever the sharpness. At band
// 5 the narrow radius falls from 52 to 25 to 0 as sharpness rises from 0 to 0.5 to 1. The wide
// radius of 156 does not change, and each sigma is 0.55 or 0.6 times its radius.
INSTANTIATE_TEST_SUITE_P (At48kHz, DetectorSizes,
                          ::testing::Values (WorkedSizes { 0, 0.5f, 1, 11, 0, 0.75f, 6, 3.6f, 0 },
                                             WorkedSizes { 0, 0.0f, 1, 11, 0, 0.75f, 6, 3.6f, 0 },
                                             WorkedSizes { 5, 0.5f, 768, 1707, 25, 13.75f, 156, 93.6f, 34 },
                                             WorkedSizes { 5, 0.0f, 768, 1707, 52, 28.6f, 156, 93.6f, 78 },
                                             WorkedSizes { 5, 1.0f, 768, 1707, 0, 0.75f, 156, 93.6f, 0 }));

//==============================================================================
struct SineCase
{
    float dbfs, depth;
    bool cuts;
};

class ToneShaperSine : public ToneShaper, public ::testing::WithParamInterface<SineCase> {};

TEST_P (ToneShaperSine, CutsOnlyALoudResonanceAndOnlyAroundIt)
{
    const auto [dbfs, depth, cuts] = GetParam();
    prepare (sampleRate);
    setBandParameter (*processor, toneBand, "tone_sharpness", 0.5f);
    setBandParameter (*processor, toneBand, "tone_depth", depth);

    // Long enough for the small cuts that the sine's onset spreads to release again.
    analyse (makeSine (2, 32 * spectralHopSize, sampleRate, sineHz, dbToAmplitude (dbfs)), 1024, false);
    // The band's current cut in dB per bin; 0 means no cut.
    const auto& curve = band().toneCurveDb;

    if (! cuts)
    {
        for (int k = 0; k < spectralNumBins; ++k)
            ASSERT_EQ (curve[(size_t) k], 0.0f) << "bin " << k;
        return;
    }

    // At sharpness 0.5 the cut reaches at most 33 dB x depthCurve before spreading over +-2 bins.
    const auto deepest = 33.0f * (1.0f - std::pow (1.0f - depth, 1.85f));
    for (int k = sineBin - 1; k <= sineBin + 1; ++k)
    {
        EXPECT_LT (curve[(size_t) k], -5.0f) << "bin " << k;
        EXPECT_GE (curve[(size_t) k], -deepest) << "bin " << k;
    }

    for (int k = 0; k < spectralNumBins; ++k)
    {
        if (std::abs (k - sineBin) > 4)
        {
            // Beyond 4 bins from the sine the curve must be exactly 0, not merely small.
            ASSERT_EQ (curve[(size_t) k], 0.0f) << "bin " << k;
        }
    }
}

// Quiet sines at -66 and -80 dBFS, and depth 0 even at -6 dBFS, must leave the curve flat.
INSTANTIATE_TEST_SUITE_P (LevelsAndDepths, ToneShaperSine,
                          ::testing::Values (SineCase { -6.0f, 1.0f, true },
                                             SineCase { -20.0f, 0.45f, true },
                                             SineCase { -66.0f, 1.0f, false },
                                             SineCase { -80.0f, 1.0f, false },
                                             SineCase { -6.0f, 0.0f, false }));

// A cut that lies above the wanted cut by less than the hysteresis holds, a larger excess
// releases, and a resonance that stops releases its cut to exactly 0 dB.
TEST_F (ToneShaper, CutHoldsWithinTheHysteresisAndReleasesFullyWhenTheResonanceStops)
{
    prepare (sampleRate);
    ToneProbe tone { *processor };
    setBandParameter (*processor, toneBand, "tone_depth", 1.0f);

    // Whole cycles per hop, so that every hop sees the same spectrum.
    const auto sine = makeSine (2, 4 * spectralHopSize, sampleRate, sineHz, 0.5f);
    // Four passes give the smoothing and the hysteresis time to settle before the wanted cut is
    // read.
    for (int i = 0; i < 4; ++i)
        analyse (sine, 1024, false);

    // A copy, because the following analyses overwrite the detector's frame.
    const auto wanted = tone.rawReduction();
    ASSERT_LT (wanted[(size_t) sineBin], -20.0f);

    auto& curve = band().toneCurveDb;
    SpectralFrame deeper {};
    for (size_t k = 0; k < deeper.size(); ++k)
        deeper[k] = wanted[k] < 0.0f ? wanted[k] - 0.3f : 0.0f;   // hysteresis 0.575 dB at sharpness 0.5

    // Writes straight into the band's curve through the reference, planting a cut 0.3 dB deeper
    // than wanted.
    curve = deeper;
    analyse (sine, 1024, false);
    for (size_t k = 0; k < curve.size(); ++k)
        ASSERT_NEAR (curve[k], deeper[k], 1.0e-5f) << "bin " << k;

    // 2 dB above the wanted cut releases, with the deep-cut coefficient from 12 dB on.
    curve[(size_t) sineBin] = wanted[(size_t) sineBin] - 2.0f;
    analyse (makeSine (2, 1024, sampleRate, sineHz, 0.5f), 1024, false);
    // One 1024-sample block runs one hop, which shrinks the 2 dB excess to about 1.714 dB.
    EXPECT_NEAR (curve[(size_t) sineBin], wanted[(size_t) sineBin] - 2.0f * 0.8568f, 1.0e-3f);

    // 64 hops of silence, long enough for every held cut to release fully to 0.
    juce::AudioBuffer<float> silence (2, 64 * spectralHopSize);
    silence.clear();
    analyse (silence, 1024, false);
    for (size_t k = 0; k < curve.size(); ++k)
        ASSERT_EQ (curve[k], 0.0f) << "bin " << k << " still cut after the resonance stopped";
}

TEST_F (ToneShaper, DisplayCurveFollowsTheCutOnlyWhileAnEditorIsOpen)
{
    for (const bool editorOpen : { false, true })
    {
        prepare (sampleRate);
        analyse (makeSine (2, 8 * spectralHopSize, sampleRate, sineHz, 0.5f), 1024, editorOpen);

        // A copy taken before the reset below, so it can later show that the published curve
        // survives that reset.
        const auto published = processor->getBandToneCurve (toneBand);
        const auto& curve = band().toneCurveDb;
        ASSERT_LT (curve[(size_t) sineBin], -1.0f);

        if (! editorOpen)
        {
            EXPECT_EQ (published, ToneDisplayCurve {});
            EXPECT_EQ (processor->getBandToneCurveMin (toneBand), 0.0f);
            continue;
        }

        // Log-spaced points across the band, each interpolated from the cut per bin.
        const auto binHz = (float) (sampleRate / spectralFftSize);
        float minimum = 0.0f;
        for (int i = 0; i < toneCurvePoints; ++i)
        {
            const auto f = band().toneDisplayFreq[(size_t) i];
            // The points sit at the log midpoints of 400..1200 Hz. Point 0 lies at 400 x
            // 3^(0.5/N), and the last point lies just below 1200 Hz.
            EXPECT_NEAR (f, 400.0 * std::pow (3.0, (i + 0.5) / toneCurvePoints), 0.01) << i;

            const auto x = f / binHz;
            const auto i0 = (int) std::floor (x);
            // Linear interpolation between neighbouring bins; for example, 796.875 Hz gives x = 68
            // exactly and reads curve[68].
            const auto expected = curve[(size_t) i0] + (curve[(size_t) i0 + 1] - curve[(size_t) i0]) * (x - (float) i0);
            EXPECT_NEAR (published[(size_t) i], expected, 1.0e-4f) << i;
            minimum = std::min (minimum, published[(size_t) i]);
        }

        EXPECT_LT (minimum, -1.0f);
        EXPECT_EQ (processor->getBandToneCurveMin (toneBand), minimum);
        EXPECT_EQ (band().toneCurveMin, minimum);

        // A reset while no editor is open leaves what the editor saw.
        setBandParameter (*processor, toneBand, "tone_mode", 0.0f);
        analyse (makeSine (2, 1024, sampleRate, sineHz, 0.5f), 1024, false);
        EXPECT_TRUE (band().toneCleared);
        EXPECT_EQ (band().toneCurveDb, SpectralFrame {});
        EXPECT_EQ (processor->getBandToneCurve (toneBand), published);
        EXPECT_EQ (processor->getBandToneCurveMin (toneBand), minimum);
    }
}

// The detector runs on the first hop after a reset and then on every D-th hop; every hop pushes
// the current curve.
TEST_F (ToneShaper, DetectorRunsEveryDthHopAtHighRates)
{
    for (const auto& [fs, decimation] : { std::pair { 48000.0, 1 }, std::pair { 96000.0, 2 }, std::pair { 192000.0, 4 } })
    {
        prepare (fs);
        // 2D+2 hops: enough for at least two detector runs after the first hop at every
        // decimation.
        auto signal = makeNoise (1, (2 * decimation + 2) * spectralHopSize, 0.05f, 4);
        const auto sine = makeSine (1, signal.getNumSamples(), fs, sineHz, 0.5f);
        signal.addFrom (0, 0, sine, 0, 0, signal.getNumSamples());

        int detectorRuns = 0;
        // A block of one hop size means the callback runs once per hop.
        analyse (signal, spectralHopSize, false, [&] (int start)
        {
            const auto hopIndex = start / spectralHopSize;
            // The test treats the band's history ending with this hop's own samples as the sign
            // that the detector ran on this hop.
            const bool ran = std::equal (band().toneHistory.end() - spectralHopSize, band().toneHistory.end(),
                                         signal.getReadPointer (0, start));

            EXPECT_EQ (ran, hopIndex % decimation == 0) << fs << " Hz, hop " << hopIndex;
            // For example, with D = 4 the countdown reads 3, 2, 1, 0 over hops 0 to 3 and returns
            // to 3 at hop 4.
            EXPECT_EQ (band().toneDecimationCountdown, decimation - 1 - hopIndex % decimation);
            EXPECT_EQ (band().toneFramesThisBlock, 1);
            EXPECT_EQ (band().toneFrameQueue[0], band().toneCurveDb);
            detectorRuns += ran ? 1 : 0;
        });

        // This is the ceiling of (2D+2)/D: 4 runs at 48 kHz, runs on hops 0, 2 and 4 at 96 kHz,
        // and on hops 0, 4 and 8 at 192 kHz.
        EXPECT_EQ (detectorRuns, (2 * decimation + 2 + decimation - 1) / decimation) << fs;
        // The FFT size is fixed, so bins widen with the rate: the sine lands in bin 34 at 96 kHz
        // and bin 17 at 192 kHz.
        EXPECT_LT (band().toneCurveDb[(size_t) sineBin * 48000 / (size_t) fs], -1.0f) << fs;
    }
}

TEST_F (ToneShaper, HopsFollowTheFilledFifoWhateverTheBlockSize)
{
    prepare (sampleRate, 4096);
    const auto signal = makeNoise (2, 100 + 4096 + 24 * 100, 0.1f);

    juce::AudioBuffer<float> first (2, 100), large (2, 4096);
    for (int c = 0; c < 2; ++c)
    {
        first.copyFrom (c, 0, signal, c, 0, 100);
        large.copyFrom (c, 0, signal, c, 100, 4096);
    }

    probe->analyseBandTone (toneBand, first, first, false);
    EXPECT_EQ (band().toneFramesThisBlock, 0);
    probe->analyseBandTone (toneBand, large, large, false);
    EXPECT_EQ (band().toneFramesThisBlock, 4) << "a 4096-sample block always makes four hops";
    // 4196 samples fill four hops with 100 left over in the fifo.
    EXPECT_EQ (band().toneHopFill, 100);

    int blocksWithAHop = 0, blockOfTheHop = -1;
    for (int b = 0; b < 24; ++b)
    {
        juce::AudioBuffer<float> small (2, 100);
        for (int c = 0; c < 2; ++c)
            small.copyFrom (c, 0, signal, c, 4196 + 100 * b, 100);

        // The fifo holds 100 samples, so 924 more complete the next hop, during block 9. A further
        // 1024 complete the one after, during block 19, and 24 blocks do not reach a third hop.
        probe->analyseBandTone (toneBand, small, small, false);
        if (band().toneFramesThisBlock > 0)
        {
            ++blocksWithAHop;
            blockOfTheHop = b;
        }
    }

    EXPECT_EQ (blocksWithAHop, 2);
    EXPECT_EQ (blockOfTheHop, 19) << "hops at 924 and 1948 samples into the small blocks";
}

TEST_F (ToneShaper, RangeFollowsTheSortedCrossoversAndACollapsedRangeResets)
{
    prepare (sampleRate);
    ToneProbe tone { *processor };
    // Reads the current value of the named global crossover parameter in Hz.
    const auto crossover = [this] (int n) { return getParameter (*processor, "global_xover_" + juce::String (n)); };

    EXPECT_EQ (tone.range (0), std::pair (20.0f, crossover (1)));
    EXPECT_EQ (tone.range (5), std::pair (crossover (5), 20000.0f));

    // Moving crossover 1 above the others makes the unsorted order wrong. The expected pairs below
    // rely on sorting, which puts crossover 2 lowest and crossover 1 at the top of band 2.
    setParameter (*processor, "global_xover_1", 2000.0f);
    probe->syncCrossoverParameters();
    EXPECT_EQ (tone.range (0), std::pair (20.0f, crossover (2)));
    EXPECT_EQ (tone.range (2), std::pair (crossover (3), crossover (1)));

    // At 44.1 kHz the top of band 5 is 0.45 x 44100 = 19845 Hz; at 96 kHz it is capped at 20000
    // Hz.
    for (const auto& [fs, top] : { std::pair { 44100.0, 19845.0f }, std::pair { 96000.0, 20000.0f } })
    {
        auto other = makePreparedProcessor (fs, 512);
        EXPECT_EQ (ToneProbe { *other }.range (5).second, top) << fs;
    }

    analyse (makeSine (2, 4096, sampleRate, 1500.0, 0.5f), 1024, false);
    ASSERT_FALSE (band().toneCleared);
    // 1500 Hz lies exactly on bin 128 at 48 kHz with this FFT size.
    ASSERT_LT (band().toneCurveDb[128], -1.0f);

    // Crossovers 10 Hz apart leave band 3 no room: it resets and pushes nothing.
    setParameter (*processor, "global_xover_1", 1210.0f);
    probe->syncCrossoverParameters();
    const auto [lo, hi] = tone.range (toneBand);
    // A band no more than 20 Hz wide counts as collapsed for the test.
    ASSERT_LE (hi, lo + 20.0f);

    analyse (makeSine (2, 2048, sampleRate, 1500.0, 0.5f), 1024, false);
    EXPECT_TRUE (band().toneCleared);
    // A collapsed band pushes no frames and leaves its curve at all zeros.
    EXPECT_EQ (band().toneFramesThisBlock, 0);
    EXPECT_EQ (band().toneCurveDb, SpectralFrame {});
}
