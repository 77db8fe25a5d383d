// One instance through what hosts do between runs: preparing again at another rate and block
// size, releasing (twice), and changing the bus layout between preparations. After each step
// the host must see the right latency and the plug-in must process correctly.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;

    enum class LayoutChange
    {
        none,
        set,               // setBusesLayout with the step's main and sidechain widths
        disableSidechain,  // the host switches the sidechain bus off
        enableSidechain    // and on again, with the width it had last
    };

    struct Step
    {
        const char* name;
        int releases;
        LayoutChange change;
        int mainChannels, sidechainChannels;
        double sampleRate;
        int blockSize, latency;
    };

    const Step steps[] {
        { "FirstPreparation", 0, LayoutChange::set, 2, 0, 44100.0, 512, 4316 },
        { "AgainWithoutReleaseAtAnotherRateAndBlockSize", 0, LayoutChange::none, 2, 0, 96000.0, 1024, 4575 },
        { "AfterReleasingTwice", 2, LayoutChange::none, 2, 0, 48000.0, 256, 4335 },
        { "MonoMainWithStereoSidechain", 1, LayoutChange::set, 1, 2, 44100.0, 512, 4316 },
        { "MonoMainWithMonoSidechain", 1, LayoutChange::set, 1, 1, 96000.0, 64, 4575 },
        { "SidechainBusDisabled", 1, LayoutChange::disableSidechain, 1, 0, 48000.0, 2048, 4335 },
        { "StereoMainAgain", 1, LayoutChange::set, 2, 0, 44100.0, 333, 4316 },
        { "SidechainBusEnabledAgain", 1, LayoutChange::enableSidechain, 2, 1, 48000.0, 512, 4335 },
        { "StereoMainWithStereoSidechain", 1, LayoutChange::set, 2, 2, 96000.0, 4096, 4575 },
    };

    class HostedLifecycle : public HostedPluginTest
    {
    protected:
        void applyLayoutChange (const Step& step)
        {
            auto* sidechain = plugin->getBus (true, 1);

            switch (step.change)
            {
                case LayoutChange::none:             break;
                case LayoutChange::set:              ASSERT_TRUE (setLayout (*plugin, step.mainChannels, step.sidechainChannels)); break;
                case LayoutChange::disableSidechain: ASSERT_TRUE (sidechain->enable (false)); break;
                case LayoutChange::enableSidechain:  ASSERT_TRUE (sidechain->enable (true)); break;
            }

            ASSERT_EQ (plugin->getMainBusNumInputChannels(), step.mainChannels);
            ASSERT_EQ (plugin->getChannelCountOfBus (true, 1), step.sidechainChannels);
        }

        // Quiet impulses with a silent sidechain pass untouched: nothing comes out before the
        // latency, the response starts on that sample, and the crossover sum keeps its energy.
        void expectImpulsesAtTheLatency (const Step& step)
        {
            constexpr float height = 0.01f;
            const auto numSamples = step.latency + 8192;
            auto audio = makeHostBuffer (*plugin, numSamples);

            for (int c = 0; c < step.mainChannels; ++c)
                audio.setSample (c, 0, c == 0 ? height : -0.5f * height);

            processInBlocks (*plugin, audio, { step.blockSize });
            ASSERT_TRUE (scanSamples (audio, step.mainChannels).allFinite);

            for (int c = 0; c < step.mainChannels; ++c)
            {
                SCOPED_TRACE ("channel " + std::to_string (c));
                const auto scale = (c == 0 ? 1.0f : 0.5f) * height;
                const auto* samples = audio.getReadPointer (c);
                const auto peakIndex = (int) (std::max_element (samples, samples + numSamples,
                                                                [] (float a, float b) { return std::abs (a) < std::abs (b); })
                                              - samples);
                double energy = 0.0;
                for (int i = 0; i < numSamples; ++i)
                    energy += (double) samples[i] * samples[i];

                EXPECT_LT (audio.getMagnitude (c, 0, step.latency), 1.0e-7f);
                EXPECT_GT (std::abs (samples[step.latency]), 0.01f * scale);
                EXPECT_GE (peakIndex, step.latency);
                EXPECT_LE (peakIndex, step.latency + 4);
                EXPECT_NEAR (energy / ((double) scale * scale), 1.0, 0.02);
            }
        }

        // Every band is keyed by the sidechain: loud sidechain noise presses quiet main noise down.
        void expectTheSidechainToPressTheMainDown (const Step& step)
        {
            const auto numSamples = step.latency + 8192;
            auto audio = makeHostBuffer (*plugin, numSamples);
            juce::Random random (3);

            for (int c = 0; c < audio.getNumChannels(); ++c)
                for (int i = 0; i < numSamples; ++i)
                    audio.setSample (c, i, (c < step.mainChannels ? 0.02f : 0.9f) * (2.0f * random.nextFloat() - 1.0f));

            juce::AudioBuffer<float> input;
            input.makeCopyOf (audio);
            processInBlocks (*plugin, audio, { step.blockSize });

            for (int c = 0; c < step.mainChannels; ++c)
            {
                const auto before = input.getRMSLevel (c, 0, numSamples - step.latency);
                const auto after = audio.getRMSLevel (c, step.latency, numSamples - step.latency);
                EXPECT_LT (juce::Decibels::gainToDecibels (after / before), -3.0f) << "channel " << c;
            }
        }
    };
}

TEST_F (HostedLifecycle, EveryStepReportsTheLatencyOfItsRateAndProcessesCorrectly)
{
    for (int band = 1; band <= 6; ++band)
        setParameterText (parameter ("band" + juce::String (band) + "_source"), "Ext");

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        for (int i = 0; i < step.releases; ++i)
            plugin->releaseResources();

        if (step.releases > 0)
        {
            // JUCE's host does not pass blocks to a released plug-in; asking it must do no harm.
            auto ignored = makeHostBuffer (*plugin, 256);
            juce::MidiBuffer midi;
            plugin->processBlock (ignored, midi);
        }

        applyLayoutChange (step);
        if (HasFatalFailure())
            return;

        EXPECT_EQ (prepareAndWaitForLatency (step.sampleRate, step.blockSize, step.latency), step.latency);

        expectImpulsesAtTheLatency (step);
        if (step.sidechainChannels > 0)
            expectTheSidechainToPressTheMainDown (step);
    }
}
