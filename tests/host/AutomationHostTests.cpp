// Host automation at its worst: every parameter jumps to a random value every 32 samples.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;

    struct AutomationCase
    {
        const char* name;
        double sampleRate;
        int mainChannels, sidechainChannels;
    };

    void PrintTo (const AutomationCase& c, std::ostream* os) { *os << c.name; }

    class RandomAutomation : public HostedPluginTest,
                             public ::testing::WithParamInterface<AutomationCase>
    {
    };

    // Random parameters can add about +65 dB: band gain +18, make-up +5.5, gain change up to +24
    // and master trim +18, and the equal-power crossfade into the spectral path adds up to +3 dB
    // for the coherent direct signal. A main input peaking between -72 and -48 dBFS keeps the
    // worst case below +24 dBFS while band detectors still cross the thresholds (down to -60 dB),
    // and inverse keys act on it below them. The sidechain is heard while bands listen to it:
    // six listened bands add +15.6 dB, and a key filter whose cut-offs jump keeps its old state
    // with the new coefficients, which lifts a key by up to +44 dB for one jump from the top of
    // the low-pass range to 20 Hz, and by more when jumps follow each other every 32 samples. The
    // sidechain therefore peaks in the same range as the main input, where keyed detectors still
    // cross the lowest thresholds.
    float levelDb (int sample, double sampleRate, float lowDb, float highDb, double periodSeconds)
    {
        const auto phase = juce::MathConstants<double>::twoPi * sample / (periodSeconds * sampleRate);
        return lowDb + (highDb - lowDb) * 0.5f * (1.0f + (float) std::sin (phase));
    }
}

TEST_P (RandomAutomation, KeepsEveryOutputSampleFiniteWithin24DbfsAndNormal)
{
    constexpr int blockLength = 32;
    constexpr int numBlocks = 2000;
    const auto& c = GetParam();

    ASSERT_TRUE (setLayout (*plugin, c.mainChannels, c.sidechainChannels));
    plugin->prepareToPlay (c.sampleRate, 512);

    const auto parameters = ownParameters (*plugin);
    ASSERT_EQ (parameters.size(), 151u);

    juce::Random random (31);
    auto block = makeHostBuffer (*plugin, blockLength);
    ASSERT_EQ (block.getNumChannels(), c.mainChannels + c.sidechainChannels);

    SampleScan worst;
    juce::MidiBuffer midi;

    for (int n = 0; n < numBlocks; ++n)
    {
        for (auto* parameter : parameters)
            parameter->setValue (random.nextFloat());

        for (int i = 0; i < blockLength; ++i)
        {
            const auto sample = n * blockLength + i;
            const auto mainPeak = juce::Decibels::decibelsToGain (levelDb (sample, c.sampleRate, -72.0f, -48.0f, 0.4));
            const auto sidechainPeak = juce::Decibels::decibelsToGain (levelDb (sample, c.sampleRate, -72.0f, -48.0f, 0.15));

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.setSample (ch, i, (ch < c.mainChannels ? mainPeak : sidechainPeak) * (2.0f * random.nextFloat() - 1.0f));
        }

        plugin->processBlock (block, midi);

        const auto scan = scanSamples (block, c.mainChannels);
        worst.allFinite = worst.allFinite && scan.allFinite;
        worst.anyDenormal = worst.anyDenormal || scan.anyDenormal;
        worst.peak = juce::jmax (worst.peak, scan.peak);
    }

    EXPECT_TRUE (worst.allFinite);
    EXPECT_FALSE (worst.anyDenormal);
    EXPECT_LE (juce::Decibels::gainToDecibels (worst.peak), 24.0f);
    EXPECT_GT (worst.peak, 0.0f);
}

// Each rate runs once with each main width, and each sidechain width twice.
INSTANTIATE_TEST_SUITE_P (HostedAutomation, RandomAutomation,
                          ::testing::Values (AutomationCase { "Stereo44k1SidechainOff", 44100.0, 2, 0 },
                                             AutomationCase { "Mono44k1SidechainStereo", 44100.0, 1, 2 },
                                             AutomationCase { "Stereo48kSidechainMono", 48000.0, 2, 1 },
                                             AutomationCase { "Mono48kSidechainOff", 48000.0, 1, 0 },
                                             AutomationCase { "Stereo96kSidechainStereo", 96000.0, 2, 2 },
                                             AutomationCase { "Mono96kSidechainMono", 96000.0, 1, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });
