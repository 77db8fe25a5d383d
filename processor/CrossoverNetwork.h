#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "ProcessorTypes.h"

// Six-band Linkwitz-Riley crossover with a continuous slope per crossover (width 0 = LR8,
// 0.5 = LR4, 1 = LR2) and phase alignment of the lower bands.
//
// Every filter runs in four lanes: channel 0 low side, channel 0 high side, channel 1 low
// side, channel 1 high side. One design per crossover serves its split stage and all of its
// all-pass stages, and each stage runs over the whole block before the next one starts.
class CrossoverNetwork
{
public:
    CrossoverNetwork();

    // Sets the rate, grows the scratch for blocks of up to maxBlockSamples, and clears every
    // filter state; the next setTargets jumps to its values. Both channels always run side by
    // side, so one channel or two (the input's count) need nothing more.
    void prepare (double sampleRate, int numChannels, int maxBlockSamples);

    // Clears every filter state; designs stay.
    void reset();

    // Takes the sorted crossovers as the values to glide to; right after prepare or reset the
    // network takes them at once.
    void setTargets (const std::array<CrossoverInfo, numCrossovers>& sorted);

    // Splits one block. The bands already have the input's channel count and length.
    void process (const juce::AudioBuffer<float>& input,
                  std::array<juce::AudioBuffer<float>, numBands>& bands);

    const std::array<float, numCrossovers>& getCurrentFrequencies() const noexcept { return currentFrequency; }
    const std::array<float, numCrossovers>& getCurrentWidths() const noexcept      { return currentWidth; }
    const std::array<float, numCrossovers>& getTargetFrequencies() const noexcept  { return targetFrequency; }
    const std::array<float, numCrossovers>& getTargetWidths() const noexcept       { return targetWidth; }

private:
    // One value per lane: channel 0 low side, channel 0 high side, channel 1 low, channel 1 high.
    struct alignas (16) Lanes
    {
        float lane[4] {};
    };

    // Coefficients of one transposed direct form II section (a0 = 1); a first-order section
    // leaves b2 and a2 at 0.
    struct Section
    {
        Lanes b0, b1, b2, a1, a2;
    };

    // One slope of one crossover, low side and high side in their lanes. Each side is a
    // Butterworth cascade run twice, so only its distinct sections are kept: LR2 runs its
    // first-order section twice, LR4 its biquad twice, LR8 the biquads q1, q2, q1, q2.
    struct LinkwitzRileyPair
    {
        std::array<Section, 2> sections;
    };

    // The three slopes of one crossover (LR2, LR4, LR8), shared by every stage at it.
    struct CrossoverDesign
    {
        std::array<LinkwitzRileyPair, 3> pairs;
        float cachedFrequency = -1.0f;
        double cachedSampleRate = 0.0;

        CrossoverDesign();

        // Redesigns when the clamped frequency moved by 0.35 Hz or more, or the rate changed;
        // returns true when the stages must also clear their states.
        bool update (double sampleRate, float frequency);
    };

    // The filter states of one crossover on one signal path, both channels in lanes:
    // two first-order sections (LR2), two biquads (LR4) and four biquads (LR8).
    struct CrossoverStage
    {
        std::array<Lanes, 2> lr2;
        std::array<std::array<Lanes, 2>, 2> lr4;
        std::array<std::array<Lanes, 2>, 4> lr8;

        void reset() noexcept { *this = {}; }
    };

    // What a stage reads from each input sample: lanes already holding {x0, x0, x1, x1}, or
    // the low or the high sides of a split stage's output spread over both lanes of a channel.
    enum class StageInput { spread, lowSides, highSides };

    // Runs one stage over a block (in and out may be the same). A split stage writes the
    // blended low and high sides; an all-pass stage writes their blended sum into both lanes
    // of each channel, ready as the next stage's spread input.
    template <StageInput input, bool allpass, bool upperHalf>
    static void runStageOver (const CrossoverDesign& design, CrossoverStage& stage,
                              const Lanes* in, Lanes* out, int numSamples, float blend) noexcept;
    template <StageInput input, bool allpass>
    static void runStage (const CrossoverDesign& design, CrossoverStage& stage,
                          const Lanes* in, Lanes* out, int numSamples, float width) noexcept;

    void updateDesign (int k);
    void growScratch (int samples);

    std::array<CrossoverDesign, numCrossovers> designs;
    std::array<CrossoverStage, numCrossovers> splitStages;
    // Band b passes through the stages of every crossover above it; rows 4 and 5 have none.
    std::array<std::array<CrossoverStage, numCrossovers>, numBands - 2> allpassStages;

    std::array<float, numCrossovers> targetFrequency, currentFrequency, targetWidth, currentWidth;
    int scratchCapacity = 0;
    std::vector<Lanes> splitScratch, alignScratch;
    double sampleRate = 44100.0;
    bool initialised = false;
};
