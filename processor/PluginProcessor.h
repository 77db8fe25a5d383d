/*
 * Declares the processor the host drives. prepareToPlay sizes the working buffers, delay lines and
 * frame queues for the largest block and reports the latency. processBlock or processBlockBypassed
 * then run once per block, and releaseResources frees the buffers until the next prepare.
 * Parameter values reach the audio code through cached atomic pointers. Meters, spectra, band
 * values and tone curves go back to the editor through atomics and PublishedFloats arrays that are
 * read without a lock. The spectral engine's window, overlap-add rows, output ring and
 * merged-frame queue are members, so each hop works on memory allocated in advance.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <mutex>
#include <vector>

#include "BandProcessor.h"
#include "BypassDelay.h"
#include "CrossoverNetwork.h"
#include "Meters.h"
#include "ParameterLayout.h"
#include "ProcessorTypes.h"
#include "SpectralSmoothing.h"
#include "SpectrumAnalyzer.h"
#include "TransformLibrary.h"

// Highest transform bin (of spectralFftSize points) that the spectral path alters: the bin of
// min(20 kHz, 0.45 x sample rate), rounded up.
int computeMaxSpectralBin (double sampleRate) noexcept;

// The plug-in's audio processor: six-band sidechain compressor / expander router with a
// spectral tone shaper. Each concern lives in its own source file:
//   ParameterLayout.cpp     parameters, IDs and the pointer cache
//   ProcessorLifecycle.cpp  construction, buses, preparation and release
//   BlockProcessing.cpp     the per-block signal path
//   CrossoverSync.cpp       the sorted crossover snapshot
//   KeyRouting.cpp          key sources, key filters, mid/side
//   BandDynamics.cpp        per-band detector, gain computer and lookahead
//   ToneShaper.cpp          per-band resonance detection
//   SpectralEngine.cpp      the STFT dynamic equaliser
//   StateBlock.cpp          state save / restore and the editor size
//   EditorQueries.cpp       what the editor reads
class OstravelleAudioProcessor : public juce::AudioProcessor
{
public:
    OstravelleAudioProcessor();
    ~OstravelleAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    // Must run before any block: it derives the ramp, lookahead and queue lengths from
    // newSampleRate and the block size, zeroes the delay lines, and reports maxLookaheadSamples +
    // spectralLatencySamples - 1 as latency.
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    // Frees the working buffers and delay lines and leaves the band gains at zero; processing
    // again needs another prepareToPlay.
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The host's bypass: the processing keeps running, the output is the input at the latency.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Static because the constructor's initialiser list calls it to build valueTreeState.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String makeBandParamID (int bandIndex, juce::StringRef suffix);
    static juce::String makeGlobalParamID (juce::StringRef name);

    bool isBandSwitchOn (int band, juce::StringRef suffix) const;
    bool isInverseSidechainOn (int band) const;

    // Key routing
    int getEffectiveSource (int band) const;
    bool canUseBandAsSource (int band, int candidate) const;

    // Crossovers, sorted by frequency, from the current parameter values
    std::array<CrossoverInfo, numCrossovers> getSortedCrossovers() const;

    // State and editor size
    void loadEditorSizeFromState();
    void setEditorSize (int width, int height);
    bool hasSavedEditorSize() const;
    EditorSize getSavedEditorSize() const;

    // Editor-facing queries
    void editorOpened() noexcept;
    void editorClosed() noexcept;
    float getInputPeakDb() const noexcept;
    float getOutputPeakDb() const noexcept;
    float getInputRmsDb() const noexcept;
    float getOutputRmsDb() const noexcept;
    DisplaySpectrum getInputSpectrum() const noexcept;
    DisplaySpectrum getOutputSpectrum() const noexcept;
    float getBandGainChangeDb (int band) const noexcept;
    float getBandOutputLevelDb (int band) const noexcept;
    float getBandKeyLevelDb (int band) const noexcept;
    ToneDisplayCurve getBandToneCurve (int band) const noexcept;
    float getBandToneCurveMin (int band) const noexcept;
    BandSoloState getBandSoloState (int band) const noexcept;
    int getBandEffectiveSource (int band) const;
    float getBandMakeupGainDb (int band) const noexcept;
    bool isToneShaperActive (int band) const;
    float getSortedCrossoverFrequency (int i) const;
    int getSortedCrossoverIndex (int i) const;
    float getSortedCrossoverWidth (int i) const;

private:
    // White-box access for the unit tests; each test file may specialise it.
    template <typename Tag>
    friend struct ProcessorAccess;

    // Values one band's tone shaper computes once per block for its hops.
    struct ToneBlockContext
    {
        int band = 0;
        float sharpness = 0.0f;
        float depthCurve = 0.0f;
        float low = 0.0f;
        float high = 0.0f;
        float binWidth = 0.0f;
        float attackCoef = 0.0f;
        float releaseShallowCoef = 0.0f;
        float releaseDeepCoef = 0.0f;
        int decimation = 1;
        bool editorOpen = false;
    };

    // Values the spectral engine computes once per block for its hops.
    struct SpectralBlockContext
    {
        // 1 or 2: processSpectralEngine caps the buffer's channel count at two.
        int numChannels = 1;
        // Highest bin whose gain a hop applies, from computeMaxSpectralBin; bins above it stay at
        // unity gain.
        int maxBin = spectralNumBins - 1;
        // Per-hop one-pole coefficients exp(-hopTime / 5 ms) and exp(-hopTime / 18 ms); at 48 kHz
        // a hop lasts about 21.3 ms, giving about 0.014 and 0.31.
        float attackCoef = 0.0f;
        float releaseCoef = 0.0f;
        // Next entry of combinedFrames a hop will take; each hop advances it by one while unread
        // frames remain.
        int frameCursor = 0;
    };

    //==============================================================================
    void cacheParameterPointers();
    // Resizes a buffer only when its channel or sample count differs, avoiding reallocation, so a
    // repeat call with the same sizes does nothing; the mid/side buffers always get two channels.
    void ensureBufferSizes (int numChannels, int numSamples);
    void clearAlignmentDelay();
    // Leaves the spectral mix at zero with no ramp, fade-in or hold pending, and stores the three
    // lengths.
    void resetSpectralSwitch (int mixLength, int fadeInLength, int holdLength);
    void syncCrossoverParameters();
    void readEditorSizeFromTree();

    using BandFlags = std::array<bool, numBands>;

    void processInPieces (juce::AudioBuffer<float>& buffer, bool bypassed);
    void processBlockChunk (juce::AudioBuffer<float>& buffer, bool bypassed);
    void captureInputs (juce::AudioBuffer<float>& buffer);
    bool isToneEligible (int band) const;
    void updateAudibilityTargets (const BandFlags& listen, const BandFlags& solo, bool anyListen, bool anySolo);
    void sumBands (juce::AudioBuffer<float>& main, bool anyListen);
    void updateSpectralSwitch (bool wantSpectral);
    void compensateLookahead (juce::AudioBuffer<float>& main, int delay);
    void alignDirectPath (juce::AudioBuffer<float>& main);
    void crossfadeSpectralPath (juce::AudioBuffer<float>& main);
    void mixDryPath (juce::AudioBuffer<float>& main, int dryDelay);
    void processBand (int band, bool needKey, bool editorOpen);
    const juce::AudioBuffer<float>& selectKey (int band, int effectiveSource, bool needKey);
    void applyKeyFilters (int band, juce::AudioBuffer<float>& key);
    void runBandDynamics (int band, int effectiveSource, const juce::AudioBuffer<float>& key, bool editorOpen);
    void runBandBypass (int band, const juce::AudioBuffer<float>& key, bool editorOpen);

    void analyseBandTone (int band, const juce::AudioBuffer<float>& bandAudio,
                          const juce::AudioBuffer<float>& keySignal, bool editorOpen);
    void bandToneHop (const ToneBlockContext& context);
    void detectBandResonances (int band, const juce::AudioBuffer<float>& hop, BandProcessor& state,
                               SpectralFrame& rawReduction, float sharpness);
    void updateToneDisplayCurve (const ToneBlockContext& context);
    void resetBandTone (int band, bool editorOpen);
    std::pair<float, float> getBandToneRange (int band) const noexcept;

    void combineToneFrames (int maxSpectralBin);
    // With active false, no channels or no samples, the buffer is left as it is and
    // resetSpectralEngine runs instead.
    void processSpectralEngine (juce::AudioBuffer<float>& buffer, bool active);
    // Consumes one full hop of stftHopInput and appends 1024 output samples to outputRing.
    void spectralHop (SpectralBlockContext& context);
    // Returns at once while spectralCleared is set; otherwise clears the history and also zeroes
    // the merged frames.
    void resetSpectralEngine();
    // Zeroes the STFT rows, output ring, smoothing state and counters and drops any carried frame,
    // but leaves the merged frames' contents.
    void clearSpectralHistory();

    //==============================================================================
    float spectralFade = 0.0f;
    // Set once the fade-in reaches full weight; prepare, release and resets clear it.
    bool spectralPrimed = false;
    // True while the spectral history is known to be zero; an active block clears it, so the next
    // inactive block resets the engine once.
    bool spectralCleared = true;

    CrossoverNetwork crossover;
    std::array<BandProcessor, numBands> bands;

    // Built in the initialiser list from createParameterLayout, so the constructor body can
    // already read it when caching the parameter pointers.
    juce::AudioProcessorValueTreeState valueTreeState;

    // Stored by prepareToPlay and read with relaxed loads; the 44.1 kHz default stands until the
    // first prepare.
    std::atomic<double> sampleRate { 44100.0 };
    // ceil(5 ms x sample rate) + 1, e.g. 222 at 44.1 kHz; sizes each lookahead line and adds to
    // the dry-line length and the latency.
    int maxLookaheadSamples = 1;
    int lookaheadSamples = 0;
    // Largest block passed to prepareToPlay, at least 1; 0 after releaseResources.
    int preparedBlockSize = 0;
    // Start at the default crossovers; prepareToPlay refreshes them from the parameters.
    std::array<float, numCrossovers> sortedCrossoverFreq = defaultCrossoverFrequencies;
    std::array<float, numCrossovers> sortedCrossoverWidth { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    // One pointer cache per band, in BandParam order; null until cacheParameterPointers runs in
    // the constructor.
    std::array<BandParamPointers, numBands> bandParams;
    std::array<std::atomic<float>*, numCrossovers> crossoverFreqParams {};
    std::array<std::atomic<float>*, numCrossovers> crossoverWidthParams {};
    std::atomic<float>* lookaheadParam = nullptr;
    std::atomic<float>* autoMakeupParam = nullptr;
    std::atomic<float>* outputMixParam = nullptr;
    std::atomic<float>* masterTrimParam = nullptr;

    // Working buffers: each has the prepared channel count, one or two, and the largest block
    // length, set by ensureBufferSizes.
    juce::AudioBuffer<float> inputCopy;
    juce::AudioBuffer<float> sidechainCopy;
    std::array<juce::AudioBuffer<float>, numBands> bandSplit;
    std::array<juce::AudioBuffer<float>, numBands> bandOut;
    std::array<juce::AudioBuffer<float>, numBands> bandDelayed;
    std::array<juce::AudioBuffer<float>, numBands> bandKey;

    std::atomic<float> inPeakDb { -96.0f };
    std::atomic<float> outPeakDb { -96.0f };
    std::atomic<float> inRmsDb { -96.0f };
    std::atomic<float> outRmsDb { -96.0f };

    juce::AudioBuffer<float> keyScratch;
    // Always two channels, whatever the main layout.
    juce::AudioBuffer<float> msAudio;
    juce::AudioBuffer<float> msKey;
    juce::AudioBuffer<float> msDelayed;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> delayedSum;

    SpectrumAnalyzer inputAnalyzer;
    SpectrumAnalyzer outputAnalyzer;

    TransformLibraryPin transformLibraryPin;
    // Order 12: a 4096-point real transform, run on each channel in turn.
    juce::dsp::FFT stftFft { spectralFftOrder };
    juce::dsp::WindowingFunction<float> stftWindowing { (size_t) spectralFftSize,
                                                        juce::dsp::WindowingFunction<float>::hann, true, 0.0f };
    // The Hann table, filled by prepareToPlay; stftWindowSquared holds its squares for the
    // overlap-add normalisation.
    std::array<float, spectralFftSize> stftWindow {};
    std::array<float, spectralFftSize> stftWindowSquared {};

    // frameQueueLength merged gain frames; combinedFrameCount says how many of them hold frames
    // for the current block.
    std::vector<SpectralFrame> combinedFrames;
    // Per-bin smoothed gain in dB, carried from hop to hop; bins above the maximum bin sit at 0
    // dB.
    SpectralFrame smoothedGainDb {};
    // Per channel, the hop being collected; stftHopFill counts its samples from 0 to 1023.
    std::array<std::array<float, spectralHopSize>, 2> stftHopInput {};
    // Sliding 4096-sample analysis history per channel, advanced by one hop on each spectral hop.
    std::array<std::array<float, spectralFftSize>, 2> stftFrame {};
    // Overlap-add sums of the windowed output and of the squared window; after each hop their
    // first 1024 samples are final.
    std::array<std::array<float, spectralFftSize>, 2> olaBuffer {};
    std::array<std::array<float, spectralFftSize>, 2> olaWindowSum {};
    // Output FIFO of 8192 samples per channel, indexed by ringRead, ringWrite and ringCount; a
    // full ring drops its oldest sample.
    std::array<std::array<float, 2 * spectralFftSize>, 2> outputRing {};
    // Last sample sent out per channel, the point the fade-in starts from.
    std::array<float, 2> lastSpectralOut {};

    // Unity after prepareToPlay, zero after releaseResources.
    std::array<float, numBands> bandGainCurrent {};
    std::array<float, numBands> bandGainTarget {};
    // Two channels of maxLookaheadSamples each, sharing lookaheadLineIndex as write position.
    std::array<std::vector<float>, 2> lookaheadLines;
    int lookaheadLineIndex = 0;
    // Two channels, each maxLookaheadSamples + spectralLatencySamples long, sharing dryLineIndex
    // as write position.
    std::array<std::vector<float>, 2> dryLines;
    int dryLineIndex = 0;
    // 4096 samples per channel; clearAlignmentDelay zeroes it together with alignIndex.
    std::array<std::array<float, spectralFftSize>, 2> alignRing {};
    int alignIndex = 0;
    BypassDelay bypassDelay;

    juce::AudioBuffer<float> spectralBuffer;
    float spectralMixCurrent = 0.0f;
    float spectralMixTarget = 0.0f;
    int spectralMixRemaining = 0;
    // prepareToPlay sets a 48 ms ramp, a fade-in of half that but at least 2048 samples, and a
    // 6143-sample hold; releaseResources zeroes all three lengths.
    int spectralMixLength = 0;
    int spectralFadeInRemaining = 0;
    int spectralFadeInLength = 0;
    int spectralHoldRemaining = 0;
    int spectralHoldLength = 0;
    int bandRampRemaining = 0;
    // 12 ms at the prepared rate, e.g. 529 samples at 44.1 kHz; 0 after release.
    int bandRampLength = 0;
    // max(2, ceil(block / 1024) + 2) merged-frame slots, e.g. 3 for 512-sample blocks.
    int frameQueueLength = 2;
    int combinedFrameCount = 0;
    int stftHopFill = 0;
    // Output ring read and write positions and fill count, all reset by clearSpectralHistory.
    int ringRead = 0;
    int ringWrite = 0;
    int ringCount = 0;

    // Scratch of the spectral hops, kept here so that no hop allocates or uses a large stack.
    SpectralFrame spectralGain {};
    // Twice the FFT size, as the real-only transform works in place on 2N floats.
    std::array<float, 2 * spectralFftSize> spectralWork {};
    SpectralFrame toneRawReduction {};
    std::array<float, 2 * spectralFftSize> toneWork {};
    SpectralFrame toneSpectrum {}, toneNarrow {}, toneWide {}, toneCut {}, toneFinal {};
    SmoothingKernel toneKernel;

    // The newest merged frame that no engine hop took in its block; the next hop applies it.
    SpectralFrame carriedFrame {};
    // Set when a block ends with merged frames no hop took; a later hop that finds no fresh frame
    // uses carriedFrame, and taking any frame clears this.
    bool hasCarriedFrame = false;

    // Editor-facing band values: gain change starts at 0 dB, levels at -96 dB.
    PublishedBandValues bandGainChangeDb { 0.0f };
    PublishedBandValues bandOutputLevelDb { -96.0f };
    PublishedBandValues bandKeyLevelDb { -96.0f };
    std::array<PublishedToneCurve, numBands> bandToneCurve;
    PublishedBandValues bandToneCurveMin { 0.0f };
    PublishedSpectrum inputSpectrumDb { -96.0f };
    PublishedSpectrum outputSpectrumDb { -96.0f };

    std::atomic<int> openEditors { 0 };
    std::atomic<int> editorWidth { 900 };
    std::atomic<int> editorHeight { 560 };

    // Serialises the non-audio calls that read or write the state tree.
    mutable std::mutex stateMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstravelleAudioProcessor)
};
