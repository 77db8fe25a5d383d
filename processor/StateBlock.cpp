#include "PluginProcessor.h"

namespace
{
    const juce::Identifier editorWidthProperty { "editor_width" };
    const juce::Identifier editorHeightProperty { "editor_height" };

    // Every range clamp passes a NaN through to the audio path, so a stored value that is not a
    // number is ignored: the parameter keeps its current value. Other values are clamped into
    // range when the parameters take them.
    void keepCurrentValuesForNaNs (juce::XmlElement& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto* child : tree.getChildIterator())
            if (child->hasAttribute ("value") && std::isnan (child->getDoubleAttribute ("value")))
                if (const auto* current = parameters.getRawParameterValue (child->getStringAttribute ("id")))
                    child->setAttribute ("value", current->load());
    }
}

void OstravelleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const std::lock_guard<std::mutex> lock (stateMutex);

    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void OstravelleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::lock_guard<std::mutex> lock (stateMutex);

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (valueTreeState.state.getType().toString()))
        {
            keepCurrentValuesForNaNs (*xml, valueTreeState);
            valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
        }

    readEditorSizeFromTree();

    // The crossovers follow the restored parameters at the start of the next block; the audio
    // thread re-reads them there, so nothing it uses is written from this thread.
}

void OstravelleAudioProcessor::loadEditorSizeFromState()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    readEditorSizeFromTree();
}

void OstravelleAudioProcessor::readEditorSizeFromTree()
{
    const auto& state = valueTreeState.state;
    const auto width = (int) state.getProperty (editorWidthProperty, editorWidth.load());
    const auto height = (int) state.getProperty (editorHeightProperty, editorHeight.load());

    // Each dimension is taken on its own, and only when positive.
    if (width > 0)
        editorWidth.store (width);
    if (height > 0)
        editorHeight.store (height);
}

void OstravelleAudioProcessor::setEditorSize (int width, int height)
{
    const std::lock_guard<std::mutex> lock (stateMutex);

    editorWidth.store (width);
    editorHeight.store (height);
    valueTreeState.state.setProperty (editorWidthProperty, width, nullptr);
    valueTreeState.state.setProperty (editorHeightProperty, height, nullptr);
}

bool OstravelleAudioProcessor::hasSavedEditorSize() const
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return valueTreeState.state.hasProperty (editorWidthProperty) && valueTreeState.state.hasProperty (editorHeightProperty);
}

EditorSize OstravelleAudioProcessor::getSavedEditorSize() const
{
    return { editorWidth.load(), editorHeight.load() };
}
