#pragma once

#include "EditorHarness.h"

#include <ProcessorHarness.h>

// White-box access to the band detail panel, shared by its test files.
struct BandDetailTag;

template <>
struct EditorAccess<BandDetailTag>
{
    static BandDetailComponent& detailOf (OstravelleAudioProcessorEditor& editor) { return *editor.detail; }

    explicit EditorAccess (BandDetailComponent& panelToProbe) : panel (panelToProbe) {}

    BandDetailComponent& panel;

    void tick() { panel.timerCallback(); }

    juce::Label& statusLine() { return panel.statusLine; }
    juce::ComboBox& sourceBox() { return panel.sourceBox.combo; }
    CompactCombo& sourceCombo() { return panel.sourceBox; }
    CompactCombo& detectorCombo() { return panel.detectorBox; }
    CompactCombo& imageCombo() { return panel.imageBox; }

    CompactSliderRow& thresholdRow() { return panel.thresholdRow; }
    CompactSliderRow& ratioRow() { return panel.ratioRow; }
    CompactSliderRow& attackRow() { return panel.attackRow; }
    CompactSliderRow& releaseRow() { return panel.releaseRow; }
    CompactSliderRow& kneeRow() { return panel.kneeRow; }
    CompactSliderRow& gainRow() { return panel.gainRow; }
    CompactSliderRow& keyHpRow() { return panel.keyHpRow; }
    CompactSliderRow& keyLpRow() { return panel.keyLpRow; }
    CompactSliderRow& scMixRow() { return panel.scMixRow; }
    CompactSliderRow& mixRow() { return panel.mixRow; }
    CompactSliderRow& stereoLinkRow() { return panel.stereoLinkRow; }
    CompactSliderRow& depthRow() { return panel.depthRow; }
    CompactSliderRow& sharpnessRow() { return panel.sharpnessRow; }
    CompactSliderRow& msBiasRow() { return panel.msBiasRow; }

    juce::ToggleButton& listenButton() { return panel.listenButton; }
    juce::ToggleButton& soloButton() { return panel.soloButton; }
    juce::ToggleButton& bypassButton() { return panel.bypassButton; }
    juce::ToggleButton& toneButton() { return panel.toneButton; }
    juce::ToggleButton& invScButton() { return panel.invScButton; }

    std::array<CompactSliderRow*, 14> sliderRows() { return panel.getSliderRows(); }

    int boundAttachments()
    {
        return std::apply ([] (auto&... holder) { return ((holder != nullptr ? 1 : 0) + ...); },
                           panel.attachmentHolders());
    }
};

using BandDetailProbe = EditorAccess<BandDetailTag>;

// The slider's editable text box.
juce::Label* textBoxOf (juce::Slider& slider);

// Types text into a slider's text box and commits it, as a user would.
void typeInto (juce::Slider& slider, const juce::String& text);

// The row whose title reads `title`, or null.
CompactSliderRow* findRow (BandDetailProbe& probe, const juce::String& title);

// A processor and a detail panel on it, without the window around it.
struct BandDetailFixture : public ::testing::Test
{
    std::unique_ptr<OstravelleAudioProcessor> processor = std::make_unique<OstravelleAudioProcessor>();
    std::unique_ptr<BandDetailComponent> panel = std::make_unique<BandDetailComponent> (*processor);
    BandDetailProbe probe { *panel };

    // Shows a band as the window's band selection does.
    void showBand (int band);

    // Sets a band parameter in its own units, as a host would: no gesture.
    void setFromHost (int band, const char* suffix, float value) { setBandParameter (*processor, band, suffix, value); }
    float valueOf (int band, const char* suffix)
    {
        return getParameter (*processor, OstravelleAudioProcessor::makeBandParamID (band, suffix));
    }

    juce::RangedAudioParameter& parameterOf (int band, const char* suffix)
    {
        return *processor->getValueTreeState().getParameter (OstravelleAudioProcessor::makeBandParamID (band, suffix));
    }

    void TearDown() override { panel.reset(); processor.reset(); }
};
