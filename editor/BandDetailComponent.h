#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <PluginProcessor.h>

#include <array>
#include <tuple>

#include "Widgets.h"

// The lower panel: every control of the band the editor selected. Each concern has its own
// source file:
//   BandDetailComponent.cpp   construction, painting, layout and parameter binding
//   BandDetailFormatting.cpp  the value texts of the slider rows
//   BandDetailStates.cpp      the Source box, the control states, the status line and the timer
class BandDetailComponent : public juce::Component,
                            private juce::Timer
{
public:
    explicit BandDetailComponent (OstravelleAudioProcessor& processorToEdit);
    ~BandDetailComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Binds every control to the parameters of `band`, dropping the previous binding.
    void bindBandAttachments();
    void updateStatusLine();

private:
    template <typename Tag>
    friend struct EditorAccess;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    static constexpr int numSliderRows = 14;

    void timerCallback() override;

    // Binding
    void releaseBandAttachments();
    std::array<CompactSliderRow*, numSliderRows> getSliderRows();
    void styleToggle (juce::ToggleButton& button);
    bool isMidSideImage() const;

    // Value texts
    void applySliderTextFormatters();

    // Source box, control states and status line
    void rebuildSourceChoices();
    void sourceChoiceChanged();
    void setSourceParameter (int source);
    int computeSourceSignature() const;
    void refreshControlStates();
    void updateLinkLabel();

    // The attachment holders in binding order, for handling them all at once.
    auto attachmentHolders()
    {
        return std::tie (detectorAttachment, imageAttachment, inverseScAttachment, toneModeAttachment,
                         thresholdAttachment, ratioAttachment, attackAttachment, releaseAttachment,
                         kneeAttachment, gainAttachment, keyHpAttachment, keyLpAttachment,
                         scMixAttachment, mixAttachment, stereoLinkAttachment, depthAttachment,
                         sharpnessAttachment, msBiasAttachment, listenAttachment, soloAttachment,
                         bypassAttachment);
    }

    //==============================================================================
    OstravelleAudioProcessor& processor;

public:
    // The band shown, 0..5, and its title; the editor writes both when it selects a band.
    int band = 0;
    juce::Label bandTitle;

private:
    juce::Label statusLine;

    CompactCombo sourceBox { "Source" };
    CompactCombo detectorBox { "Detector" };
    CompactCombo imageBox { "Stereo / M/S" };

    CompactSliderRow thresholdRow { "Threshold", " dB" };
    CompactSliderRow ratioRow { "Ratio +/-", "" };
    CompactSliderRow attackRow { "Attack", " ms" };
    CompactSliderRow releaseRow { "Release", " ms" };
    CompactSliderRow kneeRow { "Knee", " dB" };
    CompactSliderRow gainRow { "Gain", " dB" };
    CompactSliderRow keyHpRow { "Key HP", " Hz" };
    CompactSliderRow keyLpRow { "Key LP", " Hz" };
    CompactSliderRow scMixRow { "SC Mix", "" };
    CompactSliderRow mixRow { "Mix", "" };
    CompactSliderRow stereoLinkRow { "Stereo Link", "" };
    CompactSliderRow depthRow { "Depth", "" };
    CompactSliderRow sharpnessRow { "Sharpness", "" };
    CompactSliderRow msBiasRow { "M/S Bias", "" };

    juce::ToggleButton listenButton;
    juce::ToggleButton soloButton;
    juce::ToggleButton bypassButton;
    juce::ToggleButton toneButton;
    juce::ToggleButton invScButton;

    // Declared after the controls, so that each attachment goes before the control it binds.
    std::unique_ptr<ComboBoxAttachment> detectorAttachment;
    std::unique_ptr<ComboBoxAttachment> imageAttachment;
    std::unique_ptr<ButtonAttachment> inverseScAttachment;
    std::unique_ptr<ButtonAttachment> toneModeAttachment;
    std::unique_ptr<SliderAttachment> thresholdAttachment;
    std::unique_ptr<SliderAttachment> ratioAttachment;
    std::unique_ptr<SliderAttachment> attackAttachment;
    std::unique_ptr<SliderAttachment> releaseAttachment;
    std::unique_ptr<SliderAttachment> kneeAttachment;
    std::unique_ptr<SliderAttachment> gainAttachment;
    std::unique_ptr<SliderAttachment> keyHpAttachment;
    std::unique_ptr<SliderAttachment> keyLpAttachment;
    std::unique_ptr<SliderAttachment> scMixAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::unique_ptr<SliderAttachment> stereoLinkAttachment;
    std::unique_ptr<SliderAttachment> depthAttachment;
    std::unique_ptr<SliderAttachment> sharpnessAttachment;
    std::unique_ptr<SliderAttachment> msBiasAttachment;
    std::unique_ptr<ButtonAttachment> listenAttachment;
    std::unique_ptr<ButtonAttachment> soloAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;

    juce::RangedAudioParameter* sourceParameter = nullptr;
    juce::RangedAudioParameter* toneModeParameter = nullptr;

    // The BandSource value behind each Source item: item id k stands for element k - 1.
    juce::Array<int> sourceChoiceValues;
    // Band routing when the Source box was last filled; -1 before the first fill.
    int sourceSignature = -1;
    bool suppressSourceCallback = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDetailComponent)
};
