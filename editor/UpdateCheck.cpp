#include "UpdateCheck.h"

#include "PluginEditor.h"

juce::URL getSupportPageUrl()
{
    return juce::URL (juce::String (OSTRAVELLE_WEB_HOST) + "/support/ostravelle/");
}

void OstravelleAudioProcessorEditor::checkForUpdatesAsync() {}

void OstravelleAudioProcessorEditor::updateCheckFinished (bool newerVersionAvailable)
{
    if (titleLink != nullptr)
        titleLink->setUpdateAvailable (newerVersionAvailable);
}
