#include "PluginEditor.h"

juce::File OstravelleAudioProcessorEditor::getPresetsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tamsel Sound")
        .getChildFile ("Ostravelle")
        .getChildFile ("presets.xml");
}

void OstravelleAudioProcessorEditor::loadPresets() {}
void OstravelleAudioProcessorEditor::writePresetsFile() {}
void OstravelleAudioProcessorEditor::rebuildPresetMenu() {}
void OstravelleAudioProcessorEditor::presetMenuChanged() {}
void OstravelleAudioProcessorEditor::saveCurrentPresetAs() {}
void OstravelleAudioProcessorEditor::presetNameEntered (int, juce::AlertWindow*) {}
