// What a host learns when it scans the bundle, and the bus layouts it negotiates with the
// plug-in's VST3 component.
#include "HostedPlugin.h"

#include <cmath>

namespace
{
    using namespace hosting;
    using juce::AudioChannelSet;

    // Channel sets a test case can name; toChannelSet turns each into the JUCE set a host would
    // request.
    enum class Set
    {
        off,
        mono,
        stereo,
        lcr,
        quad
    };

    // The switch covers every enumerator, so the empty set after it is reached only for a value
    // outside them.
    AudioChannelSet toChannelSet (Set set)
    {
        switch (set)
        {
            case Set::off:    return AudioChannelSet::disabled();
            case Set::mono:   return AudioChannelSet::mono();
            case Set::stereo: return AudioChannelSet::stereo();
            case Set::lcr:    return AudioChannelSet::createLCR();
            case Set::quad:   return AudioChannelSet::quadraphonic();
        }

        return {};
    }

    // One negotiation: the requested main input, output and sidechain sets, and whether the
    // plug-in is expected to accept them.
    struct LayoutCase
    {
        const char* name;
        Set input, output, sidechain;
        bool accepted;
    };

    void PrintTo (const LayoutCase& layout, std::ostream* os) { *os << layout.name; }

    // Buses are added in the plug-in's own order, main input at index 0 and sidechain at index 1,
    // so an off sidechain is sent as a disabled bus rather than left out.
    juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& layout)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (toChannelSet (layout.input));
        buses.inputBuses.add (toChannelSet (layout.sidechain));
        buses.outputBuses.add (toChannelSet (layout.output));
        return buses;
    }

    class LayoutTest : public HostedPluginTest,
                       public ::testing::WithParamInterface<LayoutCase>
    {
    };

    using HostedBuses = HostedPluginTest;
}

// The defaults a host sees before negotiating: the sidechain starts disabled yet remembers stereo
// as its last enabled layout, so enabling it without a layout gives two channels.
TEST_F (HostedBuses, DeclaresMainBusesAnInactiveStereoSidechainAndNoMidiOrTail)
{
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    const auto* input = plugin->getBus (true, 0);
    const auto* sidechain = plugin->getBus (true, 1);
    const auto* output = plugin->getBus (false, 0);

    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (sidechain->getName(), "Sidechain");
    EXPECT_EQ (output->getName(), "Output");

    EXPECT_EQ (input->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), AudioChannelSet::stereo());
    EXPECT_FALSE (sidechain->isEnabled());
    EXPECT_EQ (sidechain->getLastEnabledLayout(), AudioChannelSet::stereo());

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_P (LayoutTest, HostNegotiatesTheLayout)
{
    const auto& layout = GetParam();
    const auto requested = makeLayout (layout);
    const auto before = plugin->getBusesLayout();

    // The check and the set must give the same answer; a refused set must also leave the earlier
    // layout in place.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (requested), layout.accepted);
    ASSERT_EQ (plugin->setBusesLayout (requested), layout.accepted);

    if (! layout.accepted)
    {
        EXPECT_TRUE (plugin->getBusesLayout() == before);
        return;
    }

    // An accepted layout reads back exactly as requested.
    EXPECT_TRUE (plugin->getBusesLayout() == requested);

    // The accepted layout also runs. Every band is keyed by the sidechain: quiet main noise
    // comes out after the latency, at its own level when the sidechain is off, and pressed
    // down when loud noise arrives on a sidechain of either width.
    for (int band = 1; band <= 6; ++band)
        setParameterText (parameter ("band" + juce::String (band) + "_source"), "Ext");

    // The latency must not depend on the negotiated layout.
    const auto latency = prepareAndWaitForLatency (48000.0, 512);
    ASSERT_EQ (latency, 4335);

    const auto mainChannels = toChannelSet (layout.input).size();
    // Leaves 4096 samples after the latency: for example, input samples 0 to 4095 are compared
    // with output samples 4335 to 8430, the same stretch delayed.
    const auto numSamples = latency + 4096;
    auto audio = makeHostBuffer (*plugin, numSamples);
    // The host buffer holds the main channels first, then the sidechain's; MonoSidechainStereo
    // gives 1 + 2 = 3 channels.
    ASSERT_EQ (audio.getNumChannels(), mainChannels + toChannelSet (layout.sidechain).size());

    juce::Random random (3);
    // Main noise peaks at 0.02 and sidechain noise at 0.9, so a present key is far louder than the
    // signal it presses.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, (c < mainChannels ? 0.02f : 0.9f) * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> input;
    // processBlock works in place, so the input is copied first to compare levels afterwards.
    input.makeCopyOf (audio);
    processInBlocks (*plugin, audio, { 512 });

    for (int c = 0; c < mainChannels; ++c)
    {
        SCOPED_TRACE (c);
        // Nothing may come out before the latency has passed.
        EXPECT_LT (audio.getMagnitude (c, 0, latency), 1.0e-6f);

        const auto inputLevel = input.getRMSLevel (c, 0, numSamples - latency);
        const auto outputLevel = audio.getRMSLevel (c, latency, numSamples - latency);
        const auto change = juce::Decibels::gainToDecibels (outputLevel / inputLevel);

        // With the sidechain off, every Ext-keyed band hears silence and leaves the main level
        // within 0.1 dB; with any sidechain, the output must be at least 3 dB down.
        if (layout.sidechain == Set::off)
            EXPECT_NEAR (change, 0.0f, 0.1f);
        else
            EXPECT_LT (change, -3.0f);
    }
}

// Accepted cases pair equal mono or stereo main input and output with each sidechain width;
// refused ones mix main widths, use three or four main channels, or give the sidechain three.
INSTANTIATE_TEST_SUITE_P (HostedBuses, LayoutTest,
                          ::testing::Values (LayoutCase { "StereoSidechainOff", Set::stereo, Set::stereo, Set::off, true },
                                             LayoutCase { "StereoSidechainMono", Set::stereo, Set::stereo, Set::mono, true },
                                             LayoutCase { "StereoSidechainStereo", Set::stereo, Set::stereo, Set::stereo, true },
                                             LayoutCase { "MonoSidechainOff", Set::mono, Set::mono, Set::off, true },
                                             LayoutCase { "MonoSidechainMono", Set::mono, Set::mono, Set::mono, true },
                                             LayoutCase { "MonoSidechainStereo", Set::mono, Set::mono, Set::stereo, true },
                                             LayoutCase { "MonoInStereoOut", Set::mono, Set::stereo, Set::off, false },
                                             LayoutCase { "StereoInMonoOut", Set::stereo, Set::mono, Set::off, false },
                                             LayoutCase { "ThreeChannelMain", Set::lcr, Set::lcr, Set::off, false },
                                             LayoutCase { "FourChannelMain", Set::quad, Set::quad, Set::off, false },
                                             LayoutCase { "ThreeChannelSidechain", Set::stereo, Set::stereo, Set::lcr, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Reads what a host's scan reports for the bundle: exactly one non-instrument VST3 effect with two
// inputs and two outputs, and the names, version and category it declares.
TEST (HostScan, FindsOneStereoEffectByTamselSound)
{
    const auto& types = scanBundle();
    ASSERT_EQ (types.size(), 1u);
    const auto& found = types.front();

    EXPECT_EQ (found.name, "Ostravelle");
    EXPECT_EQ (found.pluginFormatName, "VST3");
    EXPECT_EQ (found.manufacturerName, "Tamsel Sound");
    EXPECT_EQ (found.version, "2.4.0");
    EXPECT_EQ (found.category, "Fx|Fx|Dynamics");
    EXPECT_FALSE (found.isInstrument);
    EXPECT_EQ (found.numInputChannels, 2);
    EXPECT_EQ (found.numOutputChannels, 2);
    EXPECT_EQ (juce::File (found.fileOrIdentifier).getFileName(), "Ostravelle.vst3");
}
