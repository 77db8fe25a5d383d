/*
 * Builds the panel that edits one band and binds it to that band's parameters. The constructor
 * styles the labels, combo boxes, slider rows and switches and sets each slider's range, then
 * binds band 0 and starts a 24 Hz timer. resized places a header, a row of three combos and five
 * switches, and two columns of six slider rows, with Depth and Sharpness laid over Threshold and
 * Ratio. bindBandAttachments drops every attachment and makes new ones for the parameter IDs of
 * `band`. It then reinstalls the custom value texts and refreshes the link label, the Source box
 * and the control states.
 */
#include "BandDetailComponent.h"

#include "EditorFont.h"

namespace
{
    constexpr int panelMargin = 16;
    constexpr int headerHeight = 18;
    constexpr int titleWidth = 96;
    constexpr int comboWidth = 118;
    constexpr int switchWidth = 65;
    constexpr int switchGap = 2;
    constexpr int switchTopInset = 8;
    constexpr int controlRowHeight = 30;
    constexpr int columnGap = 10;
    constexpr int rowGap = 6;
    constexpr int rowsPerColumn = 6;

    void setSliderRange (CompactSliderRow& row, double minimum, double maximum, double interval, int decimals)
    {
        row.slider.setRange (minimum, maximum, interval);
        row.slider.setNumDecimalPlacesToDisplay (decimals);
    }

    // Stacks rows from the top of a column with a gap between two rows; rows never get a
    // negative height, however short the column.
    void stackRows (juce::Rectangle<int> column, int rowHeight, std::initializer_list<CompactSliderRow*> rows)
    {
        // The gap goes only between rows, so six rows take 6 * rowHeight + 5 * rowGap, e.g. 6 * 30
        // + 5 * 6 = 210 px.
        auto first = true;

        for (auto* row : rows)
        {
            if (! first)
                column.removeFromTop (rowGap);

            row->setBounds (column.removeFromTop (rowHeight));
            first = false;
        }
    }
}

BandDetailComponent::BandDetailComponent (OstravelleAudioProcessor& processorToEdit)
    : processor (processorToEdit)
{
    bandTitle.setColour (juce::Label::textColourId, juce::Colours::white);
    bandTitle.setFont (makeEditorFont (17.0f, "Bold"));
    bandTitle.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (bandTitle);

    statusLine.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.62f));
    statusLine.setFont (makeEditorFont (10.5f));
    statusLine.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (statusLine);

    // Items in the order of the parameters' choices: the attachments map choice index to item index.
    detectorBox.combo.addItemList ({ "Peak", "RMS" }, 1);
    imageBox.combo.addItemList ({ "Stereo", "M/S" }, 1);

    addAndMakeVisible (sourceBox);
    addAndMakeVisible (detectorBox);
    addAndMakeVisible (imageBox);

    setSliderRange (thresholdRow, -60.0, 0.0, 0.1, 1);
    setSliderRange (ratioRow, -20.0, 20.0, 0.01, 2);
    setSliderRange (attackRow, 0.1, 200.0, 0.01, 1);
    setSliderRange (releaseRow, 5.0, 1000.0, 0.1, 1);
    setSliderRange (kneeRow, 0.0, 24.0, 0.1, 1);
    setSliderRange (gainRow, -18.0, 18.0, 0.1, 1);
    setSliderRange (keyHpRow, 20.0, 20000.0, 1.0, 0);
    // Puts 900 Hz at the slider's centre instead of the linear midpoint (20 + 20000) / 2 = 10010
    // Hz, so low key HP settings get more travel.
    keyHpRow.slider.setSkewFactorFromMidPoint (900.0);
    setSliderRange (keyLpRow, 20.0, 20000.0, 1.0, 0);
    // Likewise 3600 Hz sits at the centre of the Key LP travel.
    keyLpRow.slider.setSkewFactorFromMidPoint (3600.0);
    setSliderRange (scMixRow, 0.0, 1.0, 0.001, 3);

    // These five rows hold fractions 0..1 and show them through the formatters, e.g. 0.254 shows
    // as "25 %".
    for (auto* row : { &mixRow, &stereoLinkRow, &depthRow, &sharpnessRow, &msBiasRow })
        setSliderRange (*row, 0.0, 1.0, 0.001, 0);

    // Installed now so the rows show formatted text before any binding; binding installs them
    // again once the attachments have replaced them.
    applySliderTextFormatters();

    // getSliderRows also holds Depth and Sharpness, so all fourteen rows become children here;
    // refreshControlStates decides which of each overlaid pair shows.
    for (auto* row : getSliderRows())
        addAndMakeVisible (*row);

    const std::pair<juce::ToggleButton*, const char*> switches[] {
        { &listenButton, "Listen" }, { &soloButton, "Solo" }, { &bypassButton, "Bypass" },
        { &toneButton, "Tone" }, { &invScButton, "Inv SC" }
    };

    for (const auto& [button, text] : switches)
    {
        styleToggle (*button);
        button->setButtonText (text);
        addAndMakeVisible (*button);
    }

    // Band and title are set together before binding, because idOf in bindBandAttachments builds
    // every parameter ID from `band`.
    band = 0;
    bandTitle.setText ("Band 1", juce::dontSendNotification);

    // Binding comes after every control exists and is styled, since attaching pushes each
    // parameter's current value into its control.
    bindBandAttachments();
    updateStatusLine();
    // Each tick runs timerCallback, which refreshes the Source box, the control states and the
    // status line.
    startTimerHz (24);
}

BandDetailComponent::~BandDetailComponent() = default;

//==============================================================================
void BandDetailComponent::paint (juce::Graphics& g)
{
    // The 2 px inset keeps the 1 px outline, whose stroke is centred on the bounds, inside the
    // component.
    const auto bounds = getLocalBounds().toFloat().reduced (2.0f);

    g.setColour (panelFill);
    g.fillRoundedRectangle (bounds, 20.0f);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (bounds, 20.0f, 1.0f);
}

void BandDetailComponent::resized()
{
    // A 600 x 300 panel leaves an area of 568 x 268 here.
    auto area = getLocalBounds().reduced (panelMargin);

    auto header = area.removeFromTop (headerHeight);
    bandTitle.setBounds (header.removeFromLeft (titleWidth));
    statusLine.setBounds (header);

    area.removeFromTop (4);

    auto controlRow = area.removeFromTop (controlRowHeight);

    // Each combo takes 118 px plus a 6 px gap, 372 px for the three; removeFromLeft never gives
    // more than is left, so in a narrow panel the later controls get zero width.
    for (auto* box : { &sourceBox, &detectorBox, &imageBox })
    {
        box->setBounds (controlRow.removeFromLeft (comboWidth));
        controlRow.removeFromLeft (6);
    }

    auto first = true;

    // Switches go left to right as Inv SC, Tone, Listen, Solo, Bypass, which is not their
    // construction order; five take 5 * 65 + 4 * 2 = 333 px.
    for (auto* button : { &invScButton, &toneButton, &listenButton, &soloButton, &bypassButton })
    {
        if (! first)
            controlRow.removeFromLeft (switchGap);

        // Trimming 8 px from the top leaves each switch 22 px high at the foot of the 30 px row,
        // below the combo captions' line.
        button->setBounds (controlRow.removeFromLeft (switchWidth).withTrimmedTop (switchTopInset));
        first = false;
    }

    area.removeFromTop (6);

    // A body too narrow or too short for its columns gives them no size rather than a negative one.
    const auto rowHeight = juce::jmax (0, (area.getHeight() - (rowsPerColumn - 1) * rowGap) / rowsPerColumn);
    // A body 568 px wide gives a left column of (568 - 10) / 2 = 279 px and the same for the
    // right.
    const auto leftColumn = area.removeFromLeft (juce::jmax (0, (area.getWidth() - columnGap) / 2));
    area.removeFromLeft (columnGap);
    const auto rightColumn = area;

    stackRows (leftColumn, rowHeight, { &thresholdRow, &ratioRow, &attackRow, &releaseRow, &kneeRow, &gainRow });
    // Both columns use one row height, so rows of the two columns line up.
    stackRows (rightColumn, rowHeight, { &keyHpRow, &keyLpRow, &scMixRow, &stereoLinkRow, &msBiasRow, &mixRow });

    // The tone shaper's two rows share the places of Threshold and Ratio; one of each pair shows.
    depthRow.setBounds (thresholdRow.getBounds());
    sharpnessRow.setBounds (ratioRow.getBounds());
}

//==============================================================================
void BandDetailComponent::bindBandAttachments()
{
    // The old attachments are destroyed before new ones are made; otherwise each old one would
    // briefly still write control changes to the previous band's parameters.
    releaseBandAttachments();

    auto& parameters = processor.getValueTreeState();
    // Captures `this`, so the IDs follow whatever `band` holds at the time of the call.
    const auto idOf = [this] (const char* suffix) { return OstravelleAudioProcessor::makeBandParamID (band, suffix); };

    const auto attachCombo = [&] (auto& holder, const char* suffix, CompactCombo& box)
    {
        holder = std::make_unique<ComboBoxAttachment> (parameters, idOf (suffix), box.combo);
    };
    const auto attachButton = [&] (auto& holder, const char* suffix, juce::ToggleButton& button)
    {
        holder = std::make_unique<ButtonAttachment> (parameters, idOf (suffix), button);
    };
    const auto attachSlider = [&] (auto& holder, const char* suffix, CompactSliderRow& row)
    {
        holder = std::make_unique<SliderAttachment> (parameters, idOf (suffix), row.slider);
    };

    attachCombo (detectorAttachment, "detector", detectorBox);
    attachCombo (imageAttachment, "image", imageBox);
    attachButton (inverseScAttachment, "inverse_sc", invScButton);
    attachButton (toneModeAttachment, "tone_mode", toneButton);
    attachSlider (thresholdAttachment, "threshold", thresholdRow);
    attachSlider (ratioAttachment, "ratio", ratioRow);
    attachSlider (attackAttachment, "attack", attackRow);
    attachSlider (releaseAttachment, "release", releaseRow);
    attachSlider (kneeAttachment, "knee", kneeRow);
    attachSlider (gainAttachment, "gain", gainRow);
    attachSlider (keyHpAttachment, "key_hp", keyHpRow);
    attachSlider (keyLpAttachment, "key_lp", keyLpRow);
    // The SC Mix row binds to the suffix "mix" and the Mix row to "wet".
    attachSlider (scMixAttachment, "mix", scMixRow);
    attachSlider (mixAttachment, "wet", mixRow);
    attachSlider (stereoLinkAttachment, "stereo_link", stereoLinkRow);
    attachSlider (depthAttachment, "tone_depth", depthRow);
    attachSlider (sharpnessAttachment, "tone_sharpness", sharpnessRow);
    attachSlider (msBiasAttachment, "ms_bias", msBiasRow);
    attachButton (listenAttachment, "listen", listenButton);
    attachButton (soloAttachment, "solo", soloButton);
    attachButton (bypassAttachment, "bypass", bypassButton);

    // Source has no attachment, because its box holds a varying set of items; it is written
    // through this pointer as a host gesture.
    sourceParameter = parameters.getParameter (idOf ("source"));
    // Tone mode is both attached to the Tone switch and held here, so refreshControlStates can
    // switch it off when the band's source forbids the tone shaper.
    toneModeParameter = parameters.getParameter (idOf ("tone_mode"));

    // The slider attachments have just put in the parameters' own text functions.
    applySliderTextFormatters();

    // The Source box is rebuilt before the states are refreshed, because the rebuild may reset the
    // source to Int, and the states are derived from the effective source.
    updateLinkLabel();
    rebuildSourceChoices();
    refreshControlStates();

    // Setting a text function does not redraw a slider's text box, so each row is asked to redraw
    // its text with the formatters just installed.
    for (auto* row : getSliderRows())
        row->slider.updateText();
}

void BandDetailComponent::releaseBandAttachments()
{
    // std::apply expands the tuple of references into a fold that resets each holder, in binding
    // order.
    std::apply ([] (auto&... holder) { (holder.reset(), ...); }, attachmentHolders());

    // Cleared with the attachments so nothing keeps pointing at the previous band's parameters.
    toneModeParameter = nullptr;
    sourceParameter = nullptr;
}

std::array<CompactSliderRow*, BandDetailComponent::numSliderRows> BandDetailComponent::getSliderRows()
{
    // Left column, right column, then the two overlaid rows; the count must equal numSliderRows,
    // 14.
    return { &thresholdRow, &ratioRow, &attackRow, &releaseRow, &kneeRow, &gainRow, &keyHpRow, &keyLpRow,
             &scMixRow, &stereoLinkRow, &msBiasRow, &mixRow, &depthRow, &sharpnessRow };
}

void BandDetailComponent::styleToggle (juce::ToggleButton& button)
{
    button.setColour (juce::ToggleButton::textColourId, juce::Colours::white.withAlpha (0.95f));
    button.setColour (juce::ToggleButton::tickColourId, juce::Colour (246, 177, 66));
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (61, 84, 97));
}

bool BandDetailComponent::isMidSideImage() const
{
    // Reads the parameter's stored value each call rather than the combo box; an ID that isn't
    // found gives false.
    const auto* image = processor.getValueTreeState().getRawParameterValue (
        OstravelleAudioProcessor::makeBandParamID (band, "image"));

    // Choice 1 is "M/S", the second item of the image box.
    return image != nullptr && readChoice (image->load()) == 1;
}
