/*
 * Detects resonances per band and turns them into a smoothed cut curve in dB. analyseBandTone
 * mixes the analysed signal to mono and fills a hop buffer; each full hop calls bandToneHop. On
 * hops that are not skipped by decimation, bandToneHop runs detectBandResonances: slide the
 * history, window it, transform it, take a dB spectrum, compare narrow against wide smoothing, and
 * derive a cut. It then eases each bin into toneCurveDb with attack, release and hysteresis,
 * queues the frame, and refreshes the display curve. The scratch arrays (toneRawReduction,
 * toneWork, toneSpectrum, toneKernel and others) are processor members reused for each band in
 * turn. resetBandTone clears a band once until analysis runs again.
 */
#include "PluginProcessor.h"

namespace
{
    float clampToAnalysisRange (float hz, float top) noexcept
    {
        // Example: 12 Hz becomes 20 Hz, and 25 kHz becomes top.
        return hz < 20.0f ? 20.0f : juce::jmin (hz, top);
    }

    float analysisTop (double fs) noexcept
    {
        // At 44.1 kHz the top is 19845 Hz; at 48 kHz and above it is 20 kHz.
        return juce::jmin ((float) (0.45 * fs), 20000.0f);
    }

    float hopCoefficient (float hopTime, float tauMs) noexcept
    {
        // One-pole coefficient per hop: a hop as long as tau gives e^-1 ≈ 0.368. Tau is floored at
        // 0.1 ms.
        return std::exp (-hopTime / (juce::jmax (tauMs, 0.1f) * 0.001f));
    }

    // lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    int roundHalfAway (float x) noexcept { return (int) std::lround (x); }
}

std::pair<float, float> OstravelleAudioProcessor::getBandToneRange (int band) const noexcept
{
    const auto top = analysisTop (sampleRate.load (std::memory_order_relaxed));
    // Band 0 starts at 20 Hz and the last band ends at top; every other band lies between the
    // sorted crossovers band - 1 and band.
    const auto low = band == 0 ? 20.0f : sortedCrossoverFreq[(size_t) band - 1];
    const auto high = band == numBands - 1 ? top : sortedCrossoverFreq[(size_t) band];
    return { clampToAnalysisRange (low, top), clampToAnalysisRange (high, top) };
}

void OstravelleAudioProcessor::analyseBandTone (int band, const juce::AudioBuffer<float>& bandAudio,
                                                const juce::AudioBuffer<float>& keySignal, bool editorOpen)
{
    const auto& params = bandParams[(size_t) band];
    const auto source = getEffectiveSource (band);
    // Tone analysis runs only with toneMode on and a source ordered before BandSource::firstBand.
    const bool active = params.isOn (BandParam::toneMode) && source < BandSource::firstBand;

    if (! active || params.isOn (BandParam::bypass) || bandAudio.getNumChannels() == 0 || bandAudio.getNumSamples() == 0)
    {
        resetBandTone (band, editorOpen);
        return;
    }

    ToneBlockContext context;
    context.band = band;
    context.sharpness = juce::jlimit (0.0f, 1.0f, params.get (BandParam::toneSharpness));
    const auto depth = juce::jlimit (0.0f, 1.0f, params.get (BandParam::toneDepth));
    // Depth 0.5 gives 1 - 0.5^1.85 ≈ 0.72, so mid settings already give most of the cut.
    context.depthCurve = 1.0f - std::pow (1.0f - depth, 1.85f);

    toneRawReduction.fill (0.0f);

    std::tie (context.low, context.high) = getBandToneRange (band);
    // A band 20 Hz wide or less, or a NaN edge, is treated as inactive.
    if (! (context.high > context.low + 20.0f))
    {
        resetBandTone (band, editorOpen);
        return;
    }

    const auto fs = sampleRate.load (std::memory_order_relaxed);
    context.binWidth = (float) (fs / spectralFftSize);
    // At 96 kHz the decimation is 2, so analysis runs on every second hop; at 44.1 kHz it rounds
    // to 1.
    context.decimation = juce::jmax (1, (int) std::lround (fs / 48000.0));
    context.editorOpen = editorOpen;

    const auto hopTime = (float) juce::jmax (spectralHopSize / juce::jmax (fs, 1.0), 0.00001);
    const auto s = context.sharpness;
    // Sharpness shortens every time constant: at s = 0 the attack is 8 ms and the releases 68 and
    // 180 ms; at s = 1 they are 3.5, 30 and 96 ms.
    context.attackCoef = hopCoefficient (hopTime, 8.0f - 4.5f * s);
    context.releaseShallowCoef = hopCoefficient (hopTime, 68.0f - 38.0f * s);
    context.releaseDeepCoef = hopCoefficient (hopTime, 180.0f - 84.0f * s);

    auto& state = bands[(size_t) band];
    state.toneFramesThisBlock = 0;
    // Cleared so that the next resetBandTone clears the state again.
    state.toneCleared = false;

    // Int analyses the band itself; every other source analyses its key.
    const auto& analysed = source == BandSource::internal ? bandAudio : keySignal;
    const auto numChannels = juce::jmin (2, analysed.getNumChannels());
    const float* first = numChannels > 0 ? analysed.getReadPointer (0) : nullptr;
    const float* second = numChannels > 1 ? analysed.getReadPointer (1) : nullptr;

    for (int i = 0; i < bandAudio.getNumSamples(); ++i)
    {
        // Stereo is averaged and mono is used as is; an analysed signal without channels feeds
        // zeros.
        float x = 0.0f;
        if (second != nullptr)
            x = 0.5f * (first[i] + second[i]);
        else if (first != nullptr)
            x = first[i];

        // The hop runs exactly when the fifo is full, and bandToneHop sets toneHopFill back to 0,
        // so the index stays inside the fifo.
        state.toneHopFifo[(size_t) state.toneHopFill++] = x;

        if (state.toneHopFill == spectralHopSize)
            bandToneHop (context);
    }
}

void OstravelleAudioProcessor::bandToneHop (const ToneBlockContext& context)
{
    auto& state = bands[(size_t) context.band];

    // On skipped hops the previous curve is still queued below.
    if (state.toneDecimationCountdown > 0)
    {
        --state.toneDecimationCountdown;
    }
    else
    {
        float* hopChannels[] = { state.toneHopFifo.data() };
        // Presents the hop fifo as a one-channel buffer over the same samples.
        const juce::AudioBuffer<float> hop (hopChannels, 1, spectralHopSize);
        detectBandResonances (context.band, hop, state, toneRawReduction, context.sharpness);

        const auto s = context.sharpness;
        // Hysteresis runs from 0.8 dB at s = 0 down to 0.35 dB at s = 1.
        const auto hysteresis = 0.35f + 0.45f * (1.0f - s);

        for (size_t k = 0; k < (size_t) spectralNumBins; ++k)
        {
            // The raw reduction is negative dB; negated, it becomes a positive cut scaled by the
            // depth curve.
            auto target = juce::jmax (-toneRawReduction[k], 0.0f) * context.depthCurve;
            const auto current = juce::jmax (-state.toneCurveDb[k], 0.0f);
            // The release coefficient blends from shallow to deep by the square root of the
            // current cut over 12 dB: a 3 dB cut gives sqrt(0.25) = 0.5, halfway between the two.
            const auto depth = juce::jlimit (0.0f, 1.0f, current / 12.0f);
            const auto release = context.releaseShallowCoef
                                 + std::sqrt (depth) * (context.releaseDeepCoef - context.releaseShallowCoef);

            // A cut that would lessen by less than the hysteresis holds while some cut is still
            // wanted; with none wanted it releases fully instead of sticking below the hysteresis.
            if (target > 0.0f && current > target && current - target < hysteresis)
                target = current;

            const auto coef = target > current ? context.attackCoef : release;
            // One-pole step: with coef 0.9, current 0 and target 10, next is 1.
            const auto next = (1.0f - coef) * target + coef * current;

            if (next < 0.0f)
            {
                state.toneCurveDb[k] = 0.0f;
            }
            else
            {
                // The cut is capped at 72 dB and stored as negative dB; below 0.0001 dB it snaps
                // to 0.
                const auto m = juce::jmin (next, 72.0f);
                state.toneCurveDb[k] = m > 0.0001f ? -m : 0.0f;
            }
        }

        updateToneDisplayCurve (context);
        // Decimation 2 sets the countdown to 1, so the next hop is skipped.
        state.toneDecimationCountdown = context.decimation - 1;
    }

    const auto queueSize = (int) state.toneFrameQueue.size();
    if (queueSize == 0)
    {
        state.toneFramesThisBlock = 0;
    }
    else
    {
        // The write index is capped at the last slot, so hops beyond the queue size in one block
        // overwrite that slot, and the count saturates at the queue size.
        state.toneFrameQueue[(size_t) juce::jmin (state.toneFramesThisBlock, queueSize - 1)] = state.toneCurveDb;
        state.toneFramesThisBlock = juce::jmin (state.toneFramesThisBlock + 1, queueSize);
    }

    state.toneHopFill = 0;
}

void OstravelleAudioProcessor::detectBandResonances (int band, const juce::AudioBuffer<float>& hop, BandProcessor& state,
                                                     SpectralFrame& rawReduction, float sharpness)
{
    rawReduction.fill (0.0f);

    const auto fs = sampleRate.load (std::memory_order_relaxed);
    const auto top = analysisTop (fs);
    const auto [lo, hi] = getBandToneRange (band);

    // The display frequencies are rebuilt only when an edge moves by more than 0.5 Hz.
    if (std::abs (lo - state.toneCachedLow) > 0.5f || std::abs (hi - state.toneCachedHigh) > 0.5f)
    {
        const auto a = std::log (juce::jmax (lo, 20.0f));
        const auto b = std::log (juce::jmax (hi, lo + 1.0f));

        for (int i = 0; i < toneCurvePoints; ++i)
            state.toneDisplayFreq[(size_t) i] = clampToAnalysisRange (std::exp (a + ((float) i + 0.5f) / (float) toneCurvePoints * (b - a)), top);

        state.toneCachedLow = lo;
        state.toneCachedHigh = hi;
    }

    // A band too narrow leaves rawReduction all zero.
    if (lo + 20.0f >= hi || hop.getNumChannels() == 0 || hop.getNumSamples() == 0)
        return;

    // Slide the detector's history by the hop.
    auto& history = state.toneHistory;
    // At most spectralFftSize samples are taken, from the end of the hop.
    const auto n = juce::jmin (hop.getNumSamples(), spectralFftSize);
    const auto hopChannels = juce::jmin (2, hop.getNumChannels());
    const auto* hopFirst = hop.getReadPointer (0) + (hop.getNumSamples() - n);
    const auto* hopSecond = hopChannels > 1 ? hop.getReadPointer (1) + (hop.getNumSamples() - n) : nullptr;

    // Shifts the history left by n and appends the new samples, so it always holds the latest
    // spectralFftSize samples, oldest first.
    std::copy (history.begin() + n, history.end(), history.begin());
    auto* appended = history.data() + (spectralFftSize - n);
    for (int i = 0; i < n; ++i)
        appended[i] = hopSecond != nullptr ? 0.5f * (hopFirst[i] + hopSecond[i]) : hopFirst[i];

    for (size_t i = 0; i < (size_t) spectralFftSize; ++i)
        toneWork[i] = history[i] * stftWindow[i];
    // Everything after the windowed frame is zeroed before the transform.
    std::fill (toneWork.begin() + spectralFftSize, toneWork.end(), 0.0f);
    stftFft.performRealOnlyForwardTransform (toneWork.data(), true);

    const auto binWidth = (float) (fs / spectralFftSize);
    // Bin 0 is never used and the range keeps at least two bins. With a 11.72 Hz bin width and
    // 200..400 Hz, loBin = 17, hiBin = 35 and numBins = 19.
    const auto loBin = juce::jlimit (1, 2045, (int) std::floor (lo / binWidth));
    const auto hiBin = juce::jmin (2047, juce::jmax ((int) std::ceil (hi / binWidth), loBin + 1));
    const auto numBins = hiBin - loBin + 1;

    toneSpectrum.fill (-96.0f);
    for (int k = loBin; k <= hiBin; ++k)
    {
        const auto magnitude = std::hypot (toneWork[(size_t) (2 * k)], toneWork[(size_t) (2 * k + 1)]) / 2048.0f;
        // dB of the magnitude, floored at -96.
        toneSpectrum[(size_t) k] = juce::jmax (20.0f * std::log10 (juce::jmax (magnitude, 0.000001f)), -96.0f);
    }

    const auto s = sharpness;
    // Example with numBins 360 and s = 0.5: q18 = 20, r1 = round(0.483 * 20) = 10, w6 = 60, r2 =
    // max(16, 60) = 60, q12 = 30, r3 = round(0.435 * 30) = 13. That gives sigma1 = 5.5 and sigma2
    // = 36.
    const auto q18 = numBins / 18;
    const auto r1 = juce::jlimit (0, 96, roundHalfAway (std::pow (1.0f - s, 1.05f) * (float) q18));
    const auto w6 = juce::jlimit (6, 320, numBins / 6);
    const auto r2 = juce::jmax (r1 + 6, w6);
    const auto q12 = juce::jlimit (0, 160, numBins / 12);
    const auto r3 = juce::jlimit (0, q12, roundHalfAway (std::pow (1.0f - s, 1.2f) * (float) q12));
    const auto sigma1 = juce::jmax (0.55f * (float) r1, 0.75f);
    const auto sigma2 = juce::jmax (0.6f * (float) r2, 1.5f);

    // gaussianSmooth writes only loBin..hiBin, so the other bins stay at -96.
    toneNarrow.fill (-96.0f);
    toneWide.fill (-96.0f);
    // Both calls share toneKernel; each rebuilds the weights before using them.
    gaussianSmooth (toneSpectrum, loBin, hiBin, toneNarrow, r1, sigma1, toneKernel);
    gaussianSmooth (toneSpectrum, loBin, hiBin, toneWide, r2, sigma2, toneKernel);

    // A peak is cut once it stands t0 dB above its wide surroundings, fully at t0 + span;
    // peaks at or below -66 dBFS are left alone.
    const auto t0 = 2.0f - 1.45f * s;
    // At s = 0.5: t0 = 1.275, span = 9.475, power = 1.475 and maxCut = 33 dB.
    const auto span = juce::jmax (8.0f + 5.5f * s - t0, 1.0f);
    const auto power = 1.05f + 0.85f * s;
    const auto maxCut = 24.0f + 18.0f * s;

    toneCut.fill (0.0f);
    for (size_t k = (size_t) loBin; k <= (size_t) hiBin; ++k)
    {
        // Example at s = 0.5: a narrow level 6 dB above the wide one at -30 dBFS gives a = 0.499,
        // g = 1, and a cut of 0.499^1.475 * 33 ≈ 11.8 dB.
        const auto excess = juce::jmax (toneNarrow[k] - toneWide[k], 0.0f);
        const auto a = juce::jlimit (0.0f, 1.0f, (excess - t0) / span);
        // g ramps from 0 at -66 dBFS up to 1 at -30 dBFS.
        const auto g = juce::jlimit (0.0f, 1.0f, (toneNarrow[k] + 66.0f) / 36.0f);
        toneCut[k] = std::pow (a, power) * g * maxCut;
    }

    const SpectralFrame* final = &toneCut;
    if (r3 > 0)
    {
        // Spreads each cut to its neighbours with 1 / (|d| + 1) weights; at s = 1, r3 is 0 and the
        // cut is used unsmoothed.
        toneKernel.makeReciprocal (r3);
        toneKernel.apply (toneCut.data(), loBin, hiBin, toneFinal.data());
        final = &toneFinal;
    }

    for (size_t k = (size_t) loBin; k <= (size_t) hiBin; ++k)
        rawReduction[k] = -(*final)[k];
}

void OstravelleAudioProcessor::updateToneDisplayCurve (const ToneBlockContext& context)
{
    // Nothing is published while the editor is closed.
    if (! context.editorOpen)
        return;

    auto& state = bands[(size_t) context.band];
    auto& published = bandToneCurve[(size_t) context.band];
    float minimum = 0.0f;

    for (size_t i = 0; i < (size_t) toneCurvePoints; ++i)
    {
        auto f = state.toneDisplayFreq[i];
        if (! std::isfinite (f))
            f = context.low;

        f = juce::jlimit (context.low, context.high, f);
        // Frequency to a fractional bin, then linear interpolation: with a 10 Hz bin width, 1005
        // Hz averages bins 100 and 101.
        const auto x = juce::jlimit (0.0f, 2048.0f, f / context.binWidth);
        const auto i0 = juce::jlimit (0, 2048, (int) std::floor (x));
        const auto i1 = juce::jmin (i0 + 1, 2048);
        const auto t = juce::jlimit (0.0f, 1.0f, x - (float) i0);
        const auto v = state.toneCurveDb[(size_t) i0] + (state.toneCurveDb[(size_t) i1] - state.toneCurveDb[(size_t) i0]) * t;

        state.toneDisplayCurve[i] = v;
        published.store (i, v);
        // Because minimum starts at 0, it ends as the deepest cut, or 0 if there is none.
        minimum = juce::jmin (minimum, v);
    }

    state.toneCurveMin = minimum;
    bandToneCurveMin.store ((size_t) context.band, minimum);
}

void OstravelleAudioProcessor::resetBandTone (int band, bool editorOpen)
{
    auto& state = bands[(size_t) band];
    // Repeated resets of an inactive band return here until analyseBandTone clears the flag.
    if (state.toneCleared)
        return;

    state.toneDisplayCurve.fill (0.0f);
    state.toneCurveDb.fill (0.0f);
    state.toneHopFifo.fill (0.0f);
    state.toneHistory.fill (0.0f);
    state.toneCurveMin = 0.0f;
    state.toneFramesThisBlock = 0;
    state.toneHopFill = 0;
    state.toneDecimationCountdown = 0;

    // The published curve is cleared only while the editor is open.
    if (editorOpen)
    {
        bandToneCurve[(size_t) band].fill (0.0f);
        bandToneCurveMin.store ((size_t) band, 0.0f);
    }

    state.toneCleared = true;
}
