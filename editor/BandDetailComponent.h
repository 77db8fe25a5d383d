#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <PluginProcessor.h>

// The lower panel: every control of the band the editor selected.
class BandDetailComponent : public juce::Component,
                            private juce::Timer
{
public:
    explicit BandDetailComponent (OstravelleAudioProcessor& processorToEdit);
    ~BandDetailComponent() override;

    // Binds every control to the parameters of `band`, dropping the previous binding.
    void bindBandAttachments();
    void updateStatusLine();

private:
    template <typename Tag>
    friend struct EditorAccess;

    OstravelleAudioProcessor& processor;

public:
    // The band shown, 0..5, and its title; the editor writes both when it selects a band.
    int band = 0;
    juce::Label bandTitle;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDetailComponent)
};
