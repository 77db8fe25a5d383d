/*
 * Helpers that load the built VST3 bundle through JUCE's own host classes and drive the instance
 * as a host would. The bundle path comes from a text file beside the test executable. scanBundle
 * scans it once, and loadInstance builds a new instance from that single description on each call.
 * Parameters are found by the hashed ID that JUCE's VST3 client exposes, audio runs through
 * processInBlocks in place, and state is unwrapped or rewrapped around the component's block.
 * HostedPluginTest gives each test a fresh instance in SetUp and releases it in TearDown.
 */
#include "HostedPlugin.h"

#include <cmath>

namespace hosting
{
    juce::File getBundle()
    {
        // The path is resolved beside the running executable, not the working directory, and its
        // text is trimmed so a trailing newline does not end up in the path.
        const auto pathFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getSiblingFile ("ostravelle-module-path.txt");

        // The module binary sits in <bundle>/Contents/<architecture>/.
        return juce::File (pathFile.loadFileAsString().trim()).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    juce::String hostedParameterId (const juce::String& stringId)
    {
        // The mask clears the sign bit of the 32-bit hash, so the ID is never negative: a hash of
        // -5 becomes 2147483643.
        return juce::String (stringId.hashCode() & 0x7fffffff);
    }

    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // The condition is tested before any pumping, so one that already holds returns true at
        // once; a condition that never holds just runs the loop for timeoutMs and returns false.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    const std::vector<juce::PluginDescription>& scanBundle()
    {
        // Scanning instantiates the plug-in once; what it finds does not change.
        static const auto types = []
        {
            juce::OwnedArray<juce::PluginDescription> found;
            juce::VST3PluginFormat().findAllTypesForFile (found, getBundle().getFullPathName());

            // The static is built on the first call only; the descriptions are copied out because
            // found owns its entries and is destroyed on return.
            std::vector<juce::PluginDescription> descriptions;
            for (const auto* description : found)
                descriptions.push_back (*description);

            return descriptions;
        }();

        return types;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadInstance (juce::String& error)
    {
        const auto& types = scanBundle();

        if (types.size() != 1)
        {
            error = "expected one plug-in type in " + getBundle().getFullPathName() + ", found " + juce::String ((int) types.size());
            return nullptr;
        }

        // A new format manager is made per call and takes ownership of the format it is given; the
        // rate and block size here are only initial, and prepareToPlay sets the real ones later.
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        return formats.createPluginInstance (types.front(), 44100.0, 512, error);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& stringId)
    {
        const auto wanted = hostedParameterId (stringId);

        // Only parameters that JUCE presents as hosted carry an ID to compare; others are skipped,
        // and the first match wins.
        for (auto* parameter : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == wanted)
                    return parameter;

        return nullptr;
    }

    void setParameterText (juce::AudioProcessorParameter& parameter, const juce::String& text)
    {
        parameter.setValueNotifyingHost (parameter.getValueForText (text));
    }

    juce::AudioBuffer<float> makeHostBuffer (const juce::AudioPluginInstance& plugin, int numSamples)
    {
        // One buffer serves both directions, so it needs the larger channel count: stereo main
        // plus stereo sidechain in and stereo out gives 4 channels.
        juce::AudioBuffer<float> buffer (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                         numSamples);
        buffer.clear();
        return buffer;
    }

    void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                          const std::vector<int>& blockSizes)
    {
        juce::MidiBuffer midi;
        size_t next = 0;

        for (int start = 0; start < audio.getNumSamples();)
        {
            // Sizes cycle and the last block is cut to what remains: blockSizes {100, 300} over
            // 512 samples gives blocks of 100, 300, 100 and 12.
            const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
            // The block points into audio at start without copying, so the plug-in's output lands
            // in the caller's buffer.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            plugin.processBlock (block, midi);
            start += length;
        }
    }

    bool setLayout (juce::AudioPluginInstance& plugin, int mainChannels, int sidechainChannels)
    {
        const auto main = juce::AudioChannelSet::canonicalChannelSet (mainChannels);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (main);
        // The sidechain stays the second input bus; 0 disables it rather than removing it, so the
        // layout always has two inputs.
        layout.inputBuses.add (sidechainChannels == 0 ? juce::AudioChannelSet::disabled()
                                                      : juce::AudioChannelSet::canonicalChannelSet (sidechainChannels));
        layout.outputBuses.add (main);
        return plugin.setBusesLayout (layout);
    }

    std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        const auto& all = plugin.getParameters();
        // Drops the last parameter; an empty list yields an empty vector instead of stepping
        // before begin().
        return { all.begin(), all.end() - (all.isEmpty() ? 0 : 1) };
    }

    SampleScan scanSamples (const juce::AudioBuffer<float>& audio, int numChannels)
    {
        SampleScan scan;

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto x = audio.getSample (c, i);
                // A single NaN or infinity clears allFinite for good; peak is the largest absolute
                // sample across all scanned channels.
                scan.allFinite = scan.allFinite && std::isfinite (x);
                scan.anyDenormal = scan.anyDenormal || std::fpclassify (x) == FP_SUBNORMAL;
                scan.peak = juce::jmax (scan.peak, std::abs (x));
            }

        return scan;
    }

    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        // Returns an empty block when the data is not JUCE binary XML or has no IComponent
        // element.
        juce::MemoryBlock block;

        // JUCE's host keeps it base-64 encoded in the "IComponent" element of its binary XML.
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());

        return block;
    }

    juce::MemoryBlock hostStateWith (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    void HostedPluginTest::SetUp()
    {
        juce::String error;
        plugin = loadInstance (error);
        // A failed assertion ends SetUp, and gtest then skips the test body, leaving plugin null
        // for TearDown.
        ASSERT_NE (plugin, nullptr) << error;
    }

    void HostedPluginTest::TearDown()
    {
        if (plugin != nullptr)
            plugin->releaseResources();

        plugin.reset();
    }

    juce::AudioProcessorParameter& HostedPluginTest::parameter (const juce::String& stringId)
    {
        auto* found = findParameter (*plugin, stringId);

        if (found == nullptr)
            throw std::runtime_error ("the host sees no parameter " + stringId.toStdString());

        return *found;
    }

    int HostedPluginTest::prepareAndWaitForLatency (double sampleRate, int maximumBlockSize)
    {
        plugin->prepareToPlay (sampleRate, maximumBlockSize);
        // Waits at most the default 5 s; after a timeout the returned latency can still be 0.
        pumpMessagesUntil ([this] { return plugin->getLatencySamples() > 0; });
        return plugin->getLatencySamples();
    }

    int HostedPluginTest::prepareAndWaitForLatency (double sampleRate, int maximumBlockSize, int expectedLatency)
    {
        plugin->prepareToPlay (sampleRate, maximumBlockSize);
        // The value is read again after the wait, so on a timeout it is whatever the host last
        // reported, and the caller's comparison shows the mismatch.
        pumpMessagesUntil ([&] { return plugin->getLatencySamples() == expectedLatency; });
        return plugin->getLatencySamples();
    }
}
