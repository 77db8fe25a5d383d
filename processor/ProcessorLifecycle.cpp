/*
 * Builds, prepares and releases the processor. The constructor declares stereo main buses plus an
 * optional sidechain, builds the parameter tree and caches its pointers. prepareToPlay derives
 * ramp, fade, lookahead and queue lengths from the sample rate and block size, zeroes the delay
 * lines and the spectral history, sizes the working buffers and reports the latency.
 * releaseResources frees the same buffers and resets the counters, leaving the object ready for
 * another prepareToPlay.
 */
#include "PluginProcessor.h"

namespace
{
    // Lengths derived from the sample rate round halves away from zero; the factors are the
    // single-precision constants, carried into a double-precision product.
    int samplesForSeconds (double sampleRate, float seconds)
    {
        // Example: 0.012 s at 44.1 kHz is 529.2, giving 529; any product below 0.5 still yields 1,
        // so no length is zero.
        return juce::jmax (1, (int) std::lround (sampleRate * (double) seconds));
    }

    void clearFrames (std::vector<SpectralFrame>& frames, int count)
    {
        // Zeroes every frame after resizing, including frames kept from an earlier size.
        frames.resize ((size_t) count);
        for (auto& frame : frames)
            frame.fill (0.0f);
    }

}

// Main input and output start stereo and enabled; the sidechain starts stereo but disabled, so a
// host may leave it off.
OstravelleAudioProcessor::OstravelleAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // valueTreeState is complete here, built in the initialiser list, so both calls can read from
    // it.
    cacheParameterPointers();
    loadEditorSizeFromState();
}

OstravelleAudioProcessor::~OstravelleAudioProcessor() = default;

bool OstravelleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing main bus counts as disabled, which then fails the mono/stereo check below.
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses.getReference (0);
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference (0);

    // The main output must mirror the main input: mono to mono or stereo to stereo.
    if (mainIn != mainOut)
        return false;

    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference (1);
    // The sidechain may be off, mono or stereo, whatever the main layout; mono main with a stereo
    // sidechain is accepted.
    return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono() || sidechain == juce::AudioChannelSet::stereo();
}

void OstravelleAudioProcessor::ensureBufferSizes (int numChannels, int numSamples)
{
    auto ensure = [numSamples] (juce::AudioBuffer<float>& buffer, int channels)
    {
        // Content is not kept on resize; equal sizes leave buffer and memory untouched.
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != numSamples)
            buffer.setSize (channels, numSamples, false, false, true);
    };

    // delayedSum is sized with the others, so that prepareToPlay already holds its memory.
    for (auto* buffer : { &inputCopy, &sidechainCopy, &keyScratch, &dryBuffer, &spectralBuffer, &delayedSum })
        ensure (*buffer, numChannels);

    for (auto* group : { &bandSplit, &bandOut, &bandDelayed, &bandKey })
        for (auto& buffer : *group)
            ensure (buffer, numChannels);

    // Mid/side work always needs two channels, even on a mono main bus.
    for (auto* buffer : { &msAudio, &msKey, &msDelayed })
        ensure (*buffer, 2);
}

void OstravelleAudioProcessor::clearAlignmentDelay()
{
    for (auto& row : alignRing)
        row.fill (0.0f);
    alignIndex = 0;
}

// The spectral path off and idle, with the lengths of its ramp, fade-in and hold.
void OstravelleAudioProcessor::resetSpectralSwitch (int mixLength, int fadeInLength, int holdLength)
{
    spectralMixCurrent = 0.0f;
    spectralMixTarget = 0.0f;
    spectralMixRemaining = 0;
    spectralFadeInRemaining = 0;
    spectralHoldRemaining = 0;
    spectralMixLength = mixLength;
    spectralFadeInLength = fadeInLength;
    spectralHoldLength = holdLength;
}

void OstravelleAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto fs = newSampleRate;
    sampleRate.store (fs);

    // 12 ms band gain ramp; gains start at unity with no ramp pending.
    bandRampLength = samplesForSeconds (fs, 0.012f);
    bandRampRemaining = 0;
    bandGainCurrent.fill (1.0f);
    bandGainTarget.fill (1.0f);

    const auto mixLength = samplesForSeconds (fs, 0.048f);
    // 48 ms ramp (2116.8, so 2117 samples at 44.1 kHz), fade-in of half that but at least 2048, so
    // 2048 here, and a fixed 6143-sample hold.
    resetSpectralSwitch (mixLength, juce::jmax (mixLength / 2, 2048), 6143);
    spectralFade = 0.0f;
    spectralPrimed = false;

    clearAlignmentDelay();

    lookaheadSamples = 0;
    // Lookahead room of 5 ms plus one sample: at 44.1 kHz ceil(220.5) + 1 = 222.
    maxLookaheadSamples = juce::jmax (1, (int) std::ceil (fs * 0.005) + 1);

    const auto block = juce::jmax (1, maximumExpectedSamplesPerBlock);
    preparedBlockSize = block;
    // One slot per started 1024-sample hop of the largest block, plus two: (512 + 1023) / 1024 + 2
    // = 3 for 512 samples, 6 for 4096.
    frameQueueLength = juce::jmax (2, (block + 1023) / 1024 + 2);

    // Multiplying ones by the window table copies the Hann table as stftWindowing builds it; the
    // squares feed the overlap-add normalisation.
    std::fill (stftWindow.begin(), stftWindow.end(), 1.0f);
    stftWindowing.multiplyWithWindowingTable (stftWindow.data(), stftWindow.size());
    for (size_t i = 0; i < stftWindow.size(); ++i)
        stftWindowSquared[i] = stftWindow[i] * stftWindow[i];

    const auto mainInputChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    // At most two working channels; with no main input one channel is still prepared, so buffers
    // never have zero channels.
    const auto numWorkingChannels = mainInputChannels > 0 ? juce::jmin (2, mainInputChannels) : 1;
    crossover.prepare (fs, numWorkingChannels, block);

    for (auto& line : lookaheadLines)
        line.assign ((size_t) maxLookaheadSamples, 0.0f);
    lookaheadLineIndex = 0;

    for (auto& line : dryLines)
        line.assign ((size_t) juce::jmax (1, maxLookaheadSamples + spectralLatencySamples), 0.0f);
    dryLineIndex = 0;

    for (auto& band : bands)
    {
        // Reset before prepare, then each band gets a zeroed tone frame queue of frameQueueLength
        // frames.
        band.reset();
        band.prepare (maxLookaheadSamples);
        clearFrames (band.toneFrameQueue, frameQueueLength);
    }

    for (auto& curve : bandToneCurve)
        curve.fill (0.0f);
    bandToneCurveMin.fill (0.0f);

    clearFrames (combinedFrames, frameQueueLength);

    clearSpectralHistory();
    spectralCleared = true;

    // Sized for the largest block, so blocks up to that length find their buffers ready.
    ensureBufferSizes (numWorkingChannels, block);
    syncCrossoverParameters();
    // 222 + 4095 - 1 = 4316 samples at 44.1 kHz; the bypass delay gets the same value, so bypassed
    // output lines up with the processed output.
    const auto latency = maxLookaheadSamples + spectralLatencySamples - 1;
    bypassDelay.prepare (latency);
    setLatencySamples (latency);

    inputAnalyzer.prepare (fs);
    outputAnalyzer.prepare (fs);
}

void OstravelleAudioProcessor::releaseResources()
{
    // Frees the working buffers; prepareToPlay must run again before processing.
    for (auto* buffer : { &inputCopy, &sidechainCopy, &keyScratch, &msAudio, &msKey, &msDelayed, &dryBuffer, &delayedSum })
        buffer->setSize (0, 0);

    inputAnalyzer.reset();
    outputAnalyzer.reset();

    for (auto* group : { &bandSplit, &bandOut, &bandDelayed, &bandKey })
        for (auto& buffer : *group)
            buffer.setSize (0, 0);

    clearSpectralHistory();

    bandRampRemaining = 0;
    bandRampLength = 0;

    spectralBuffer.setSize (0, 0);

    resetSpectralSwitch (0, 0, 0);

    for (auto* lines : { &lookaheadLines, &dryLines })
        for (auto& line : *lines)
            line.clear();
    lookaheadLineIndex = 0;
    dryLineIndex = 0;

    clearAlignmentDelay();
    bypassDelay.release();

    spectralFade = 0.0f;
    spectralPrimed = false;
    spectralCleared = true;

    // Band gains drop to zero here, while prepareToPlay starts them at unity.
    bandGainCurrent.fill (0.0f);
    bandGainTarget.fill (0.0f);

    preparedBlockSize = 0;
}
