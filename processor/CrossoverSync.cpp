/*
 * Reads the crossover frequency and width parameters, clamps them, and sorts them by frequency
 * while keeping each one's parameter index. syncCrossoverParameters stores the sorted values and
 * hands the same order to the crossover network as its glide targets.
 */
#include "PluginProcessor.h"

std::array<CrossoverInfo, numCrossovers> OstravelleAudioProcessor::getSortedCrossovers() const
{
    // Cut-offs are floored at 20 Hz and capped at 0.45 of the sample rate. At 44100 Hz the cap is
    // 19845 Hz, so a 20000 Hz setting becomes 19845.
    const auto top = (float) (0.45 * sampleRate.load (std::memory_order_relaxed));
    std::array<CrossoverInfo, numCrossovers> sorted;

    for (size_t k = 0; k < sorted.size(); ++k)
    {
        const auto frequency = crossoverFreqParams[k]->load (std::memory_order_relaxed);
        sorted[k].frequency = frequency < 20.0f ? 20.0f : juce::jmin (top, frequency);
        sorted[k].width = juce::jlimit (0.0f, 1.0f, crossoverWidthParams[k]->load (std::memory_order_relaxed));
        sorted[k].index = (int) k;
    }

    // Insertion sort that moves a record only past strictly higher frequencies, so equal
    // frequencies keep parameter order.
    for (size_t i = 1; i < sorted.size(); ++i)
    {
        const auto record = sorted[i];
        auto j = i;

        for (; j > 0 && record.frequency < sorted[j - 1].frequency; --j)
            sorted[j] = sorted[j - 1];

        sorted[j] = record;
    }

    return sorted;
}

void OstravelleAudioProcessor::syncCrossoverParameters()
{
    const auto sorted = getSortedCrossovers();

    for (size_t k = 0; k < sorted.size(); ++k)
    {
        sortedCrossoverFreq[k] = sorted[k].frequency;
        sortedCrossoverWidth[k] = sorted[k].width;
    }

    crossover.setTargets (sorted);
}
