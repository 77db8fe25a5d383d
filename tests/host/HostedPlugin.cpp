#include "HostedPlugin.h"

namespace hosting
{
    juce::File getBundle()
    {
        // The module binary sits in <bundle>/Contents/<architecture>/.
        return juce::File (OSTRAVELLE_VST3_MODULE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    juce::String hostedParameterId (const juce::String& stringId)
    {
        return juce::String (stringId.hashCode() & 0x7fffffff);
    }

    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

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

        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        return formats.createPluginInstance (types.front(), 44100.0, 512, error);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& stringId)
    {
        const auto wanted = hostedParameterId (stringId);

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
            const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            plugin.processBlock (block, midi);
            start += length;
        }
    }

    void HostedPluginTest::SetUp()
    {
        juce::String error;
        plugin = loadInstance (error);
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
        pumpMessagesUntil ([this] { return plugin->getLatencySamples() > 0; });
        return plugin->getLatencySamples();
    }
}
