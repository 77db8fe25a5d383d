/*
 * Runs a two-channel short-time Fourier dynamic equaliser over the main buffer. Samples are
 * gathered into 1024-sample hops. Each full hop takes the next merged per-bin gain frame or the
 * carried one, smooths it per bin, windows the last 4096 samples, scales each bin and overlap-adds
 * the result into an output ring. The block is then overwritten sample by sample from that ring,
 * faded in from the last input sample over 32 samples once the ring first holds data. When the
 * engine goes inactive, the reset functions return it to its empty start.
 */
#include "PluginProcessor.h"

int computeMaxSpectralBin (double sampleRate) noexcept
{
    const auto fs = (float) sampleRate;
    const auto top = juce::jmin (20000.0f, (float) (sampleRate * 0.45));
    // At 48 kHz: min(20000, 21600) = 20000, 20000 / 48000 x 4096 ≈ 1706.7, so bin 1707; at 44.1
    // kHz the top is 19845, giving ceil(1843.2) = 1844.
    return juce::jlimit (1, spectralNumBins - 1, (int) std::ceil (top / fs * (float) spectralFftSize));
}

void OstravelleAudioProcessor::processSpectralEngine (juce::AudioBuffer<float>& buffer, bool active)
{
    const auto numSamples = buffer.getNumSamples();

    // The buffer is left unprocessed, and the engine clears once; the next active block restarts
    // from an empty ring.
    if (! active || buffer.getNumChannels() == 0 || numSamples == 0)
    {
        resetSpectralEngine();
        return;
    }

    // Marks the history as used so the next inactive block clears it.
    spectralCleared = false;

    const auto fs = sampleRate.load (std::memory_order_relaxed);
    // Seconds per hop, floored at 10 µs: 1024 / 48000 ≈ 21.3 ms gives attackCoef ≈ 0.014 and
    // releaseCoef ≈ 0.31.
    const auto hopTime = (float) juce::jmax (spectralHopSize / juce::jmax (fs, 1.0), 0.00001);

    SpectralBlockContext context;
    context.numChannels = juce::jmin (2, buffer.getNumChannels());
    context.maxBin = computeMaxSpectralBin (fs);
    context.attackCoef = std::exp (-hopTime / 0.005f);
    context.releaseCoef = std::exp (-hopTime / 0.018f);

    // A mono buffer gets no second pointer; its hop input is filled with zeros and the second ring
    // row is never written back.
    float* channels[2] = { buffer.getWritePointer (0), context.numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        stftHopInput[0][(size_t) stftHopFill] = channels[0][i];
        stftHopInput[1][(size_t) stftHopFill] = channels[1] != nullptr ? channels[1][i] : 0.0f;

        // The hop runs inside the sample loop, so the ring gains 1024 samples before this very
        // sample is read out.
        if (++stftHopFill == spectralHopSize)
            spectralHop (context);

        if (ringCount > 0)
        {
            // The weight grows by 1/32 per sample, so after 32 samples the output follows the ring
            // exactly.
            spectralFade = juce::jmin (spectralFade + 1.0f / 32.0f, 1.0f);

            for (int c = 0; c < context.numChannels; ++c)
            {
                auto& last = lastSpectralOut[(size_t) c];
                // last moves toward the ring sample by spectralFade of the gap; at full weight it
                // equals the ring sample.
                last += (outputRing[(size_t) c][(size_t) ringRead] - last) * spectralFade;
                channels[c][i] = last;
            }

            // Reads wrap at 8192 samples.
            ringRead = (ringRead + 1) % (int) outputRing[0].size();
            --ringCount;

            if (spectralFade >= 1.0f)
                spectralPrimed = true;
        }
        else
        {
            // Before the first hop the input passes through undelayed.
            spectralFade = 0.0f;
            for (int c = 0; c < context.numChannels; ++c)
                lastSpectralOut[(size_t) c] = channels[c][i];
        }
    }

    // A merged frame that arrived after this block's last hop still belongs to the output:
    // keep the newest one for the next hop.
    if (context.frameCursor < combinedFrameCount)
    {
        // Only the newest unused frame is kept; earlier ones from this block are dropped.
        carriedFrame = combinedFrames[(size_t) combinedFrameCount - 1];
        hasCarriedFrame = true;
    }
}

void OstravelleAudioProcessor::spectralHop (SpectralBlockContext& context)
{
    const SpectralFrame* frame = nullptr;

    if (context.frameCursor < combinedFrameCount)
    {
        // Merged frames are taken in order, one per hop; taking one discards any carried frame.
        frame = &combinedFrames[(size_t) context.frameCursor++];
        hasCarriedFrame = false;
    }
    else if (hasCarriedFrame)
    {
        frame = &carriedFrame;
        hasCarriedFrame = false;
    }

    const auto maxBin = (size_t) context.maxBin;

    // With no frame the smoothed gains stay as they were, so the last correction keeps applying.
    if (frame != nullptr)
    {
        for (size_t k = 0; k <= maxBin; ++k)
        {
            const auto target = (*frame)[k];
            const auto current = smoothedGainDb[k];
            // A deeper cut uses the faster attack coefficient, a rising gain the release: from 0
            // dB toward -6 dB with 0.014, one hop reaches about -5.9 dB.
            const auto coef = current > target ? context.attackCoef : context.releaseCoef;
            smoothedGainDb[k] = (1.0f - coef) * target + coef * current;
        }

        // Bins above maxBin are held at 0 dB in the smoothed state.
        std::fill (smoothedGainDb.begin() + (std::ptrdiff_t) maxBin + 1, smoothedGainDb.end(), 0.0f);
    }

    for (size_t k = 0; k <= maxBin; ++k)
        spectralGain[k] = smoothedGainDb[k] > -100.0f ? std::pow (10.0f, 0.05f * smoothedGainDb[k]) : 0.0f;
    // Bins above maxBin pass unchanged.
    std::fill (spectralGain.begin() + (std::ptrdiff_t) maxBin + 1, spectralGain.end(), 1.0f);

    for (size_t c = 0; c < 2; ++c)
    {
        auto& frameSamples = stftFrame[c];
        // Slide the analysis window by one hop: drop the oldest 1024 samples and append the new
        // hop, a 75% overlap between frames.
        std::copy (frameSamples.begin() + spectralHopSize, frameSamples.end(), frameSamples.begin());
        std::copy (stftHopInput[c].begin(), stftHopInput[c].end(), frameSamples.end() - spectralHopSize);

        for (size_t i = 0; i < (size_t) spectralFftSize; ++i)
            spectralWork[i] = frameSamples[i] * stftWindow[i];

        // With only non-negative frequencies requested, the result is 2049 interleaved
        // real/imaginary pairs, each pair scaled by one gain below.
        stftFft.performRealOnlyForwardTransform (spectralWork.data(), true);

        for (size_t k = 0; k < (size_t) spectralNumBins; ++k)
        {
            spectralWork[2 * k] *= spectralGain[k];
            spectralWork[2 * k + 1] *= spectralGain[k];
        }

        stftFft.performRealOnlyInverseTransform (spectralWork.data());

        for (size_t i = 0; i < (size_t) spectralFftSize; ++i)
        {
            // Windowed again on synthesis, with the squared window summed alongside, so dividing
            // by that sum later undoes both windows where frames overlap.
            olaBuffer[c][i] += spectralWork[i] * stftWindow[i];
            olaWindowSum[c][i] += stftWindowSquared[i];
        }
    }

    const auto ringSize = (int) outputRing[0].size();

    for (size_t i = 0; i < (size_t) spectralHopSize; ++i)
    {
        // A full ring drops its oldest unread sample to make room.
        if (ringCount == ringSize)
        {
            ringRead = (ringRead + 1) % ringSize;
            --ringCount;
        }

        for (size_t c = 0; c < 2; ++c)
        {
            // The normalised overlap-add sample; a sum at or below 1e-6 or an unused channel
            // yields 0.
            const auto y = (int) c < context.numChannels && olaWindowSum[c][i] > 0.000001f ? olaBuffer[c][i] / olaWindowSum[c][i] : 0.0f;
            outputRing[c][(size_t) ringWrite] = y;
        }

        ringWrite = (ringWrite + 1) % ringSize;
        ++ringCount;
    }

    // The first hop of each accumulator is now in the ring; shift the rest forward and zero the
    // freed tail for the next frame.
    for (auto* rows : { &olaBuffer, &olaWindowSum })
        for (auto& row : *rows)
        {
            std::copy (row.begin() + spectralHopSize, row.end(), row.begin());
            std::fill (row.end() - spectralHopSize, row.end(), 0.0f);
        }

    stftHopFill = 0;
}

void OstravelleAudioProcessor::clearSpectralHistory()
{
    // Resets every history buffer and index; combinedFrames keep their contents, only their count
    // returns to 0.
    smoothedGainDb.fill (0.0f);
    lastSpectralOut.fill (0.0f);

    for (auto* rows : { &stftFrame, &olaBuffer, &olaWindowSum })
        for (auto& row : *rows)
            row.fill (0.0f);
    for (auto& row : stftHopInput)
        row.fill (0.0f);
    for (auto& row : outputRing)
        row.fill (0.0f);

    combinedFrameCount = 0;
    stftHopFill = 0;
    ringRead = 0;
    ringWrite = 0;
    ringCount = 0;
    hasCarriedFrame = false;
}

void OstravelleAudioProcessor::resetSpectralEngine()
{
    // Nothing has run since the last clear, so there is nothing to zero.
    if (spectralCleared)
        return;

    clearSpectralHistory();
    // Unlike clearSpectralHistory alone, the merged frames are zeroed too.
    for (auto& frame : combinedFrames)
        frame.fill (0.0f);

    spectralFade = 0.0f;
    spectralPrimed = false;
    spectralCleared = true;
}
