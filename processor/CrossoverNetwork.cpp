/*
 * Splits a stereo block into numBands bands with a chain of Linkwitz-Riley crossovers, each
 * blending between second-, fourth- and eighth-order responses by a width from 0 to 1. Each sample
 * is held in four float lanes, one low and one high side per channel, so a single vector pass
 * computes the low-pass and high-pass of both channels. Crossover k filters the high side left by
 * crossover k - 1. Each band below the last crossover also passes through the low-plus-high
 * allpass of every higher crossover, so all bands end up with the same phase. Frequencies glide
 * geometrically and widths linearly once per block. A design is recomputed when the frequency
 * moves by 0.35 Hz or more, while filter states are cleared only on a rate change.
 */
#include "CrossoverNetwork.h"

#include <juce_dsp/juce_dsp.h>

#if defined (__SSE2__) || defined (_M_X64) || (defined (_M_IX86_FP) && _M_IX86_FP >= 2)
 #define OSTRAVELLE_CROSSOVER_SSE2 1
 #include <emmintrin.h>
#else
 #define OSTRAVELLE_CROSSOVER_SSE2 0
#endif

namespace
{
    // Four float lanes. Each operation is the plain IEEE one per lane, so the SSE2 and the
    // scalar forms give the same results.
#if OSTRAVELLE_CROSSOVER_SSE2
    using Quad = __m128;

    inline Quad load (const float* p) noexcept          { return _mm_load_ps (p); }
    inline void store (float* p, Quad v) noexcept       { _mm_store_ps (p, v); }
    inline Quad broadcast (float x) noexcept            { return _mm_set1_ps (x); }
    inline Quad add (Quad a, Quad b) noexcept           { return _mm_add_ps (a, b); }
    inline Quad sub (Quad a, Quad b) noexcept           { return _mm_sub_ps (a, b); }
    inline Quad mul (Quad a, Quad b) noexcept           { return _mm_mul_ps (a, b); }
    // Copies each channel's low-side lane into both of that channel's lanes, so the next stage
    // filters only each channel's low band; highSides does the same with the high sides.
    inline Quad lowSides (Quad v) noexcept              { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0)); }
    inline Quad highSides (Quad v) noexcept             { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1)); }
    inline Quad swapSides (Quad v) noexcept             { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
#else
    struct Quad
    {
        float v[4];
    };

    template <typename Op>
    inline Quad lanewise (Quad a, Quad b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }

    inline Quad load (const float* p) noexcept          { return { { p[0], p[1], p[2], p[3] } }; }
    inline void store (float* p, Quad v) noexcept       { std::copy (v.v, v.v + 4, p); }
    inline Quad broadcast (float x) noexcept            { return { { x, x, x, x } }; }
    inline Quad add (Quad a, Quad b) noexcept           { return lanewise (a, b, [] (float x, float y) { return x + y; }); }
    inline Quad sub (Quad a, Quad b) noexcept           { return lanewise (a, b, [] (float x, float y) { return x - y; }); }
    inline Quad mul (Quad a, Quad b) noexcept           { return lanewise (a, b, [] (float x, float y) { return x * y; }); }
    inline Quad lowSides (Quad v) noexcept              { return { { v.v[0], v.v[0], v.v[2], v.v[2] } }; }
    inline Quad highSides (Quad v) noexcept             { return { { v.v[1], v.v[1], v.v[3], v.v[3] } }; }
    inline Quad swapSides (Quad v) noexcept             { return { { v.v[1], v.v[0], v.v[3], v.v[2] } }; }
#endif

    struct FirstOrderQuads
    {
        Quad b0, b1, a1;
    };

    struct BiquadQuads
    {
        Quad b0, b1, b2, a1, a2;
    };

    // Transposed direct form II; a first-order section has no second state.
    inline Quad runFirstOrder (Quad x, const FirstOrderQuads& c, Quad& s1) noexcept
    {
        const auto y = add (mul (c.b0, x), s1);
        s1 = sub (mul (c.b1, x), mul (c.a1, y));
        return y;
    }

    inline Quad runBiquad (Quad x, const BiquadQuads& c, Quad& s1, Quad& s2) noexcept
    {
        const auto y = add (mul (c.b0, x), s1);
        s1 = add (sub (mul (c.b1, x), mul (c.a1, y)), s2);
        s2 = sub (mul (c.b2, x), mul (c.a2, y));
        return y;
    }

    using Design = juce::dsp::IIR::ArrayCoefficients<float>;

    // Normalises raw coefficients {b..., a0, a...} by a0, as dsp::IIR::Coefficients does, into
    // b0, b1, b2, a1, a2.
    template <size_t N>
    std::array<float, 5> normalise (const std::array<float, N>& raw) noexcept
    {
        // A first-order design has 4 raw values {b0, b1, a0, a1} and a second-order one has 6 {b0,
        // b1, b2, a0, a1, a2}; either way a0 sits at N / 2.
        constexpr auto a0Index = N / 2;
        const auto a0 = raw[a0Index];
        // A zero a0 gives all-zero coefficients instead of a division by zero.
        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;

        if constexpr (N == 4)
            return { raw[0] * a0Inv, raw[1] * a0Inv, 0.0f, raw[3] * a0Inv, 0.0f };
        else
            return { raw[0] * a0Inv, raw[1] * a0Inv, raw[2] * a0Inv, raw[4] * a0Inv, raw[5] * a0Inv };
    }

    // The Q of biquad i of an even-order Butterworth design, as dsp::FilterDesign computes it.
    float butterworthQ (int order, int i) noexcept
    {
        // Order 2, i = 0 gives 1/(2cos(π/4)) ≈ 0.707; order 4 gives about 0.541 for i = 0 and
        // 1.307 for i = 1.
        return (float) (1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * juce::MathConstants<double>::pi / (order * 2.0))));
    }

    float clampFrequency (float frequency, double sampleRate) noexcept
    {
        // Clamped to between 20 Hz and 0.45 × the sample rate, which is 21600 Hz at 48 kHz.
        return frequency < 20.0f ? 20.0f : juce::jmin ((float) (0.45 * sampleRate), frequency);
    }
}

//==============================================================================
CrossoverNetwork::CrossoverDesign::CrossoverDesign()
{
    // Undesigned sections pass their input unchanged.
    for (auto& pair : pairs)
        for (auto& section : pair.sections)
            for (auto& b0 : section.b0.lane)
                b0 = 1.0f;
}

bool CrossoverNetwork::CrossoverDesign::update (double fs, float frequency)
{
    const auto f = clampFrequency (frequency, fs);
    // A negative cached frequency means no design has been made yet, and that counts as a rate
    // change.
    const bool rateChanged = cachedFrequency < 0.0f || std::abs (cachedSampleRate - fs) >= 1.0e-6;

    if (! rateChanged && std::abs (cachedFrequency - f) < 0.35f)
        return false;

    // Low-pass coefficients go to the low-side lanes, high-pass ones to the high-side lanes.
    auto assign = [] (Section& section, const std::array<float, 5>& low, const std::array<float, 5>& high)
    {
        Lanes* coefficients[] { &section.b0, &section.b1, &section.b2, &section.a1, &section.a2 };
        for (size_t i = 0; i < 5; ++i)
        {
            coefficients[i]->lane[0] = coefficients[i]->lane[2] = low[i];
            coefficients[i]->lane[1] = coefficients[i]->lane[3] = high[i];
        }
    };

    const auto lr2Low = normalise (Design::makeFirstOrderLowPass (fs, f));
    const auto lr2High = normalise (Design::makeFirstOrderHighPass (fs, f));
    assign (pairs[0].sections[0], lr2Low, lr2High);
    // Both first-order sections get the same design, and cascading them forms the second-order
    // Linkwitz-Riley pair; runStageOver reads sections[0] for both passes.
    assign (pairs[0].sections[1], lr2Low, lr2High);

    const auto lr4Q = butterworthQ (2, 0);
    const auto lr4Low = normalise (Design::makeLowPass (fs, f, lr4Q));
    const auto lr4High = normalise (Design::makeHighPass (fs, f, lr4Q));
    assign (pairs[1].sections[0], lr4Low, lr4High);
    assign (pairs[1].sections[1], lr4Low, lr4High);

    for (int i = 0; i < 2; ++i)
    {
        const auto q = butterworthQ (4, i);
        // The eighth-order slope uses two different Butterworth biquads, which runStageOver
        // cascades as a, b, a, b.
        assign (pairs[2].sections[(size_t) i], normalise (Design::makeLowPass (fs, f, q)),
                normalise (Design::makeHighPass (fs, f, q)));
    }

    cachedFrequency = f;
    cachedSampleRate = fs;
    // Returns true only for a rate change or the first design, telling the caller to clear states;
    // a frequency move alone keeps the states, so the filters carry on from their current values.
    return rateChanged;
}

//==============================================================================
template <CrossoverNetwork::StageInput input, bool allpass, bool upperHalf>
void CrossoverNetwork::runStageOver (const CrossoverDesign& design, CrossoverStage& stage,
                                     const Lanes* in, Lanes* out, int numSamples, float blend) noexcept
{
    auto loadFirstOrder = [] (const Section& s) { return FirstOrderQuads { load (s.b0.lane), load (s.b1.lane), load (s.a1.lane) }; };
    auto loadBiquad = [] (const Section& s)
    {
        return BiquadQuads { load (s.b0.lane), load (s.b1.lane), load (s.b2.lane), load (s.a1.lane), load (s.a2.lane) };
    };

    const auto lr2 = loadFirstOrder (design.pairs[0].sections[0]);
    const auto lr4 = loadBiquad (design.pairs[1].sections[0]);
    const auto lr8a = loadBiquad (design.pairs[2].sections[0]);
    const auto lr8b = loadBiquad (design.pairs[2].sections[1]);
    const auto t = broadcast (blend);

    // States are loaded into locals for the loop and stored back after it, so each stage carries
    // its state from block to block.
    Quad s2[2] { load (stage.lr2[0].lane), load (stage.lr2[1].lane) };
    Quad s4[2][2], s8[4][2];
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j)
            s4[i][j] = load (stage.lr4[i][j].lane);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 2; ++j)
            s8[i][j] = load (stage.lr8[i][j].lane);

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = load (in[i].lane);
        if constexpr (input == StageInput::lowSides)
            x = lowSides (x);
        else if constexpr (input == StageInput::highSides)
            x = highSides (x);

        // All three slopes run on every sample, so their states stay current while the width moves.
        auto y2 = runFirstOrder (x, lr2, s2[0]);
        y2 = runFirstOrder (y2, lr2, s2[1]);

        auto y4 = runBiquad (x, lr4, s4[0][0], s4[0][1]);
        y4 = runBiquad (y4, lr4, s4[1][0], s4[1][1]);

        auto y8 = runBiquad (x, lr8a, s8[0][0], s8[0][1]);
        y8 = runBiquad (y8, lr8b, s8[1][0], s8[1][1]);
        y8 = runBiquad (y8, lr8a, s8[2][0], s8[2][1]);
        y8 = runBiquad (y8, lr8b, s8[3][0], s8[3][1]);

        // Width 0..0.5 blends LR8 into LR4, 0.5..1 blends LR4 into LR2.
        auto from = upperHalf ? y4 : y8;
        auto to = upperHalf ? y2 : y4;

        if constexpr (allpass)
        {
            // Adding the swapped lanes gives each lane its channel's low plus high, which is the
            // allpass sum of a Linkwitz-Riley pair.
            from = add (from, swapSides (from));
            to = add (to, swapSides (to));
        }

        // Linear blend from + (to - from) × t; for example, width 0.75 runs the upper half with t
        // = 0.5, halfway between LR4 and LR2.
        store (out[i].lane, add (from, mul (sub (to, from), t)));
    }

    store (stage.lr2[0].lane, s2[0]);
    store (stage.lr2[1].lane, s2[1]);
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 2; ++j)
            store (stage.lr4[i][j].lane, s4[i][j]);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 2; ++j)
            store (stage.lr8[i][j].lane, s8[i][j]);
}

template <CrossoverNetwork::StageInput input, bool allpass>
void CrossoverNetwork::runStage (const CrossoverDesign& design, CrossoverStage& stage,
                                 const Lanes* in, Lanes* out, int numSamples, float width) noexcept
{
    const auto w = juce::jlimit (0.0f, 1.0f, width);

    // Width 0.25 takes the lower half with t = 0.5, between LR8 and LR4; width 0.5 takes the upper
    // half with t = 0, which is pure LR4.
    if (w >= 0.5f)
        runStageOver<input, allpass, true> (design, stage, in, out, numSamples, juce::jlimit (0.0f, 1.0f, 2.0f * (w - 0.5f)));
    else
        runStageOver<input, allpass, false> (design, stage, in, out, numSamples, juce::jlimit (0.0f, 1.0f, 2.0f * w));
}

//==============================================================================
CrossoverNetwork::CrossoverNetwork()
{
    targetFrequency = currentFrequency = defaultCrossoverFrequencies;
    targetWidth.fill (0.5f);
    // A width of 0.5 starts every crossover at the pure fourth-order response.
    currentWidth.fill (0.5f);
}

void CrossoverNetwork::growScratch (int samples)
{
    const auto capacity = juce::jmax (1, samples);
    // Scratch only grows, so a later smaller block keeps the existing storage.
    if (capacity <= scratchCapacity)
        return;

    splitScratch.assign ((size_t) capacity, Lanes {});
    alignScratch.assign ((size_t) capacity, Lanes {});
    scratchCapacity = capacity;
}

void CrossoverNetwork::prepare (double newSampleRate, int, int maxBlockSamples)
{
    sampleRate = newSampleRate;
    growScratch (maxBlockSamples);
    reset();
}

void CrossoverNetwork::reset()
{
    for (auto& stage : splitStages)
        stage.reset();

    for (auto& row : allpassStages)
        for (auto& stage : row)
            stage.reset();

    // With initialised false, the next setTargets or process call jumps straight to the targets
    // instead of gliding.
    initialised = false;
}

void CrossoverNetwork::updateDesign (int k)
{
    if (! designs[(size_t) k].update (sampleRate, currentFrequency[(size_t) k]))
        return;

    splitStages[(size_t) k].reset();
    for (auto& row : allpassStages)
        row[(size_t) k].reset();
}

void CrossoverNetwork::setTargets (const std::array<CrossoverInfo, numCrossovers>& sorted)
{
    for (size_t k = 0; k < sorted.size(); ++k)
    {
        targetFrequency[k] = sorted[k].frequency;
        targetWidth[k] = sorted[k].width;
    }

    // While running, process approaches new targets; only the first call sets the current values
    // and designs directly.
    if (initialised)
        return;

    currentFrequency = targetFrequency;
    currentWidth = targetWidth;
    for (int k = 0; k < numCrossovers; ++k)
        updateDesign (k);
    initialised = true;
}

void CrossoverNetwork::process (const juce::AudioBuffer<float>& input, std::array<juce::AudioBuffer<float>, numBands>& bands)
{
    const auto n = input.getNumSamples();

    // Bands are cleared first, so any channel not written below stays silent.
    for (auto& band : bands)
        if (! band.hasBeenCleared())
            band.clear();

    growScratch (n);

    // dt is the block length in seconds: 512 samples at 48 kHz gives about 0.0107 s, so
    // frequencyCoef ≈ 0.467 and widthCoef ≈ 0.587.
    const auto dt = juce::jmax (1.0e-5f, (float) juce::jmax (1, n) / (float) juce::jmax (1.0, sampleRate));
    const auto frequencyCoef = std::exp (-dt / 0.014f);
    const auto widthCoef = std::exp (-dt / 0.020f);

    if (! initialised)
    {
        initialised = true;
        currentFrequency = targetFrequency;
        currentWidth = targetWidth;
    }

    for (size_t k = 0; k < (size_t) numCrossovers; ++k)
    {
        const auto targetF = clampFrequency (targetFrequency[k], sampleRate);
        const auto targetW = juce::jlimit (0.0f, 1.0f, targetWidth[k]);
        // Gliding in log frequency gives geometric steps: from 100 toward 1000 Hz with a
        // coefficient of 0.467, the next value is about 342 Hz.
        currentFrequency[k] = std::exp (frequencyCoef * std::log (juce::jmax (currentFrequency[k], 20.0f))
                                        + (1.0f - frequencyCoef) * std::log (juce::jmax (targetF, 20.0f)));
        currentWidth[k] = widthCoef * currentWidth[k] + (1.0f - widthCoef) * targetW;
        updateDesign ((int) k);
    }

    const auto channels = juce::jmin (2, input.getNumChannels());
    // Frequencies, widths and designs still update with no channels or samples; only the audio
    // work is skipped.
    if (channels < 1 || n < 1)
        return;

    auto* split = splitScratch.data();
    auto* align = alignScratch.data();

    const auto* in0 = input.getReadPointer (0);
    const auto* in1 = channels > 1 ? input.getReadPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const auto x1 = in1 != nullptr ? in1[i] : 0.0f;
        // Channel 0 fills lanes 0 and 1 and channel 1 fills lanes 2 and 3; a mono input leaves
        // lanes 2 and 3 at zero.
        split[i] = { { in0[i], in0[i], x1, x1 } };
    }

    auto writeBand = [n, channels] (const Lanes* lanes, int side, juce::AudioBuffer<float>& band)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = band.getWritePointer (c);
            // Lane 2c + side: side 0 is the low-pass result and side 1 the high-pass result of
            // channel c.
            const auto lane = 2 * c + side;
            for (int i = 0; i < n; ++i)
                samples[i] = lanes[i].lane[lane];
        }
    };

    for (int k = 0; k < numCrossovers; ++k)
    {
        // The split runs in place: each crossover takes the high sides that the one below left.
        const auto index = (size_t) k;
        if (k == 0)
            runStage<StageInput::spread, false> (designs[index], splitStages[index], split, split, n, currentWidth[index]);
        else
            runStage<StageInput::highSides, false> (designs[index], splitStages[index], split, split, n, currentWidth[index]);

        if (k == numCrossovers - 1)
        {
            // The last crossover writes its low side to its own band and its high side to the top
            // band.
            writeBand (split, 0, bands[index]);
            writeBand (split, 1, bands[index + 1]);
            break;
        }

        // The band below this crossover passes through every higher crossover's low-plus-high sum.
        auto& row = allpassStages[index];
        // Each band row keeps its own allpass states, since each row filters a different signal.
        // The low side from split passes through crossover k + 1 and then, in place in align,
        // through every crossover above it.
        runStage<StageInput::lowSides, true> (designs[index + 1], row[index + 1], split, align, n, currentWidth[index + 1]);
        for (size_t a = index + 2; a < (size_t) numCrossovers; ++a)
            runStage<StageInput::spread, true> (designs[a], row[a], align, align, n, currentWidth[a]);

        writeBand (align, 0, bands[index]);
    }
}
