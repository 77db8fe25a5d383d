#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace hosting
{
    // The Ostravelle.vst3 bundle folder that this build made.
    juce::File getBundle();

    // The 31-bit VST3 parameter ID under which JUCE's client publishes a string ID, as text.
    juce::String hostedParameterId (const juce::String& stringId);

    // Runs the host's message loop in short slices until the condition holds or the time is up.
    bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    // What a host's plug-in scan finds in the bundle.
    const std::vector<juce::PluginDescription>& scanBundle();

    // A fresh instance loaded from the bundle through JUCE's VST3 format; null, with the
    // reason in error, when the module does not load.
    std::unique_ptr<juce::AudioPluginInstance> loadInstance (juce::String& error);

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& stringId);

    // Sets a value from the text a user would type, through the plug-in's own text parser.
    void setParameterText (juce::AudioProcessorParameter& parameter, const juce::String& text);

    // A zeroed host buffer for the instance's current layout: main input channels first, then
    // the sidechain's; the plug-in writes its output over the first channels.
    juce::AudioBuffer<float> makeHostBuffer (const juce::AudioPluginInstance& plugin, int numSamples);

    // Runs the whole buffer through the plug-in in blocks whose lengths cycle through blockSizes.
    void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                          const std::vector<int>& blockSizes);

    // Main input and output of 1 or 2 channels; a sidechain of 0 (disabled), 1 or 2 channels.
    bool setLayout (juce::AudioPluginInstance& plugin, int mainChannels, int sidechainChannels);

    // The plug-in's own 151 parameters, without the "Bypass" that JUCE's VST3 client adds last.
    std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin);

    // What the first numChannels channels of a buffer hold.
    struct SampleScan
    {
        bool allFinite = true;
        bool anyDenormal = false;
        float peak = 0.0f;
    };

    SampleScan scanSamples (const juce::AudioBuffer<float>& audio, int numChannels);

    // The component's block inside a state that JUCE's host saved, and a host state that hands
    // the component exactly the given block.
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);
    juce::MemoryBlock hostStateWith (const juce::MemoryBlock& componentState);

    // A freshly loaded instance for every test.
    class HostedPluginTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        juce::AudioProcessorParameter& parameter (const juce::String& stringId);

        // Prepares the instance for the first time and waits until the host has been told a
        // latency: on Linux it arrives asynchronously, from the plug-in's own message thread.
        int prepareAndWaitForLatency (double sampleRate, int maximumBlockSize);

        // Prepares the instance, perhaps again, and waits until the host reports the latency
        // expected at that rate; returns the latency the host reports by then.
        int prepareAndWaitForLatency (double sampleRate, int maximumBlockSize, int expectedLatency);

        std::unique_ptr<juce::AudioPluginInstance> plugin;
    };
}
