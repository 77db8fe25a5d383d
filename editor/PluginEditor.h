#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <PluginProcessor.h>

#include "BandDetailComponent.h"
#include "BandOverviewComponent.h"
#include "TitleLinkComponent.h"

// The plug-in window: a header with the title link, the preset menu and the global controls
// above the band overview and the band detail panel. Each concern has its own source file:
//   PluginEditor.cpp    construction, layout, painting and band selection
//   WindowSize.cpp      the remembered window size and the start-up size hold
//   PresetManager.cpp   presets.xml and the preset menu
//   UpdateCheck.cpp     the product-feed check behind the title link
class OstravelleAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::Timer
{
public:
    static constexpr int minimumEditorWidth = 780;
    static constexpr int minimumEditorHeight = 520;
    static constexpr int maximumEditorWidth = 1400;
    static constexpr int maximumEditorHeight = 900;

    explicit OstravelleAudioProcessorEditor (OstravelleAudioProcessor& processorToEdit);
    ~OstravelleAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows a band (limited to 0..5) in both panels.
    void selectBand (int band);

    static juce::File getEditorStateFile();
    static juce::File getPresetsFile();

private:
    template <typename Tag>
    friend struct EditorAccess;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void timerCallback() override;

    // Window size
    void restoreWindowSize();
    void trackWindowSize();
    void saveEditorState();
    bool windowHasKeptSize() const;

    // Presets
    void loadPresets();
    void writePresetsFile();
    void changePresetsFile (const std::function<bool()>& change);
    void rebuildPresetMenu();
    void presetMenuChanged();
    void resetAllParameters();
    void loadPreset (int index);
    juce::String getPresetStateText() const;
    void saveCurrentPresetAs();
    void awaitPresetName (juce::Component& dialog);
    static void presetNameEntered (SafePointer<OstravelleAudioProcessorEditor> editor, int result, juce::Component* dialog);

    // Update check
    void checkForUpdatesAsync();
    void updateCheckFinished (bool newerVersionAvailable);

    // The feed that checks read instead of the build's own while it is not empty; tests serve
    // their own feeds.
    static juce::URL& updateFeedOverride();

    // Checks whose thread has not finished yet; tests wait for them.
    static int countRunningUpdateChecks();

    //==============================================================================
    OstravelleAudioProcessor& audioProcessor;

    std::unique_ptr<TitleLinkComponent> titleLink;
    juce::Label subtitleLabel;
    juce::Label presetLabel;
    juce::ComboBox presetBox;
    juce::Label lookaheadLabel;
    juce::Slider lookaheadSlider;
    juce::Label outputMixLabel;
    juce::Slider outputMixSlider;
    juce::ToggleButton autoMakeupButton { "Auto Make-up" };

    std::unique_ptr<SliderAttachment> lookaheadAttachment;
    std::unique_ptr<SliderAttachment> outputMixAttachment;
    std::unique_ptr<ButtonAttachment> autoMakeupAttachment;
    std::unique_ptr<SliderAttachment> masterTrimAttachment;

    std::unique_ptr<BandOverviewComponent> overview;
    std::unique_ptr<BandDetailComponent> detail;

    int selectedBand = 0;

    juce::StringArray presetNames;
    juce::Array<juce::String> presetData;
    juce::String currentPresetName;
    bool suppressPresetCallback = false;

    EditorSize keptSize { 0, 0 };
    bool initialSizeHold = true;
    bool saveSizeOnClose = false;
    int sizeHoldTicks = 0;

    // Whether a mouse button is down right now; tests put in a mouse of their own.
    std::function<bool()> isMouseButtonDown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstravelleAudioProcessorEditor)
};
