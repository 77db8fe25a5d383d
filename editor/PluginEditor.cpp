/*
 * Builds the plug-in window: a header row with the title link, the preset box and the global
 * controls, the band overview above it all, and the band detail panel below. The constructor tells
 * the processor an editor is open, then binds the header sliders and the toggle to processor
 * parameters through attachments. The master trim is bound to the overview's own slider, so it
 * must be attached after the overview exists. Band selection flows from the overview's
 * onBandSelected callback into selectBand, which updates both panels. The destructor undoes the
 * attachments and the open notice in reverse.
 */
#include "PluginEditor.h"

#include "EditorFont.h"
#include "UpdateCheck.h"

namespace
{
    // Accent for slider thumbs and the toggle tick; the two colours below are the header sliders'
    // track and background.
    const juce::Colour accent { 246, 177, 66 };
    const juce::Colour sliderTrack { 112, 187, 195 };
    const juce::Colour headerSliderBackground { 23, 37, 47 };

    void styleHeaderLabel (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.88f));
    }

    // The text box sits right of the track, 20 px tall, at the given width (68 for lookahead, 64
    // for output mix).
    void styleHeaderSlider (juce::Slider& slider, int textBoxWidth)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 20);
        slider.setColour (juce::Slider::trackColourId, sliderTrack);
        slider.setColour (juce::Slider::thumbColourId, accent);
        slider.setColour (juce::Slider::backgroundColourId, headerSliderBackground);
    }
}

// By default the mouse check reads the real-time modifier state.
OstravelleAudioProcessorEditor::OstravelleAudioProcessorEditor (OstravelleAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      isMouseButtonDown ([] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); })
{
    // The processor publishes meters and spectra only while an editor is open.
    audioProcessor.editorOpened();

    titleLink = std::make_unique<TitleLinkComponent> (audioProcessor.getName(), getSupportPageUrl());
    addAndMakeVisible (*titleLink);

    subtitleLabel.setText ("6-band Sidechain Compressor / Expander Router", juce::dontSendNotification);
    subtitleLabel.setFont (makeEditorFont (11.0f));
    subtitleLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));
    addAndMakeVisible (subtitleLabel);

    styleHeaderLabel (presetLabel, "Preset");
    addAndMakeVisible (presetLabel);

    presetBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (17, 28, 38));
    presetBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (62, 88, 99));
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha (0.82f));
    // The callback is attached before the menu is built; rebuildPresetMenu raises
    // suppressPresetCallback, so filling the box does not load a preset.
    presetBox.onChange = [this] { presetMenuChanged(); };
    loadPresets();
    rebuildPresetMenu();
    addAndMakeVisible (presetBox);

    styleHeaderLabel (lookaheadLabel, "Lookahead");
    addAndMakeVisible (lookaheadLabel);
    styleHeaderSlider (lookaheadSlider, 68);
    lookaheadSlider.setTextValueSuffix (" ms");
    addAndMakeVisible (lookaheadSlider);

    styleHeaderLabel (outputMixLabel, "Output Mix");
    addAndMakeVisible (outputMixLabel);
    styleHeaderSlider (outputMixSlider, 64);
    // Output mix is shown and typed as a whole percentage through formatPercent and parsePercent.
    outputMixSlider.textFromValueFunction = [] (double value) { return formatPercent ((float) value, 0); };
    outputMixSlider.valueFromTextFunction = [] (const juce::String& text) { return (double) parsePercent (text); };
    addAndMakeVisible (outputMixSlider);

    autoMakeupButton.setColour (juce::ToggleButton::textColourId, juce::Colours::white.withAlpha (0.92f));
    autoMakeupButton.setColour (juce::ToggleButton::tickColourId, accent);
    addAndMakeVisible (autoMakeupButton);

    // Each attachment takes the slider's or button's value from its global parameter and writes
    // user changes back.
    auto& parameters = audioProcessor.getValueTreeState();
    lookaheadAttachment = std::make_unique<SliderAttachment> (parameters, OstravelleAudioProcessor::makeGlobalParamID ("lookahead_ms"), lookaheadSlider);
    outputMixAttachment = std::make_unique<SliderAttachment> (parameters, OstravelleAudioProcessor::makeGlobalParamID ("output_mix"), outputMixSlider);
    autoMakeupAttachment = std::make_unique<ButtonAttachment> (parameters, OstravelleAudioProcessor::makeGlobalParamID ("auto_makeup"), autoMakeupButton);

    overview = std::make_unique<BandOverviewComponent> (audioProcessor);
    overview->onBandSelected = [this] (int band) { selectBand (band); };
    addAndMakeVisible (*overview);
    // The trim slider belongs to the overview, so this attachment is created only after the
    // overview exists.
    masterTrimAttachment = std::make_unique<SliderAttachment> (parameters, OstravelleAudioProcessor::makeGlobalParamID ("master_trim"), overview->trimSlider);

    detail = std::make_unique<BandDetailComponent> (audioProcessor);
    addAndMakeVisible (*detail);

    // Needs both panels, since selectBand dereferences overview and detail.
    selectBand (0);
    checkForUpdatesAsync();

    // The second argument adds a bottom-right corner resizer; the limits are set before the
    // remembered size is restored.
    setResizable (true, true);
    setResizeLimits (minimumEditorWidth, minimumEditorHeight, maximumEditorWidth, maximumEditorHeight);
    restoreWindowSize();
}

OstravelleAudioProcessorEditor::~OstravelleAudioProcessorEditor()
{
    // Stopped first so no timer tick runs while the editor is torn down.
    stopTimer();

    if (saveSizeOnClose)
        saveEditorState();

    // Attachments go before the controls they bind, and before the processor stops publishing.
    masterTrimAttachment.reset();
    // The overview is declared after the attachments and would otherwise be destroyed before
    // masterTrimAttachment, which is bound to its trimSlider.
    autoMakeupAttachment.reset();
    outputMixAttachment.reset();
    lookaheadAttachment.reset();

    audioProcessor.editorClosed();
}

void OstravelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A diagonal dark gradient, then a translucent plate inset 10 px with 26 px corners and a 1 px
    // outline.
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (5, 12, 18), bounds.getTopLeft(),
                                             juce::Colour (12, 25, 34), bounds.getBottomRight(), false));
    g.fillAll();

    const auto plate = bounds.reduced (10.0f);
    g.setColour (juce::Colour (25, 47, 58).withAlpha (0.65f));
    g.fillRoundedRectangle (plate, 26.0f);
    g.setColour (juce::Colour (71, 104, 113).withAlpha (0.5f));
    g.drawRoundedRectangle (plate, 26.0f, 1.0f);
}

void OstravelleAudioProcessorEditor::resized()
{
    // Layout is skipped until both panels exist.
    if (overview == nullptr || detail == nullptr)
        return;

    // At the minimum width of 780: 748 after the 16 px margin, 716 for the header. Title 156,
    // preset 138, two global columns of 8 + 154 and a gap of 8 use 626, leaving 90 px for the
    // toggle.
    auto area = getLocalBounds().reduced (16);
    auto header = area.removeFromTop (36).reduced (16, 0);

    auto titleColumn = header.removeFromLeft (156);
    if (titleLink != nullptr)
        titleLink->setBounds (titleColumn.removeFromTop (24));
    subtitleLabel.setBounds (titleColumn);

    auto presetColumn = header.removeFromLeft (138);
    // 10 px label, 6 px gap and 20 px box fill the 36 px header.
    presetLabel.setBounds (presetColumn.removeFromTop (10));
    presetColumn.removeFromTop (6);
    presetBox.setBounds (presetColumn.removeFromTop (20));

    // The global controls line up with the preset label and box.
    const auto layOutGlobalColumn = [&] (juce::Label& label, juce::Slider& slider)
    {
        header.removeFromLeft (8);
        const auto column = header.removeFromLeft (154);
        // Each global column copies the preset column's vertical layout: label height from
        // presetLabel, slider y and height from presetBox.
        label.setBounds (column.withHeight (presetLabel.getHeight()));
        slider.setBounds (column.withY (presetBox.getY()).withHeight (presetBox.getHeight()));
    };

    layOutGlobalColumn (lookaheadLabel, lookaheadSlider);
    layOutGlobalColumn (outputMixLabel, outputMixSlider);

    header.removeFromLeft (8);
    // Placed 18 px down and 18 px tall, so it ends level with the header's bottom.
    autoMakeupButton.setBounds (header.getX(), header.getY() + 18, header.getWidth(), 18);

    auto body = area;
    body.removeFromTop (6);
    // At height 520 the body is 446 and 446 - 260 gives 186, the floor; at 900 it is 826, capped
    // at 250. The jmin keeps the overview no taller than the body. At 520 the detail panel gets
    // 446 - 186 - 8 = 252.
    const auto overviewHeight = juce::jmin (juce::jlimit (186, 250, body.getHeight() - 260), body.getHeight());
    overview->setBounds (body.removeFromTop (overviewHeight));
    body.removeFromTop (8);
    detail->setBounds (body);

    // Runs on every layout so the window size bookkeeping sees each resize.
    trackWindowSize();
}

void OstravelleAudioProcessorEditor::selectBand (int band)
{
    // Out-of-range indices pick the nearest band.
    selectedBand = juce::jlimit (0, numBands - 1, band);

    overview->setSelectedBand (selectedBand);
    overview->clearActiveCrossover();

    // The band is assigned before bindBandAttachments and updateStatusLine are called, so both run
    // with the new band; loadPreset calls this with the same band to rebind after a state restore.
    detail->band = selectedBand;
    detail->bandTitle.setText ("Band " + juce::String (selectedBand + 1), juce::dontSendNotification);
    detail->bindBandAttachments();
    detail->updateStatusLine();
    detail->setVisible (true);
}
