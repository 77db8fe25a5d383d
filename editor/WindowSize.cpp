#include "PluginEditor.h"

namespace
{
    constexpr int sizeHoldIntervalMs = 75;
    constexpr int sizeHoldTickCount = 10;
}

juce::File OstravelleAudioProcessorEditor::getEditorStateFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tamsel Sound")
        .getChildFile ("Ostravelle")
        .getChildFile ("editor-state.xml");
}

bool OstravelleAudioProcessorEditor::windowHasKeptSize() const
{
    return getWidth() == keptSize.width && getHeight() == keptSize.height;
}

// The size of the plug-in state, else that of editor-state.xml, else the processor's own;
// then held for a few ticks while the host settles its view.
void OstravelleAudioProcessorEditor::restoreWindowSize()
{
    keptSize = audioProcessor.getSavedEditorSize();

    if (! audioProcessor.hasSavedEditorSize())
        if (const auto file = getEditorStateFile(); file.existsAsFile())
            if (const auto xml = juce::parseXML (file); xml != nullptr && xml->hasTagName ("EDITOR_STATE"))
            {
                const auto height = xml->getIntAttribute ("height");
                const auto width = xml->getIntAttribute ("width");

                if (width > 0 && height > 0)
                    keptSize = { width, height };
            }

    keptSize.width = juce::jlimit (minimumEditorWidth, maximumEditorWidth, keptSize.width);
    keptSize.height = juce::jlimit (minimumEditorHeight, maximumEditorHeight, keptSize.height);
    setSize (keptSize.width, keptSize.height);

    sizeHoldTicks = sizeHoldTickCount;
    startTimer (sizeHoldIntervalMs);
}

// After the hold every size is the user's; during it only a size made with a mouse button down.
// Sizes before the restore has started the hold (its timer) are JUCE setting up the window, such
// as the resize limits applied to the empty window, whatever the mouse buttons do meanwhile.
void OstravelleAudioProcessorEditor::trackWindowSize()
{
    if (! initialSizeHold)
    {
        keptSize = { getWidth(), getHeight() };
        saveSizeOnClose = true;
    }
    else if (isTimerRunning() && ! windowHasKeptSize() && isMouseButtonDown())
    {
        keptSize = { getWidth(), getHeight() };
        initialSizeHold = false;
        saveSizeOnClose = true;
        sizeHoldTicks = 0;
        stopTimer();
    }
}

void OstravelleAudioProcessorEditor::timerCallback()
{
    if (sizeHoldTicks > 0)
    {
        if (windowHasKeptSize() || ! isMouseButtonDown())
        {
            --sizeHoldTicks;

            if (! windowHasKeptSize())
                setSize (keptSize.width, keptSize.height);
        }
        else
        {
            keptSize = { getWidth(), getHeight() };
            sizeHoldTicks = 0;
            initialSizeHold = false;
            saveSizeOnClose = true;
            stopTimer();
        }

        return;
    }

    // The hold is over. A window the host kept at another size stores nothing yet.
    initialSizeHold = false;
    stopTimer();

    if (windowHasKeptSize())
    {
        saveSizeOnClose = true;
        saveEditorState();
    }
}

void OstravelleAudioProcessorEditor::saveEditorState()
{
    audioProcessor.setEditorSize (keptSize.width, keptSize.height);

    juce::XmlElement state ("EDITOR_STATE");
    state.setAttribute ("width", getWidth());
    state.setAttribute ("height", getHeight());

    const auto file = getEditorStateFile();
    file.getParentDirectory().createDirectory();
    state.writeTo (file);
}
