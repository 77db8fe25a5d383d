/*
 * Decides which signal keys each band's detector and prepares it. getEffectiveSource resolves the
 * band's Source choice, and canUseBandAsSource rejects band sources that lead back to the band or
 * loop. selectKey then picks or builds the key, and applyKeyFilters runs the band's key high-pass
 * and low-pass over Ext and Mix keys only. keyScratch is shared by every band and is overwritten
 * by each Ext or Mix call.
 */
#include "PluginProcessor.h"

#include "MidSide.h"

namespace
{
    constexpr float keyFilterQ = 0.70710677f;

    int clampBand (int band) noexcept { return juce::jlimit (0, numBands - 1, band); }
}

int OstravelleAudioProcessor::getEffectiveSource (int band) const
{
    const auto b = clampBand (band);
    const auto value = bandParams[(size_t) b].choice (BandParam::source);

    // A negative choice reads as the internal source; choices past the last band are clamped to
    // it.
    if (value < 0)
        return BandSource::internal;

    const auto source = juce::jmin (value, BandSource::lastBand);
    if (source < BandSource::firstBand)
        return source;

    // A band source that would loop or point at the band itself falls back to the internal source
    // instead of failing.
    return canUseBandAsSource (b, source - BandSource::firstBand) ? source : BandSource::internal;
}

bool OstravelleAudioProcessor::canUseBandAsSource (int band, int candidate) const
{
    const auto b = clampBand (band);
    auto current = clampBand (candidate);

    if (current == b)
        return false;

    // Follow the candidate's chain of band sources: it must end at Int, Ext or Mix without
    // passing through this band or running into a loop.
    std::array<bool, numBands> visited {};

    // Example with zero-based indices: band 0 asks for band 2, whose source is band 1, whose
    // source is band 0. The walk reaches band 0 and returns false. Each pass marks a new band, so
    // the loop ends within numBands passes.
    for (;;)
    {
        if (current == b || visited[(size_t) current])
            return false;

        visited[(size_t) current] = true;
        const auto value = bandParams[(size_t) current].choice (BandParam::source);

        if (value < 0 || juce::jmin (value, BandSource::lastBand) < BandSource::firstBand)
            return true;

        current = juce::jmin (value, BandSource::lastBand) - BandSource::firstBand;
    }
}

const juce::AudioBuffer<float>& OstravelleAudioProcessor::selectKey (int band, int effectiveSource, bool needKey)
{
    // The internal source keys the band with its own split signal. A band source uses that band's
    // split signal unfiltered; only Ext and Mix go through the key filters.
    const auto* key = &bandSplit[(size_t) band];

    if (effectiveSource == BandSource::external)
    {
        // makeCopyOf with avoidReallocating keeps keyScratch's storage when it is already large
        // enough.
        keyScratch.makeCopyOf (sidechainCopy, true);
        applyKeyFilters (band, keyScratch);
        key = &keyScratch;
    }
    else if (effectiveSource == BandSource::mix)
    {
        const auto& own = bandSplit[(size_t) band];
        const auto mix = bandParams[(size_t) band].get (BandParam::mix);
        // The crossfade covers the channels all three buffers share, for keyScratch's length. Mix
        // 0 gives the band's own signal, 1 the sidechain, and 0.5 their average.
        const auto numChannels = juce::jmin (keyScratch.getNumChannels(), own.getNumChannels(), sidechainCopy.getNumChannels());
        const auto numSamples = keyScratch.getNumSamples();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* x = own.getReadPointer (c);
            const auto* s = sidechainCopy.getReadPointer (c);
            auto* out = keyScratch.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = x[i] + (s[i] - x[i]) * mix;
        }

        applyKeyFilters (band, keyScratch);
        key = &keyScratch;
    }
    else if (effectiveSource >= BandSource::firstBand)
    {
        key = &bandSplit[(size_t) clampBand (effectiveSource - BandSource::firstBand)];
    }

    // The copy is taken after filtering, so bandKey holds the same key that is returned.
    if (needKey)
        bandKey[(size_t) band].makeCopyOf (*key, true);

    return *key;
}

void OstravelleAudioProcessor::applyKeyFilters (int band, juce::AudioBuffer<float>& key)
{
    const auto source = getEffectiveSource (band);
    if (source != BandSource::external && source != BandSource::mix)
        return;

    auto& state = bands[(size_t) band];
    const auto& params = bandParams[(size_t) band];
    const auto fs = sampleRate.load (std::memory_order_relaxed);
    const auto top = (float) (0.45 * fs);
    // Same 20 Hz floor and 0.45 × rate cap as the crossover frequencies.
    const auto clampCutoff = [top] (float hz) { return hz < 20.0f ? 20.0f : juce::jmin (top, hz); };

    const auto highPassHz = clampCutoff (params.get (BandParam::keyHp));
    const auto lowPassHz = clampCutoff (params.get (BandParam::keyLp));
    // Only the first two channels are filtered; any further channels of the key pass unchanged.
    const auto numChannels = juce::jmin (2, key.getNumChannels());

    // Coefficients are redesigned only when a cut-off moved more than 0.5 Hz from the cached
    // design; smaller moves keep the old coefficients.
    if (std::abs (state.cachedKeyHpHz - highPassHz) > 0.5f || std::abs (state.cachedKeyLpHz - lowPassHz) > 0.5f)
    {
        const auto highPass = juce::IIRCoefficients::makeHighPass (fs, highPassHz, (double) keyFilterQ);
        const auto lowPass = juce::IIRCoefficients::makeLowPass (fs, lowPassHz, (double) keyFilterQ);

        for (int c = 0; c < numChannels; ++c)
        {
            state.keyHighPass[(size_t) c].setCoefficients (highPass);
            state.keyLowPass[(size_t) c].setCoefficients (lowPass);
        }

        state.cachedKeyHpHz = highPassHz;
        state.cachedKeyLpHz = lowPassHz;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& highPass = state.keyHighPass[(size_t) c];
        auto& lowPass = state.keyLowPass[(size_t) c];
        auto* samples = key.getWritePointer (c);
        float largest = 0.0f;

        for (int i = 0; i < key.getNumSamples(); ++i)
        {
            samples[i] = lowPass.processSingleSampleRaw (highPass.processSingleSampleRaw (samples[i]));
            largest = juce::jmax (largest, std::abs (samples[i]));
        }

        // New coefficients keep the old states, which the new filter can amplify; cut-offs that
        // jump on every few samples can drive them out of bounds. Such filters start again from
        // silence rather than hand the detector a key that would poison its state.
        if (key.getNumSamples() > 0 && ! (largest <= largestSaneSample && std::isfinite (samples[key.getNumSamples() - 1])))
        {
            highPass.reset();
            lowPass.reset();
            key.clear (c, 0, key.getNumSamples());
        }
    }
}
