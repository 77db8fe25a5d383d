/*
 * Reference crossover that splits audio into bands sample by sample, for comparison with the
 * processor's crossover network. Each crossover point runs three Linkwitz-Riley pairs built by
 * doubling first-, second- and fourth-order Butterworth cascades, and blends their outputs by the
 * width. Bands come off one after the other: the low side of each split becomes a band and the
 * high side goes on to the next crossover. Each lower band then passes through the low-plus-high
 * sum of every higher crossover. setTargets stores frequencies and widths, and process glides
 * toward them once per block, redesigning a stage only when its frequency moves far enough.
 */
#include "ReferenceCrossover.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // Normalises raw coefficients {b..., a0, a...} by a0, as dsp::IIR::Coefficients does.
    template <size_t N>
    std::array<float, 5> normalise (const std::array<float, N>& raw) noexcept
    {
        // Raw first-order designs hold {b0, b1, a0, a1}, so a0 sits at index 2, and second-order
        // ones {b0, b1, b2, a0, a1, a2} put it at 3. The result is always {b0, b1, b2, a1, a2}
        // divided by a0, with b2 and a2 zero for first order. A zero a0 gives all-zero
        // coefficients instead of a division by zero.
        constexpr auto a0Index = N / 2;
        const auto a0 = raw[a0Index];
        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;

        std::array<float, 5> result {};
        if constexpr (N == 4)
            result = { raw[0] * a0Inv, raw[1] * a0Inv, 0.0f, raw[3] * a0Inv, 0.0f };
        else
            result = { raw[0] * a0Inv, raw[1] * a0Inv, raw[2] * a0Inv, raw[4] * a0Inv, raw[5] * a0Inv };
        return result;
    }

    // Width 1 gives y2, 0.5 gives y4 and 0 gives y8. Width 0.75 lands halfway between y4 and y2,
    // and 0.25 halfway between y8 and y4.
    float blend (float y2, float y4, float y8, float width) noexcept
    {
        if (width >= 0.5f)
            return y4 + (y2 - y4) * juce::jlimit (0.0f, 1.0f, 2.0f * (width - 0.5f));

        return y8 + (y4 - y8) * juce::jlimit (0.0f, 1.0f, 2.0f * width);
    }
}

float ReferenceCrossover::LinkwitzRileyPair::processLow (float x) noexcept
{
    for (int i = 0; i < numLow; ++i)
        x = low[(size_t) i].process (x);
    return x;
}

float ReferenceCrossover::LinkwitzRileyPair::processHigh (float x) noexcept
{
    for (int i = 0; i < numHigh; ++i)
        x = high[(size_t) i].process (x);
    return x;
}

void ReferenceCrossover::CrossoverStage::update (double fs, float frequency)
{
    // The frequency is held between 20 Hz and 0.45 times the rate, which is 21600 Hz at 48 kHz. A
    // negative cached frequency counts as not yet designed.
    const auto f = frequency < 20.0f ? 20.0f : juce::jmin ((float) (0.45 * fs), frequency);
    const bool rateChanged = cachedFrequency < 0.0f || std::abs (cachedSampleRate - fs) >= 1.0e-6;

    // Moves under 0.35 Hz at the same rate keep the old coefficients, so a nearly settled glide
    // does not redesign every block.
    if (! rateChanged && std::abs (cachedFrequency - f) < 0.35f)
        return;

    for (int slope = 0; slope < 3; ++slope)
    {
        const auto order = slope == 0 ? 1 : (slope == 1 ? 2 : 4);
        std::array<std::array<float, 5>, 2> lowSections {}, highSections {};
        int numSections = 0;

        if (order == 1)
        {
            lowSections[0] = normalise (Design::makeFirstOrderLowPass (fs, f));
            highSections[0] = normalise (Design::makeFirstOrderHighPass (fs, f));
            numSections = 1;
        }
        else
        {
            for (int i = 0; i < order / 2; ++i)
            {
                // Butterworth section Q values: order 2 gives 1 / (2 cos(pi/4)), about 0.707;
                // order 4 gives about 0.541 and 1.307.
                const auto q = (float) (1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * juce::MathConstants<double>::pi / (order * 2.0))));
                lowSections[(size_t) i] = normalise (Design::makeLowPass (fs, f, q));
                highSections[(size_t) i] = normalise (Design::makeHighPass (fs, f, q));
            }
            numSections = order / 2;
        }

        // Each side is the Butterworth cascade twice; sections keep their states.
        auto& pair = pairs[(size_t) slope];
        // numSections is 1, 1 and 2 for the three slopes, so each side runs 2, 2 and 4 sections. i
        // % numSections repeats the cascade, for example s0, s1, s0, s1 for order 4.
        pair.numLow = pair.numHigh = juce::jmin (4, 2 * numSections);
        for (int i = 0; i < pair.numLow; ++i)
        {
            pair.low[(size_t) i].coefficients = lowSections[(size_t) (i % numSections)];
            pair.high[(size_t) i].coefficients = highSections[(size_t) (i % numSections)];
        }
    }

    // Only the first design or a rate change clears the states; a frequency move keeps them.
    if (rateChanged)
        reset();

    cachedFrequency = f;
    cachedSampleRate = fs;
}

void ReferenceCrossover::CrossoverStage::reset() noexcept
{
    // Only filter states are cleared; the coefficients stay as designed.
    for (auto& pair : pairs)
        for (auto* sections : { &pair.low, &pair.high })
            for (auto& section : *sections)
                section.s1 = section.s2 = 0.0f;
}

ReferenceCrossover::ReferenceCrossover()
{
    targetFrequency = currentFrequency = defaultCrossoverFrequencies;
    // Width 0.5 makes blend return the fourth-order pair alone.
    targetWidth.fill (0.5f);
    currentWidth.fill (0.5f);
}

void ReferenceCrossover::growScratch (int samples)
{
    // Capacity only grows and is at least one sample, so shorter blocks later reuse the same
    // vectors. assign zeroes every channel when it grows.
    const auto capacity = juce::jmax (1, samples);
    if (capacity <= scratchCapacity)
        return;

    for (auto* scratch : { &remainderScratch, &lowScratch, &highScratch })
        for (auto& channel : *scratch)
            channel.assign ((size_t) capacity, 0.0f);

    scratchCapacity = capacity;
}

void ReferenceCrossover::prepare (double newSampleRate, int newNumChannels, int maxBlockSamples)
{
    sampleRate = newSampleRate;
    // process also handles at most two channels.
    numChannels = juce::jlimit (1, 2, newNumChannels);
    growScratch (maxBlockSamples);
    reset();
}

void ReferenceCrossover::reset()
{
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numCrossovers; ++k)
        {
            splitStages[(size_t) c][(size_t) k].reset();
            for (auto& row : allpassStages[(size_t) c])
                row[(size_t) k].reset();
        }

    // Clearing the flag makes the next setTargets or process jump the current values to the
    // targets instead of gliding.
    initialised = false;
}

void ReferenceCrossover::updateStages (int k)
{
    for (int c = 0; c < numChannels; ++c)
    {
        // The split stage and every allpass stage for crossover k share one frequency, so they
        // stay designed alike.
        splitStages[(size_t) c][(size_t) k].update (sampleRate, currentFrequency[(size_t) k]);
        for (auto& row : allpassStages[(size_t) c])
            row[(size_t) k].update (sampleRate, currentFrequency[(size_t) k]);
    }
}

void ReferenceCrossover::setTargets (const std::array<CrossoverInfo, numCrossovers>& sorted)
{
    for (size_t k = 0; k < sorted.size(); ++k)
    {
        targetFrequency[k] = sorted[k].frequency;
        targetWidth[k] = sorted[k].width;
    }

    // After the first call only the targets change, and process glides toward them. On the first
    // call, or after reset, the current values jump and the stages are designed at once.
    if (initialised)
        return;

    currentFrequency = targetFrequency;
    currentWidth = targetWidth;
    for (int k = 0; k < numCrossovers; ++k)
        updateStages (k);
    initialised = true;
}

void ReferenceCrossover::process (const juce::AudioBuffer<float>& input, std::array<juce::AudioBuffer<float>, numBands>& bands)
{
    const auto n = input.getNumSamples();

    for (auto& band : bands)
        if (! band.hasBeenCleared())
            band.clear();

    growScratch (n);

    // dt is the block length in seconds. For 512 samples at 48 kHz, dt is about 0.0107, which
    // gives a frequencyCoef of about 0.467 and a widthCoef of about 0.587. That keeps 14 ms and 20
    // ms time constants whatever the block size.
    const auto dt = juce::jmax (1.0e-5f, (float) juce::jmax (1, n) / (float) juce::jmax (1.0, sampleRate));
    const auto frequencyCoef = std::exp (-dt / 0.014f);
    const auto widthCoef = std::exp (-dt / 0.020f);

    if (! initialised)
    {
        initialised = true;
        currentFrequency = targetFrequency;
        currentWidth = targetWidth;
    }

    const auto top = (float) (0.45 * sampleRate);

    for (size_t k = 0; k < (size_t) numCrossovers; ++k)
    {
        const auto targetF = targetFrequency[k] < 20.0f ? 20.0f : juce::jmin (top, targetFrequency[k]);
        const auto targetW = juce::jlimit (0.0f, 1.0f, targetWidth[k]);
        // The glide is linear in log frequency. From 100 Hz toward 1000 Hz with a coefficient of
        // 0.467, one block lands near 10^(0.934 + 1.599), about 341 Hz.
        currentFrequency[k] = std::exp (frequencyCoef * std::log (juce::jmax (currentFrequency[k], 20.0f))
                                        + (1.0f - frequencyCoef) * std::log (juce::jmax (targetF, 20.0f)));
        currentWidth[k] = widthCoef * currentWidth[k] + (1.0f - widthCoef) * targetW;
        updateStages ((int) k);
    }

    for (int c = 0; c < juce::jmin (2, input.getNumChannels()); ++c)
    {
        auto& remainder = remainderScratch[(size_t) c];
        auto& low = lowScratch[(size_t) c];
        auto& high = highScratch[(size_t) c];
        std::copy (input.getReadPointer (c), input.getReadPointer (c) + n, remainder.begin());

        for (size_t k = 0; k < (size_t) numCrossovers; ++k)
        {
            auto& stage = splitStages[(size_t) c][k];
            const auto w = juce::jlimit (0.0f, 1.0f, currentWidth[k]);

            for (int i = 0; i < n; ++i)
            {
                const auto x = remainder[(size_t) i];
                float lows[3], highs[3];
                // All three pairs run on every sample, so each keeps a current state whatever the
                // width.
                for (size_t p = 0; p < 3; ++p)
                {
                    lows[p] = stage.pairs[p].processLow (x);
                    highs[p] = stage.pairs[p].processHigh (x);
                }
                low[(size_t) i] = blend (lows[0], lows[1], lows[2], w);
                high[(size_t) i] = blend (highs[0], highs[1], highs[2], w);
            }

            bands[k].copyFrom (c, 0, low.data(), n);
            // Swapping instead of copying makes the high output the next remainder and recycles
            // the old remainder as the next high scratch.
            std::swap (remainder, high);
        }

        bands[(size_t) numBands - 1].copyFrom (c, 0, remainder.data(), n);

        // The lower bands pass through every higher crossover's low-plus-high sum.
        for (size_t b = 0; b + 2 < (size_t) numBands; ++b)
        {
            auto* samples = bands[b].getWritePointer (c);

            for (size_t k = b + 1; k < (size_t) numCrossovers; ++k)
            {
                // Each band has its own stage per crossover, so their filter states never mix.
                auto& stage = allpassStages[(size_t) c][b][k];
                const auto w = juce::jlimit (0.0f, 1.0f, currentWidth[k]);

                for (int i = 0; i < n; ++i)
                {
                    const auto x = samples[i];
                    float sums[3];
                    for (size_t p = 0; p < 3; ++p)
                        sums[p] = stage.pairs[p].processLow (x) + stage.pairs[p].processHigh (x);
                    samples[i] = blend (sums[0], sums[1], sums[2], w);
                }
            }
        }
    }
}
