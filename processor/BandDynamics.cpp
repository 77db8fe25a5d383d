/*
 * Runs one band's dynamics for a block. The split band is copied into the band's output and
 * delayed through its lookahead line. Then either the bypass path passes it on unchanged, or a
 * detector on the key drives a per-channel gain that is applied to the delayed audio. The detector
 * envelopes, the smoothed gains and the lookahead position live in the band's BandProcessor and
 * carry over from one block to the next. In mid/side mode the audio and the key are encoded first
 * and decoded afterwards. A wet/dry mix against the delayed copy, the output gain and, while the
 * editor is open, the meter values follow.
 */
#include "PluginProcessor.h"

#include "MidSide.h"
#include "RingDelay.h"

namespace
{
    constexpr float dbToLogGain = 0.11512925f;   // ln(10) / 20
    constexpr float logToDb = 8.6858896f;        // 20 / ln(10)
    // Keeps the log finite: 1e-6 is -120 dB, which the -96 dB clamp further down then lifts.
    constexpr float detectorFloor = 1.0e-6f;

    // Time constants of the band: detector follows the key, the gain change follows the
    // computed curve with a fast attack and a release that slows as the gain change deepens.
    struct DynamicsCoefficients
    {
        // One-pole smoothing factors; a value nearer 1 follows its target more slowly.
        float detectorAttack, detectorRelease, gainAttack, gainReleaseFast, gainReleaseSlow;

        DynamicsCoefficients (float attackMs, float releaseMs, float sampleRate) noexcept
        {
            // exp(-1 / samples in tau); for example, 10 ms at 48 kHz is 480 samples, which gives
            // about 0.99792.
            const auto coef = [sampleRate] (float tauMs) { return std::exp (-1.0f / (tauMs * 0.001f * sampleRate)); };
            // For a release of 100 ms, the fast release is 12 ms and the slow one is max(12,
            // min(120, 35)) = 35 ms.
            const auto fastRelease = juce::jlimit (3.0f, 45.0f, 0.12f * releaseMs);

            detectorAttack = coef (attackMs);
            detectorRelease = coef (releaseMs);
            // The gain attack is 12 % of the detector attack, clamped to 0.05..2.5 ms; an attack
            // of 10 ms gives 1.2 ms.
            gainAttack = coef (juce::jlimit (0.05f, 2.5f, 0.12f * attackMs));
            gainReleaseFast = coef (fastRelease);
            gainReleaseSlow = coef (juce::jmax (fastRelease, juce::jmin (120.0f, 0.35f * releaseMs)));
        }
    };

    // Delays every channel of audio through the band's lookahead line into delayed; an
    // unprepared (empty) line passes the audio through undelayed.
    void runLookahead (BandProcessor& state, const juce::AudioBuffer<float>& audio, juce::AudioBuffer<float>& delayed,
                       int delaySamples, int maxLookaheadSamples)
    {
        const auto numSamples = audio.getNumSamples();

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            auto& line = state.lookaheadLine[(size_t) juce::jmin (c, 1)];
            const auto size = (int) line.size();

            // An empty line means the band has no lookahead buffer yet.
            if (size == 0)
            {
                // The bypass path delays in place, where there is nothing to copy.
                if (&delayed != &audio)
                    delayed.copyFrom (c, 0, audio, c, 0, numSamples);
            }
            else
                delayThroughRing (audio.getReadPointer (c), delayed.getWritePointer (c), numSamples,
                                  line.data(), size, state.lookaheadIndex, juce::jlimit (0, size - 1, delaySamples));
        }

        // The index moves once per block, after all channels, so every channel reads and writes
        // from the same ring position.
        state.lookaheadIndex = advanceRingIndex (state.lookaheadIndex, numSamples, juce::jmax (1, maxLookaheadSamples));
    }
}

void OstravelleAudioProcessor::processBand (int band, bool needKey, bool editorOpen)
{
    const auto b = (size_t) band;
    auto& out = bandOut[b];

    out.makeCopyOf (bandSplit[b], true);
    // Both paths below write every sample of the delayed copy.
    bandDelayed[b].setSize (out.getNumChannels(), out.getNumSamples(), false, false, true);

    const auto source = getEffectiveSource (band);
    const auto& key = selectKey (band, source, needKey);

    if (bandParams[b].isOn (BandParam::bypass))
        runBandBypass (band, key, editorOpen);
    else
        runBandDynamics (band, source, key, editorOpen);
}

void OstravelleAudioProcessor::runBandDynamics (int band, int source, const juce::AudioBuffer<float>& key, bool editorOpen)
{
    const auto b = (size_t) band;
    const auto& params = bandParams[b];
    auto& state = bands[b];
    auto& out = bandOut[b];
    auto& delayedOut = bandDelayed[b];

    const bool peakDetector = params.choice (BandParam::detector) == 0;
    // Tone mode applies only to sources before the first band; it forces a ratio of 1 and turns
    // off inverse keying.
    const bool toneOn = params.isOn (BandParam::toneMode) && source < BandSource::firstBand;
    const auto threshold = params.get (BandParam::threshold);
    const auto ratio = toneOn ? 1.0f : params.get (BandParam::ratio);
    const bool inverse = ! toneOn && source != BandSource::internal && params.isOn (BandParam::inverseSc);
    const auto knee = params.get (BandParam::knee);
    // Ratios below -1 mean upward gain.
    const bool upward = ratio < -1.0f;
    const auto wet = juce::jlimit (0.0f, 1.0f, params.get (BandParam::wet));
    const auto stereoLink = params.get (BandParam::stereoLink);
    const auto msBias = params.get (BandParam::msBias);

    // Auto makeup scales with wet; 6 dB of makeup at a wet of 0.5 adds 3 dB.
    const auto makeup = readSwitch (autoMakeupParam->load (std::memory_order_relaxed)) && ! toneOn
                          ? computeAutoMakeupDb (threshold, ratio) * wet
                          : 0.0f;
    // dB to linear: 6 dB gives about 1.995.
    const auto outGain = std::exp ((params.get (BandParam::gain) + makeup) * dbToLogGain);

    // Attack is floored at 0.1 ms and release at 5 ms, which keeps the coefficients away from zero
    // time constants.
    const DynamicsCoefficients coefficients (juce::jmax (params.get (BandParam::attack), 0.1f),
                                             juce::jmax (params.get (BandParam::release), 5.0f),
                                             (float) sampleRate.load (std::memory_order_relaxed));

    // Mid/side needs a stereo output and a key of at least two channels; otherwise the band works
    // per channel.
    const bool midSide = params.choice (BandParam::image) == 1 && out.getNumChannels() == 2 && key.getNumChannels() >= 2;
    auto& audio = midSide ? msAudio : out;
    auto& delayed = midSide ? msDelayed : delayedOut;
    const auto& detectorKey = midSide ? msKey : key;

    if (midSide)
    {
        encodeMidSide (out, msAudio);
        encodeMidSide (key, msKey);
        msDelayed.setSize (2, out.getNumSamples(), false, false, true);
    }

    // The gain is computed from the undelayed key and applied to the delayed audio, so it acts
    // before the sound that caused it.
    runLookahead (state, audio, delayed, lookaheadSamples, maxLookaheadSamples);

    const auto numChannels = juce::jmin (2, audio.getNumChannels(), detectorKey.getNumChannels());
    const auto numSamples = audio.getNumSamples();
    const float* keyChannels[2] {};
    const float* delayedChannels[2] {};
    float* audioChannels[2] {};

    for (int c = 0; c < numChannels; ++c)
    {
        keyChannels[c] = detectorKey.getReadPointer (c);
        delayedChannels[c] = delayed.getReadPointer (c);
        audioChannels[c] = audio.getWritePointer (c);
    }

    // The gain computer gives 0 throughout its dead zone, and below the threshold (knee included)
    // when not inverse. The detector cannot rise above the larger of its state and the key's peak
    // in this block, so a block whose key stays under the threshold needs no level at all. The 1 %
    // margin covers the rounding of the detector over any block.
    bool computerIdle = ! upward && ratio <= 1.0f;
    // A threshold at or below -96 dB would be reached by the detector's clamped level, so those
    // blocks skip the check.
    if (! computerIdle && ! inverse && threshold > -96.0f)
    {
        auto highestLevel = detectorFloor;
        for (int c = 0; c < numChannels; ++c)
        {
            const auto envelope = state.detectorState[(size_t) c];
            highestLevel = juce::jmax (highestLevel, peakDetector ? envelope : std::sqrt (juce::jmax (0.0f, envelope)),
                                       detectorKey.getMagnitude (c, 0, numSamples));
        }

        // At a threshold of -20 dB (linear 0.1), the block is idle when its highest level stays
        // below 0.099.
        computerIdle = highestLevel < 0.99f * std::exp (threshold * dbToLogGain);
    }

    float meter = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float detected[2] {};

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = keyChannels[c][i];
            // A peak detector follows |x|; the other detector follows x² and takes its square
            // root, which gives an RMS-like level.
            const auto p = peakDetector ? std::abs (x) : x * x;
            auto& envelope = state.detectorState[(size_t) c];
            // The attack is used while the input rises above the envelope, the release otherwise.
            const auto k = p > envelope ? coefficients.detectorAttack : coefficients.detectorRelease;
            envelope = k * envelope + (1.0f - k) * p;
            detected[c] = peakDetector ? envelope : std::sqrt (juce::jmax (0.0f, envelope));
        }

        float linked = detected[0];
        if (numChannels >= 2)
        {
            if (midSide)
            {
                const auto mid = juce::jmax (detectorFloor, detected[0]);
                const auto side = juce::jmax (detectorFloor, detected[1]);
                // msBias blends the mid level toward the side level: 0 uses mid only, 1 uses side
                // only.
                linked = mid + (side - mid) * msBias;
            }
            else
            {
                // A stereo key is linked on its louder channel.
                linked = juce::jmax (detected[0], detected[1]);
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            const auto own = juce::jmax (detectorFloor, detected[c]);
            // stereoLink blends each channel's own level toward the linked one; own 0.1, linked
            // 0.5 and link 0.5 give 0.3.
            const auto v = numChannels >= 2 ? own + (juce::jmax (detectorFloor, linked) - own) * stereoLink : own;
            const auto target = computerIdle ? 0.0f
                                             : computeGainChangeDb (juce::jmax (-96.0f, logToDb * std::log (v)),
                                                                    threshold, ratio, knee, inverse);

            auto& g = state.gainDb[(size_t) c];
            float k;
            // Attack applies while the target asks for more gain change than the current gain
            // holds.
            if (std::abs (target) > std::abs (g) + 0.0001f)
            {
                k = coefficients.gainAttack;
            }
            else
            {
                const auto depth = juce::jlimit (0.0f, 1.0f, std::abs (g) / 18.0f);
                // Release slows as the gain change deepens; at -4.5 dB, depth is 0.25 and its root
                // is 0.5, so k lies halfway between fast and slow.
                k = coefficients.gainReleaseFast + std::sqrt (depth) * (coefficients.gainReleaseSlow - coefficients.gainReleaseFast);
            }

            g = juce::jlimit (-60.0f, 24.0f, k * g + (1.0f - k) * target);
            // The meter reports the largest boost in upward mode, else the deepest cut, across
            // channels and samples.
            meter = upward ? juce::jmax (meter, g) : juce::jmin (meter, g);
            audioChannels[c][i] = delayedChannels[c][i] * std::exp (g * dbToLogGain);
        }
    }

    if (midSide)
    {
        decodeMidSide (msAudio, out);
        // The delayed copy is decoded as well, since the wet mix below uses it as the dry signal.
        decodeMidSide (msDelayed, delayedOut);
    }

    if (editorOpen)
        bandGainChangeDb.store (b, meter);

    analyseBandTone (band, out, key, editorOpen);

    // Wet at or near 1 skips the mix entirely.
    if (wet < 0.9999f)
        for (int c = 0; c < out.getNumChannels(); ++c)
        {
            auto* samples = out.getWritePointer (c);
            const auto* dry = delayedOut.getReadPointer (c);

            for (int i = 0; i < out.getNumSamples(); ++i)
                samples[i] = (1.0f - wet) * dry[i] + wet * samples[i];
        }

    // The output gain, makeup included, applies to the mixed wet and dry signal alike.
    out.applyGain (outGain);

    if (editorOpen)
    {
        bandOutputLevelDb.store (b, computeLevelDb (out));
        bandKeyLevelDb.store (b, computeLevelDb (bandKey[b]));
    }
}

void OstravelleAudioProcessor::runBandBypass (int band, const juce::AudioBuffer<float>& key, bool editorOpen)
{
    const auto b = (size_t) band;
    auto& out = bandOut[b];

    // Bypass still runs the lookahead, in place, so the band's delay matches the processing path.
    runLookahead (bands[b], out, out, lookaheadSamples, maxLookaheadSamples);
    // The delayed copy equals the output, so later dry mixing sees the same audio.
    bandDelayed[b].makeCopyOf (out, true);

    if (editorOpen)
        bandGainChangeDb.store (b, 0.0f);

    analyseBandTone (band, out, key, editorOpen);

    if (editorOpen)
    {
        bandOutputLevelDb.store (b, computeLevelDb (out));
        bandKeyLevelDb.store (b, computeLevelDb (bandKey[b]));
    }
}
