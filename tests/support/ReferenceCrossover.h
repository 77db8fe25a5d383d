#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include <ProcessorTypes.h>

// The straightforward form of the crossover network: per channel and per sample, every section
// of every stage in turn, with a design of its own for each stage. Slow, but easy to check
// by reading; the fast network must give the same bands.
class ReferenceCrossover
{
public:
    ReferenceCrossover();

    // Sets the rate and the channel count (1 or 2), grows the scratch for blocks of up to
    // maxBlockSamples, and clears every filter state; the next setTargets jumps to its values.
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
    // One filter section in transposed direct form II; a first-order section has b2 = a2 = 0.
    struct Section
    {
        std::array<float, 5> coefficients {};   // b0, b1, b2, a1, a2 (a0 = 1)
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const auto& c = coefficients;
            const auto y = c[0] * x + s1;
            s1 = c[1] * x - c[3] * y + s2;
            s2 = c[2] * x - c[4] * y;
            return y;
        }
    };

    // One slope of one crossover: two cascades of up to four sections.
    struct LinkwitzRileyPair
    {
        std::array<Section, 4> low, high;
        int numLow = 0, numHigh = 0;

        float processLow (float x) noexcept;
        float processHigh (float x) noexcept;
    };

    // The three slopes of one crossover on one signal path.
    struct CrossoverStage
    {
        std::array<LinkwitzRileyPair, 3> pairs;
        float cachedFrequency = -1.0f;
        double cachedSampleRate = 0.0;

        void update (double sampleRate, float frequency);
        void reset() noexcept;
    };

    void updateStages (int k);
    void growScratch (int samples);

    std::array<std::array<CrossoverStage, numCrossovers>, 2> splitStages;
    std::array<std::array<std::array<CrossoverStage, numCrossovers>, numBands>, 2> allpassStages;
    std::array<float, numCrossovers> targetFrequency, currentFrequency, targetWidth, currentWidth;
    int scratchCapacity = 0;
    std::array<std::vector<float>, 2> remainderScratch, lowScratch, highScratch;
    double sampleRate = 44100.0;
    int numChannels = 2;
    bool initialised = false;
};
