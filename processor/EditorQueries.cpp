/*
 * Read-only queries for the editor. Meter levels, spectra and per-band display values come from
 * stored atomics or snapshots, and band indices are clamped before use. The sorted crossover
 * queries rebuild the sort from the parameters on each call. editorOpened and editorClosed only
 * increment and decrement a count of open editors.
 */
#include "PluginProcessor.h"

namespace
{
    // Out-of-range band indices or crossover ranks are clamped to the nearest end rather than
    // rejected, so -1 reads index 0.
    size_t bandIndex (int band) noexcept       { return (size_t) juce::jlimit (0, numBands - 1, band); }
    size_t crossoverRank (int i) noexcept      { return (size_t) juce::jlimit (0, numCrossovers - 1, i); }
}

void OstravelleAudioProcessor::editorOpened() noexcept { ++openEditors; }
void OstravelleAudioProcessor::editorClosed() noexcept { --openEditors; }

float OstravelleAudioProcessor::getInputPeakDb() const noexcept  { return inPeakDb.load(); }
float OstravelleAudioProcessor::getOutputPeakDb() const noexcept { return outPeakDb.load(); }
float OstravelleAudioProcessor::getInputRmsDb() const noexcept   { return inRmsDb.load(); }
float OstravelleAudioProcessor::getOutputRmsDb() const noexcept  { return outRmsDb.load(); }

DisplaySpectrum OstravelleAudioProcessor::getInputSpectrum() const noexcept  { return inputSpectrumDb.snapshot(); }
DisplaySpectrum OstravelleAudioProcessor::getOutputSpectrum() const noexcept { return outputSpectrumDb.snapshot(); }

float OstravelleAudioProcessor::getBandGainChangeDb (int band) const noexcept  { return bandGainChangeDb.load (bandIndex (band)); }
float OstravelleAudioProcessor::getBandOutputLevelDb (int band) const noexcept { return bandOutputLevelDb.load (bandIndex (band)); }
float OstravelleAudioProcessor::getBandKeyLevelDb (int band) const noexcept    { return bandKeyLevelDb.load (bandIndex (band)); }
ToneDisplayCurve OstravelleAudioProcessor::getBandToneCurve (int band) const noexcept { return bandToneCurve[bandIndex (band)].snapshot(); }
float OstravelleAudioProcessor::getBandToneCurveMin (int band) const noexcept  { return bandToneCurveMin.load (bandIndex (band)); }

// Listen overrides solo. With Listen on in any band, every band without Listen is muted;
// otherwise, with Solo on anywhere, every band without Solo is muted. Example: Listen on band 2
// and Solo on band 5 mutes band 5 as well.
BandSoloState OstravelleAudioProcessor::getBandSoloState (int band) const noexcept
{
    const auto& params = bandParams[bandIndex (band)];
    bool anyListen = false, anySolo = false;

    for (const auto& other : bandParams)
    {
        anyListen = anyListen || other.isOn (BandParam::listen);
        anySolo = anySolo || other.isOn (BandParam::solo);
    }

    const bool listen = params.isOn (BandParam::listen);
    const bool muted = anyListen ? ! listen : (anySolo && ! params.isOn (BandParam::solo));
    return { listen, params.isOn (BandParam::bypass), muted };
}

int OstravelleAudioProcessor::getBandEffectiveSource (int band) const
{
    return getEffectiveSource (band);
}

float OstravelleAudioProcessor::getBandMakeupGainDb (int band) const noexcept
{
    const auto& params = bandParams[bandIndex (band)];
    // With Auto Makeup on, computeAutoMakeupDb of the band's threshold and ratio is added to the
    // band's own gain; with it off, the gain alone is returned.
    const auto automatic = readSwitch (autoMakeupParam->load (std::memory_order_relaxed))
                             ? computeAutoMakeupDb (params.get (BandParam::threshold), params.get (BandParam::ratio))
                             : 0.0f;
    return params.get (BandParam::gain) + automatic;
}

bool OstravelleAudioProcessor::isToneShaperActive (int band) const
{
    // True only with Tone Shaper on and a resolved source that is not a band, after the range and
    // loop checks in getEffectiveSource.
    return bandParams[bandIndex (band)].isOn (BandParam::toneMode) && getEffectiveSource (band) < BandSource::firstBand;
}

float OstravelleAudioProcessor::getSortedCrossoverFrequency (int i) const
{
    // Each call rebuilds the whole sorted list. Rank i is the i-th lowest frequency, and ties keep
    // parameter order.
    return getSortedCrossovers()[crossoverRank (i)].frequency;
}

int OstravelleAudioProcessor::getSortedCrossoverIndex (int i) const
{
    return getSortedCrossovers()[crossoverRank (i)].index;
}

float OstravelleAudioProcessor::getSortedCrossoverWidth (int i) const
{
    return getSortedCrossovers()[crossoverRank (i)].width;
}
