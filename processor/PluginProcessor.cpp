/*
 * Fixed answers to the host's identity and program queries: no MIDI in or out, no tail, an editor,
 * and a single unnamed program whose setters ignore their arguments. The factory function hands
 * the host a new processor.
 */
#include "PluginProcessor.h"

#include <PluginEditor.h>

const juce::String OstravelleAudioProcessor::getName() const { return "Ostravelle"; }
double OstravelleAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool OstravelleAudioProcessor::acceptsMidi() const { return false; }
bool OstravelleAudioProcessor::producesMidi() const { return false; }
bool OstravelleAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* OstravelleAudioProcessor::createEditor()
{
    return new OstravelleAudioProcessorEditor (*this);
}

int OstravelleAudioProcessor::getNumPrograms() { return 1; }
int OstravelleAudioProcessor::getCurrentProgram() { return 0; }
void OstravelleAudioProcessor::setCurrentProgram (int) {}
const juce::String OstravelleAudioProcessor::getProgramName (int) { return {}; }
void OstravelleAudioProcessor::changeProgramName (int, const juce::String&) {}

// The entry point through which JUCE's plug-in wrapper creates the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstravelleAudioProcessor();
}
