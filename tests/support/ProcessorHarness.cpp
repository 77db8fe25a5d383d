/*
 * Helpers for driving the processor in tests. They set and read parameters through its value tree
 * state and build a processor with a chosen bus layout, prepared for playback. processInBlocks
 * pushes a buffer through processBlock in fixed-size blocks, and the remaining functions make test
 * signals and compare buffers. processInBlocks sizes its working buffer from the processor's
 * current channel counts, so it follows the layout chosen in makePreparedProcessor.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

void setParameter (OstravelleAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // setValueNotifyingHost takes a normalised 0 to 1 value, so the plain value is first mapped
    // through the parameter's own range. A missing id makes ASSERT_NE fail the test with the id in
    // the message and return from this function only.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float getParameter (OstravelleAudioProcessor& processor, const juce::String& id)
{
    auto* value = processor.getValueTreeState().getRawParameterValue (id);
    // An unknown id gives NaN, which compares unequal to every value, so a check against it fails
    // instead of matching 0.
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

void setBandParameter (OstravelleAudioProcessor& processor, int band, const char* suffix, float value)
{
    setParameter (processor, OstravelleAudioProcessor::makeBandParamID (band, suffix), value);
}

std::vector<float> storedValues (OstravelleAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
    {
        // Each value is looked up by paramID in the state, in getParameters order, and read as the
        // raw, non-normalised value.
        const auto& id = static_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        values.push_back (processor.getValueTreeState().getRawParameterValue (id)->load());
    }
    return values;
}

std::unique_ptr<OstravelleAudioProcessor> makePreparedProcessor (double sampleRate, int blockSize,
                                                                 int mainChannels, int sidechainChannels)
{
    auto processor = std::make_unique<OstravelleAudioProcessor>();

    juce::AudioProcessor::BusesLayout layout;
    // Any mainChannels other than 1 gives stereo.
    const auto main = mainChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (main);
    layout.outputBuses.add (main);
    // canonicalChannelSet maps 1 to mono and 2 to stereo.
    layout.inputBuses.add (sidechainChannels == 0 ? juce::AudioChannelSet::disabled()
                                                  : juce::AudioChannelSet::canonicalChannelSet (sidechainChannels));
    // EXPECT rather than ASSERT, so a rejected layout fails the test but the processor is still
    // returned.
    EXPECT_TRUE (processor->setBusesLayout (layout));

    // This sets the rate and block size so that the processor's own getSampleRate and getBlockSize
    // report the values passed to prepareToPlay.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

juce::AudioBuffer<float> processInBlocks (OstravelleAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                          int blockSize, const std::function<void (int)>& beforeBlock)
{
    // processBlock works in place on one buffer that holds the inputs, main then sidechain, and
    // the outputs, so it needs as many channels as the larger side.
    const auto totalChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const auto numOutputs = processor.getTotalNumOutputChannels();
    const auto numSamples = input.getNumSamples();

    juce::AudioBuffer<float> output (numOutputs, numSamples);
    juce::AudioBuffer<float> block (totalChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);
        // The buffer is allocated at full blockSize and keeps its memory when the last block
        // shrinks. For example, 1000 samples in blocks of 256 run as 256, 256, 256 and 232.
        // Clearing zeroes any layout channel the input does not supply.
        block.setSize (totalChannels, length, false, false, true);
        block.clear();

        for (int c = 0; c < juce::jmin (totalChannels, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, length);

        // This runs after the block is filled and before it is processed, so a test can change
        // parameters at a known sample offset.
        if (beforeBlock)
            beforeBlock (start);

        processor.processBlock (block, midi);

        // Only the output channels are kept; whatever processBlock leaves in the extra sidechain
        // channels is dropped.
        for (int c = 0; c < numOutputs; ++c)
            output.copyFrom (c, start, block, c, 0, length);
    }

    return output;
}

juce::AudioBuffer<float> makeSine (int channels, int samples, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        // Every channel gets the same sample, starting at phase zero on sample 0.
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, int seed)
{
    // A fixed seed gives the same noise on every run, uniform between -amplitude and amplitude.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> makeImpulse (int channels, int samples, int position)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    // position must lie inside the buffer.
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, position, 1.0f);
    return buffer;
}

juce::AudioBuffer<float> stackChannels (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& sidechain)
{
    // The result has main's length: a shorter sidechain leaves zeros at the end, and a longer one
    // is cut.
    juce::AudioBuffer<float> buffer (main.getNumChannels() + sidechain.getNumChannels(), main.getNumSamples());
    buffer.clear();
    for (int c = 0; c < main.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, main, c, 0, main.getNumSamples());
    for (int c = 0; c < sidechain.getNumChannels(); ++c)
        buffer.copyFrom (main.getNumChannels() + c, 0, sidechain, c, 0, juce::jmin (main.getNumSamples(), sidechain.getNumSamples()));
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                     int delay, int startSample)
{
    float worst = 0.0f;
    // The loop stops at the end of either buffer. With delay 64, a[i] is compared with b[i + 64].
    for (int i = startSample; i < a.getNumSamples() && i + delay < b.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (a.getSample (channelA, i) - b.getSample (channelB, i + delay)));
    return worst;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    // A negative count means from startSample to the end of the buffer.
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - startSample;
    return buffer.getRMSLevel (channel, startSample, numSamples);
}
