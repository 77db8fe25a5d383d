/*
 * Runs the audio callback. First it copies the inputs, turning bad samples into silence. Then it
 * splits the copy into bands, processes each band and sums the bands with per-band gain ramps for
 * listen and solo. It delays that sum to match the lookahead and spectral latencies, crossfades it
 * with the spectral engine, blends in a delayed dry sum and applies the master trim. Ramps for
 * band audibility and for the spectral switch count down in samples across blocks in member
 * counters. processBlockChunk sets each target before the summing or crossfade that reads it in
 * the same block. A bypassed block runs the same chain and then replaces its output with the
 * latency-delayed input, so every state stays current.
 */
#include "PluginProcessor.h"

#include "RingDelay.h"

namespace
{
    // Bad input counts as silence, so that it never reaches a filter or detector state: samples
    // that are not finite, and finite garbage whose square or filtering would overflow.
    void silenceBadSamples (juce::AudioBuffer<float>& buffer) noexcept
    {
        // A buffer flagged as cleared holds only zeros, so there is nothing to scan.
        if (buffer.hasBeenCleared())
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! (std::abs (samples[i]) <= largestSaneSample))
                    samples[i] = 0.0f;
        }
    }
}

void OstravelleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInPieces (buffer, false);
}

// Processing on while bypassed keeps every filter, detector and delay line where a run without
// the bypass would have it, so that leaving the bypass is seamless.
void OstravelleAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processInPieces (buffer, true);
}

void OstravelleAudioProcessor::processInPieces (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    // A block longer than the host announced runs in pieces of the prepared size, so that
    // nothing on this thread has to grow.
    if (preparedBlockSize <= 0 || numSamples <= preparedBlockSize)
    {
        processBlockChunk (buffer, bypassed);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        // The chunk points into the host's channel memory from sample start onward, so processing
        // writes straight into the buffer; 1000 samples with a prepared size of 512 run as 512 and
        // then 488.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, juce::jmin (preparedBlockSize, numSamples - start));
        processBlockChunk (chunk, bypassed);
    }
}

bool OstravelleAudioProcessor::isToneEligible (int band) const
{
    const auto& params = bandParams[(size_t) band];
    // A band takes part in tone shaping only when it is not bypassed, is in tone mode, and has an
    // effective source that compares below BandSource::firstBand.
    return ! params.isOn (BandParam::bypass) && params.isOn (BandParam::toneMode)
           && getEffectiveSource (band) < BandSource::firstBand;
}

void OstravelleAudioProcessor::captureInputs (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();

    // Passing true lets the copy reuse its storage when the size already fits.
    inputCopy.makeCopyOf (getBusBuffer (buffer, true, 0), true);
    // Cleared first, so without a sidechain bus or channel the key input is silence.
    sidechainCopy.clear();

    if (getBusCount (true) >= 2 && getChannelCountOfBus (true, 1) >= 1)
    {
        const auto sidechain = getBusBuffer (buffer, true, 1);
        const auto sidechainChannels = sidechain.getNumChannels();

        // A mono sidechain feeds both key channels.
        if (sidechainChannels > 0)
            for (int c = 0; c < sidechainCopy.getNumChannels(); ++c)
                sidechainCopy.copyFrom (c, 0, sidechain, juce::jmin (c, sidechainChannels - 1), 0, numSamples);
    }

    silenceBadSamples (inputCopy);
    silenceBadSamples (sidechainCopy);
}

void OstravelleAudioProcessor::processBlockChunk (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    auto main = getBusBuffer (buffer, false, 0);
    const auto numMainChannels = main.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // Work runs on one or two channels; an output bus with no channels still gets one working
    // channel.
    const auto numWorkingChannels = juce::jlimit (1, 2, numMainChannels);
    const auto fs = sampleRate.load (std::memory_order_relaxed);

    ensureBufferSizes (numWorkingChannels, numSamples);
    captureInputs (buffer);
    syncCrossoverParameters();

    const bool editorOpen = openEditors.load() > 0;
    if (editorOpen)
        inputAnalyzer.pushSamples (inputCopy, inputSpectrumDb);

    const auto lookaheadMs = lookaheadParam->load (std::memory_order_relaxed);
    // Example: 5 ms at 48 kHz rounds to 240 samples, clamped below maxLookaheadSamples so that it
    // fits the lines.
    lookaheadSamples = juce::jlimit (0, maxLookaheadSamples - 1, (int) std::lround (lookaheadMs * 0.001f * (float) fs));
    const auto maxSpectralBin = computeMaxSpectralBin (fs);

    bool anyTone = false;
    // Stops at the first eligible band, since only the question of whether any exists matters
    // here.
    for (int b = 0; b < numBands && ! anyTone; ++b)
        anyTone = isToneEligible (b);

    // The split reads the cleaned copy rather than the host buffer.
    crossover.process (inputCopy, bandSplit);

    BandFlags listen {}, solo {};
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        listen[b] = bandParams[b].isOn (BandParam::listen);
        solo[b] = bandParams[b].isOn (BandParam::solo);
    }

    const bool anyListen = std::find (listen.begin(), listen.end(), true) != listen.end();
    const bool anySolo = std::find (solo.begin(), solo.end(), true) != solo.end();

    for (int b = 0; b < numBands; ++b)
        processBand (b, anyListen || editorOpen, editorOpen);

    // Targets change after the bands have run and before sumBands, which starts ramping toward
    // them in this same block.
    updateAudibilityTargets (listen, solo, anyListen, anySolo);
    combineToneFrames (maxSpectralBin);

    // main is cleared only after captureInputs has copied the input, because the input and output
    // buses can share channel memory.
    main.clear();
    delayedSum.clear();

    sumBands (main, anyListen);

    if (bandRampRemaining > 0)
    {
        // The counter drops by a whole block at a time; once it reaches zero the gains are set
        // exactly to their targets, so the per-sample glide leaves no residue.
        bandRampRemaining = juce::jmax (0, bandRampRemaining - numSamples);
        if (bandRampRemaining == 0)
            bandGainCurrent = bandGainTarget;
    }

    const bool wantSpectral = anyTone && ! anyListen;
    updateSpectralSwitch (wantSpectral);

    // Key signals carry no band lookahead.
    const auto bandLookahead = anyListen ? 0 : lookaheadSamples;
    // The band sum gets the rest of the largest lookahead, which keeps the total at
    // maxLookaheadSamples - 1 for any setting; max 481 with lookahead 240 gives a delay of 240.
    compensateLookahead (main, juce::jmax (0, maxLookaheadSamples - 1 - bandLookahead));

    // The spectral path stays active while it is wanted, while its mix ramp runs, and until its
    // weight has decayed to nearly zero.
    const bool spectralActive = wantSpectral || spectralMixRemaining > 0 || spectralMixCurrent > 1.0e-6f;
    if (spectralActive)
    {
        if (spectralBuffer.getNumChannels() != numMainChannels || spectralBuffer.getNumSamples() != numSamples)
            spectralBuffer.setSize (numMainChannels, numSamples, false, false, true);
        for (int c = 0; c < numMainChannels; ++c)
            spectralBuffer.copyFrom (c, 0, main, c, 0, numSamples);
    }

    alignDirectPath (main);

    if (spectralActive)
        crossfadeSpectralPath (main);
    else
        processSpectralEngine (main, false);

    // The dry sum gets the same total delay that main took from compensateLookahead and
    // alignDirectPath; for example 481 + 1024 - 1 - 240 = 1264.
    mixDryPath (main, juce::jmax (0, maxLookaheadSamples + spectralLatencySamples - 1 - bandLookahead));

    const auto trimDb = masterTrimParam->load (std::memory_order_relaxed);
    // dB to linear: -6 dB gives about 0.501, and -100 dB or lower mutes.
    main.applyGain (trimDb > -100.0f ? std::pow (10.0f, 0.05f * trimDb) : 0.0f);

    // Before the meters, so that they and the output spectrum show what leaves the plug-in.
    if (bypassed)
        bypassDelay.pushDelayed (inputCopy, main);
    else
        bypassDelay.push (inputCopy);

    if (editorOpen)
    {
        outputAnalyzer.pushSamples (main, outputSpectrumDb);
        inPeakDb.store (computePeakDb (inputCopy));
        outPeakDb.store (computePeakDb (main));
        inRmsDb.store (computeRmsDb (inputCopy));
        outRmsDb.store (computeRmsDb (main));
    }
}

void OstravelleAudioProcessor::updateAudibilityTargets (const BandFlags& listen, const BandFlags& solo,
                                                        bool anyListen, bool anySolo)
{
    bool changed = false;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // Listen outranks solo; with neither active, every band is audible.
        const bool audible = anyListen ? listen[b] : (anySolo ? solo[b] : true);
        const auto target = audible ? 1.0f : 0.0f;

        if (std::abs (bandGainTarget[b] - target) > 1.0e-6f)
        {
            bandGainTarget[b] = target;
            changed = true;
        }
    }

    if (changed)
    {
        // Any change restarts the full ramp for all bands, and each one glides from its current
        // gain.
        bandRampRemaining = bandRampLength;
        if (bandRampLength < 1)
            bandGainCurrent = bandGainTarget;
    }
}

void OstravelleAudioProcessor::combineToneFrames (int maxSpectralBin)
{
    struct Contributor
    {
        const SpectralFrame* frames;
        int count;
    };

    std::array<Contributor, numBands> contributors {};
    int numContributors = 0;
    int frameCount = 0;

    for (int b = 0; b < numBands; ++b)
    {
        if (! isToneEligible (b))
            continue;

        const auto& state = bands[(size_t) b];
        frameCount = juce::jmax (frameCount, state.toneFramesThisBlock);

        // A live band without a hop in this block keeps its last curve in the merge, so that
        // its cut is not lost when its hops and another band's fall in different blocks.
        if (state.toneFramesThisBlock > 0 && ! state.toneFrameQueue.empty())
            contributors[(size_t) numContributors++] = { state.toneFrameQueue.data(), state.toneFramesThisBlock };
        else if (! state.toneCleared)
            contributors[(size_t) numContributors++] = { &state.toneCurveDb, 1 };
    }

    // Bounded by the storage of combinedFrames; any hops beyond it are left out of the merge.
    combinedFrameCount = juce::jmin (frameCount, (int) combinedFrames.size());

    // Per bin: a blend of the weighted mean and the deepest cut, the deeper cuts weighing more.
    for (int f = 0; f < combinedFrameCount; ++f)
    {
        auto& combined = combinedFrames[(size_t) f];
        combined.fill (0.0f);

        for (size_t k = 0; k <= (size_t) maxSpectralBin; ++k)
        {
            float peak = 0.0f, sumWeights = 0.0f, sumWeightedCuts = 0.0f;

            for (int i = 0; i < numContributors; ++i)
            {
                const auto& contributor = contributors[(size_t) i];
                // Cuts are stored as negative dB, and the negation turns them into positive
                // depths. A contributor with fewer frames repeats its last one, so a held curve
                // with count 1 serves every frame.
                const auto v = -contributor.frames[juce::jmin (f, contributor.count - 1)][k];

                // Boosts are ignored, so only cuts are merged.
                if (v >= 0.0f)
                {
                    const auto r = juce::jmin (v, 72.0f);
                    if (r > 0.001f)
                    {
                        peak = juce::jmax (peak, r);
                        // The weight rises with depth, from 0.45 near 0 dB to 1.45 at 72 dB.
                        const auto w = r / 72.0f + 0.45f;
                        sumWeightedCuts += w * r;
                        sumWeights += w;
                    }
                }
            }

            if (sumWeights > 0.0f)
                combined[k] = -juce::jlimit (0.0f, 72.0f, 0.28f * sumWeightedCuts / sumWeights + 0.72f * peak);
        }
    }
}

void OstravelleAudioProcessor::sumBands (juce::AudioBuffer<float>& main, bool anyListen)
{
    const auto numSamples = main.getNumSamples();
    const auto numMainChannels = main.getNumChannels();
    // The divisor is the remaining ramp length at block start and stays fixed through the block,
    // so each sample closes 1/remaining of the gap still left.
    const auto rampDivisor = (float) juce::jmax (1, bandRampRemaining);
    const bool gliding = bandRampRemaining >= 1;

    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // While any band listens, both paths carry the key signals.
        const auto& wet = anyListen ? bandKey[b] : bandOut[b];
        const auto& dry = anyListen ? bandKey[b] : bandDelayed[b];
        const auto target = bandGainTarget[b];

        if (wet.getNumChannels() == 0 || dry.getNumChannels() == 0)
            continue;

        if (! gliding)
        {
            // Without a ramp running, silent bands are skipped and audible ones are added at their
            // target gain.
            if (target > 0.0f)
            {
                for (int c = 0; c < numMainChannels; ++c)
                {
                    main.addFrom (c, 0, wet, juce::jmin (c, wet.getNumChannels() - 1), 0, numSamples, target);
                    if (c < delayedSum.getNumChannels())
                        delayedSum.addFrom (c, 0, dry, juce::jmin (c, dry.getNumChannels() - 1), 0, numSamples, target);
                }

                bandGainCurrent[b] = target;
            }

            continue;
        }

        auto gain = bandGainCurrent[b];

        for (int c = 0; c < numMainChannels; ++c)
        {
            // Each channel restarts from the stored gain so that all channels follow the same
            // glide; the value reached after the last channel is stored back.
            gain = bandGainCurrent[b];
            const auto* wetSamples = wet.getReadPointer (juce::jmin (c, wet.getNumChannels() - 1));
            const auto* drySamples = dry.getReadPointer (juce::jmin (c, dry.getNumChannels() - 1));
            auto* mainSamples = main.getWritePointer (c);
            auto* drySum = c < delayedSum.getNumChannels() ? delayedSum.getWritePointer (c) : nullptr;

            for (int i = 0; i < numSamples; ++i)
            {
                // With 512 samples remaining, gain 0 and target 1, the first sample's gain is
                // 1/512.
                gain = bandRampLength < 1 ? target : gain + (target - gain) / rampDivisor;
                mainSamples[i] += gain * wetSamples[i];
                if (drySum != nullptr)
                    drySum[i] += gain * drySamples[i];
            }
        }

        bandGainCurrent[b] = gain;
    }
}

void OstravelleAudioProcessor::updateSpectralSwitch (bool wantSpectral)
{
    const auto target = wantSpectral ? 1.0f : 0.0f;

    if (std::abs (spectralMixTarget - target) <= 1.0e-6f)
        return;

    const bool switchingOn = target > spectralMixTarget;
    spectralMixTarget = target;
    spectralMixRemaining = spectralMixLength;

    if (switchingOn)
    {
        // Switching on arms a hold and a fade-in. crossfadeSpectralPath keeps the engine silent
        // through the hold and until it has primed, then applies the squared fade.
        spectralFadeInRemaining = spectralFadeInLength;
        spectralHoldRemaining = spectralHoldLength;
    }
    else
    {
        // The engine keeps running through the ramp and glides its output in again.
        spectralFadeInRemaining = 0;
        spectralHoldRemaining = 0;
        spectralPrimed = false;
        spectralFade = 0.0f;
    }

    // A zero ramp length switches at once.
    if (spectralMixLength < 1)
        spectralMixCurrent = target;
}

void OstravelleAudioProcessor::compensateLookahead (juce::AudioBuffer<float>& main, int delay)
{
    const auto numSamples = main.getNumSamples();

    for (int c = 0; c < main.getNumChannels(); ++c)
    {
        auto& line = lookaheadLines[(size_t) juce::jmin (c, 1)];
        const auto size = (int) line.size();

        if (size > 0)
            delayThroughRing (main.getReadPointer (c), main.getWritePointer (c), numSamples,
                              line.data(), size, lookaheadLineIndex, juce::jmin (delay, size - 1));
    }

    // The index moves once per block, after all channels, so every channel reads and writes at the
    // same positions.
    lookaheadLineIndex = advanceRingIndex (lookaheadLineIndex, numSamples, juce::jmax (1, maxLookaheadSamples));
}

void OstravelleAudioProcessor::alignDirectPath (juce::AudioBuffer<float>& main)
{
    const auto numSamples = main.getNumSamples();
    constexpr auto ringSize = (int) std::tuple_size<decltype (alignRing)::value_type>::value;

    for (int c = 0; c < main.getNumChannels(); ++c)
        delayThroughRing (main.getReadPointer (c), main.getWritePointer (c), numSamples,
                          alignRing[(size_t) juce::jmin (c, 1)].data(), ringSize, alignIndex, spectralLatencySamples);

    alignIndex = advanceRingIndex (alignIndex, numSamples, ringSize);
}

void OstravelleAudioProcessor::crossfadeSpectralPath (juce::AudioBuffer<float>& main)
{
    processSpectralEngine (spectralBuffer, true);

    const auto numChannels = juce::jmin (main.getNumChannels(), spectralBuffer.getNumChannels());

    for (int i = 0; i < main.getNumSamples(); ++i)
    {
        float w;
        if (spectralMixRemaining > 0 && spectralMixLength > 0)
        {
            // The divisor shrinks by one each sample, which makes the ramp linear: from 0 to 1
            // over 4 samples gives 0.25, 0.5, 0.75, 1.
            w = spectralMixCurrent + (spectralMixTarget - spectralMixCurrent) / (float) juce::jmax (1, spectralMixRemaining);
            spectralMixCurrent = w;
            if (--spectralMixRemaining <= 0)
                spectralMixCurrent = w = spectralMixTarget;
        }
        else
        {
            w = spectralMixCurrent = spectralMixTarget;
        }

        // Nothing of the engine is heard during the hold or before it has primed its output.
        if (spectralHoldRemaining <= 0 && spectralPrimed)
        {
            if (spectralFadeInRemaining > 0)
            {
                const auto fade = 1.0f - (float) spectralFadeInRemaining / (float) juce::jmax (1, spectralFadeInLength);
                // Example: a fade-in length of 4 with 2 samples remaining gives fade 0.5 and a
                // weight factor of 0.25.
                w *= juce::jmin (1.0f, fade * fade);
                --spectralFadeInRemaining;
            }
        }
        else
        {
            w = 0.0f;
            if (spectralHoldRemaining > 0)
                --spectralHoldRemaining;
        }

        // Equal-power crossfade: at w = 0.5 both gains are about 0.707, so the summed power stays
        // 1.
        const auto direct = std::sqrt (juce::jmax (0.0f, 1.0f - w));
        const auto spectral = std::sqrt (juce::jmax (0.0f, w));

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = main.getWritePointer (c);
            out[i] = direct * out[i] + spectral * spectralBuffer.getReadPointer (c)[i];
        }
    }

    // Once the mix has fully faded out, the hold and fade counters are cleared and the engine is
    // called once more with false.
    if (spectralMixRemaining <= 0 && spectralMixTarget <= 1.0e-6f)
    {
        spectralFadeInRemaining = 0;
        spectralHoldRemaining = 0;
        processSpectralEngine (spectralBuffer, false);
    }
}

void OstravelleAudioProcessor::mixDryPath (juce::AudioBuffer<float>& main, int dryDelay)
{
    const auto numSamples = main.getNumSamples();
    const auto mix = juce::jlimit (0.0f, 1.0f, outputMixParam->load (std::memory_order_relaxed));
    // Only channels present in main, delayedSum and dryBuffer alike are delayed and blended.
    const auto numChannels = juce::jmin (main.getNumChannels(), delayedSum.getNumChannels(), dryBuffer.getNumChannels());

    // The dry lines run on every block, so that a later lower mix finds them aligned.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = dryLines[(size_t) juce::jmin (c, 1)];
        const auto size = (int) line.size();

        if (size > 0)
            delayThroughRing (delayedSum.getReadPointer (c), dryBuffer.getWritePointer (c), numSamples,
                              line.data(), size, dryLineIndex, juce::jmin (dryDelay, size - 1));
        else
            dryBuffer.copyFrom (c, 0, delayedSum, c, 0, numSamples);
    }

    dryLineIndex = advanceRingIndex (dryLineIndex, numSamples, juce::jmax (1, (int) dryLines[0].size()));

    // At 0.9999 or above, main is left untouched; below that it becomes a linear blend, so a mix
    // of 0.25 gives 0.75 × dry + 0.25 × processed.
    if (mix < 0.9999f)
        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = main.getWritePointer (c);
            const auto* dry = dryBuffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = (1.0f - mix) * dry[i] + mix * out[i];
        }
}
