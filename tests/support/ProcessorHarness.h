#pragma once

#include <PluginProcessor.h>

#include <functional>
#include <memory>
#include <vector>

// White-box access to the processor's members. A test file that needs more defines its own
// specialisation with a tag of its own.
template <typename Tag>
struct ProcessorAccess;

struct CommonProbeTag;

template <>
struct ProcessorAccess<CommonProbeTag>
{
    explicit ProcessorAccess (OstravelleAudioProcessor& processorToProbe) : p (processorToProbe) {}

    OstravelleAudioProcessor& p;

    CrossoverNetwork& crossover() { return p.crossover; }
    BandProcessor& band (int b) { return p.bands[(size_t) b]; }
    double sampleRate() const { return p.sampleRate.load(); }
    int maxLookaheadSamples() const { return p.maxLookaheadSamples; }
    int lookaheadSamples() const { return p.lookaheadSamples; }
    int bandRampLength() const { return p.bandRampLength; }
    int bandRampRemaining() const { return p.bandRampRemaining; }
    int spectralMixLength() const { return p.spectralMixLength; }
    int spectralFadeInLength() const { return p.spectralFadeInLength; }
    int spectralHoldLength() const { return p.spectralHoldLength; }
    int frameQueueLength() const { return p.frameQueueLength; }
    size_t dryLineSize (int c) const { return p.dryLines[(size_t) c].size(); }
    size_t lookaheadLineSize (int c) const { return p.lookaheadLines[(size_t) c].size(); }
    const std::array<float, numCrossovers>& sortedCrossoverFreq() const { return p.sortedCrossoverFreq; }
    const std::array<float, numCrossovers>& sortedCrossoverWidth() const { return p.sortedCrossoverWidth; }
    std::array<float, numBands>& bandGainCurrent() { return p.bandGainCurrent; }
    std::array<float, numBands>& bandGainTarget() { return p.bandGainTarget; }
    float& spectralMixCurrent() { return p.spectralMixCurrent; }
    float& spectralMixTarget() { return p.spectralMixTarget; }
    int& spectralMixRemaining() { return p.spectralMixRemaining; }
    int& spectralHoldRemaining() { return p.spectralHoldRemaining; }
    int& spectralFadeInRemaining() { return p.spectralFadeInRemaining; }
    float& spectralFade() { return p.spectralFade; }
    bool& spectralPrimed() { return p.spectralPrimed; }
    bool& spectralCleared() { return p.spectralCleared; }
    std::vector<SpectralFrame>& combinedFrames() { return p.combinedFrames; }
    int& combinedFrameCount() { return p.combinedFrameCount; }
    SpectralFrame& smoothedGainDb() { return p.smoothedGainDb; }
    const std::array<float, spectralFftSize>& stftWindow() const { return p.stftWindow; }

    juce::AudioBuffer<float>& inputCopy() { return p.inputCopy; }
    juce::AudioBuffer<float>& sidechainCopy() { return p.sidechainCopy; }
    juce::AudioBuffer<float>& bandSplit (int b) { return p.bandSplit[(size_t) b]; }
    juce::AudioBuffer<float>& bandOut (int b) { return p.bandOut[(size_t) b]; }
    juce::AudioBuffer<float>& bandDelayed (int b) { return p.bandDelayed[(size_t) b]; }
    juce::AudioBuffer<float>& bandKey (int b) { return p.bandKey[(size_t) b]; }

    void setLookaheadSamples (int samples) { p.lookaheadSamples = samples; }
    void processBand (int b, bool needKey, bool editorOpen) { p.processBand (b, needKey, editorOpen); }
    void syncCrossoverParameters() { p.syncCrossoverParameters(); }
    void processSpectralEngine (juce::AudioBuffer<float>& buffer, bool active) { p.processSpectralEngine (buffer, active); }
    void analyseBandTone (int b, const juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& key, bool editorOpen)
    {
        p.analyseBandTone (b, audio, key, editorOpen);
    }
};

using ProcessorProbe = ProcessorAccess<CommonProbeTag>;

// Sets a parameter in its own units, the way a host or the editor would.
void setParameter (OstravelleAudioProcessor& processor, const juce::String& id, float value);
float getParameter (OstravelleAudioProcessor& processor, const juce::String& id);
void setBandParameter (OstravelleAudioProcessor& processor, int band, const char* suffix, float value);

// The values the processor reads, in its own units, in host order.
std::vector<float> storedValues (OstravelleAudioProcessor& processor);

// Main layout of 1 or 2 channels; sidechain of 0 (disabled), 1 or 2 channels.
std::unique_ptr<OstravelleAudioProcessor> makePreparedProcessor (double sampleRate, int blockSize,
                                                                 int mainChannels = 2, int sidechainChannels = 0);

// Runs the input through the processor in blocks of blockSize (the last may be shorter). The
// input holds the main channels followed by the sidechain channels of the current layout.
// beforeBlock, when given, runs before each block with the index of its first sample.
juce::AudioBuffer<float> processInBlocks (OstravelleAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                          int blockSize, const std::function<void (int)>& beforeBlock = {});

// Signals
juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float amplitude);
juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, int seed = 1);
juce::AudioBuffer<float> makeImpulse (int channels, int samples, int position = 0);

// Stacks main and sidechain signals into one host buffer (main first).
juce::AudioBuffer<float> stackChannels (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& sidechain);

// Largest absolute difference between a channel of a and a channel of b, with b read
// `delay` samples later than a; compares the samples both buffers hold.
float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                     int delay = 0, int startSample = 0);
float rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample = 0, int numSamples = -1);
