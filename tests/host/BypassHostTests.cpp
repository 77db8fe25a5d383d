// The host's bypass, switched through the "Bypass" parameter that JUCE's VST3 client adds while
// audio runs: an impulse leaves at the reported latency, bypassed or not.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;

    class HostedBypass : public HostedPluginTest,
                       public ::testing::WithParamInterface<double> {};
}

TEST_P (HostedBypass, ImpulsesLeaveAtTheReportedLatencyWhileTheBypassSwitches)
{
    const auto sampleRate = GetParam();

    // Every band at ratio 1: processed, the plug-in is then its crossover's all-pass sum,
    // delayed by the latency.
    for (int band = 1; band <= 6; ++band)
        setParameterText (parameter ("band" + juce::String (band) + "_ratio"), "1");

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, plugin->getParameters().getLast());
    EXPECT_EQ (bypass->getName (32), "Bypass");

    const auto expectedLatency = (int) std::ceil (0.005 * sampleRate) + 1 + 4094;
    const auto latency = prepareAndWaitForLatency (sampleRate, 1024, expectedLatency);
    ASSERT_EQ (latency, expectedLatency);

    // One impulse per period. The host switches the bypass 2048 samples before the impulse's
    // response is due, so that the response falls wholly within one state.
    const bool bypassedFor[] { false, true, false, true, true, false };
    const auto numImpulses = (int) std::size (bypassedFor);
    const auto period = latency + 8192;
    const auto impulseAt = [period] (int k) { return 1000 + k * period; };
    const auto switchAt = [&] (int k) { return impulseAt (k) + latency - 2048; };
    const float amplitude[] { 1.0f, -0.5f };

    auto audio = makeHostBuffer (*plugin, numImpulses * period);
    for (int k = 0; k < numImpulses; ++k)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, impulseAt (k), amplitude[c]);

    const std::vector<int> blockLengths { 512, 1, 1024, 77, 300 };
    juce::MidiBuffer midi;
    bool bypassed = false;

    for (int start = 0, next = 0; start < audio.getNumSamples(); ++next)
    {
        auto wanted = bypassed;
        for (int k = 0; k < numImpulses; ++k)
            if (switchAt (k) <= start)
                wanted = bypassedFor[k];

        if (wanted != bypassed)
        {
            bypass->setValueNotifyingHost (wanted ? 1.0f : 0.0f);
            bypassed = wanted;
        }

        const auto length = juce::jmin (blockLengths[(size_t) next % blockLengths.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin->processBlock (block, midi);
        start += length;
    }

    ASSERT_TRUE (scanSamples (audio, 2).allFinite);

    for (int k = 0; k < numImpulses; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE ("impulse " + std::to_string (k) + (bypassedFor[k] ? ", bypassed" : ", processed")
                          + ", channel " + std::to_string (c));
            const auto due = impulseAt (k) + latency;
            const auto* samples = audio.getReadPointer (c);

            if (bypassedFor[k])
            {
                // The very impulse on the very sample, and nothing around it.
                EXPECT_EQ (samples[due], amplitude[c]);
                int strays = 0;
                for (int i = due - 1024; i < due + 4096; ++i)
                    strays += i != due && samples[i] != 0.0f ? 1 : 0;
                EXPECT_EQ (strays, 0);
                continue;
            }

            float largestBefore = 0.0f, peak = 0.0f;
            int peakIndex = -1;
            double energy = 0.0;

            for (int i = due - 1024; i < due + 4096; ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                if (i < due)
                    largestBefore = juce::jmax (largestBefore, magnitude);
                if (magnitude > peak)
                {
                    peak = magnitude;
                    peakIndex = i - due;
                }
                energy += (double) magnitude * magnitude;
            }

            // The response starts on the latency's sample and keeps the impulse's energy.
            const auto scale = std::abs (amplitude[c]);
            EXPECT_LT (largestBefore, 1.0e-5f);
            EXPECT_GT (std::abs (samples[due]), 0.01f * scale);
            EXPECT_GE (peakIndex, 0);
            EXPECT_LE (peakIndex, 4);
            EXPECT_NEAR (energy / (scale * scale), 1.0, 0.01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, HostedBypass, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });
