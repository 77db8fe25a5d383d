/*
 * Keeps the band panel's controls in step with the processor's routing. rebuildSourceChoices fills
 * the Source box with Int, Ext, Mix and each band the processor allows as a key, recording each
 * item's source value, and selects the band's effective source. Picks by the user go through
 * sourceChoiceChanged to the source parameter as a host gesture. refreshControlStates hides, shows
 * or dims controls according to the effective source, the image mode and the tone shaper, and
 * switches tone mode off where it isn't allowed. Each timer tick rebuilds the Source box only when
 * computeSourceSignature changes, then refreshes the link label, the states and the status line.
 */
#include "BandDetailComponent.h"

namespace
{
    constexpr float dimmedKeyFilterAlpha = 0.38f;
    constexpr float dimmedAlpha = 0.42f;

    // One begin-gesture, set, end-gesture, so that the host records the write as automation.
    void writeAsGesture (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.beginChangeGesture();
        // setValueNotifyingHost takes a normalised value, so the plain source or tone value is
        // converted first.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        parameter.endChangeGesture();
    }

    // Used for the rows that share places: a hidden row is invisible, fully transparent and
    // disabled, so it can't take clicks from the row shown over it.
    void showState (juce::Component& control, bool visible, float alpha, bool enabled)
    {
        control.setVisible (visible);
        control.setAlpha (alpha);
        control.setEnabled (enabled);
    }

    // A dimmed control stays visible but is faded and cannot be used.
    void dimState (juce::Component& control, bool active, float inactiveAlpha)
    {
        control.setAlpha (active ? 1.0f : inactiveAlpha);
        control.setEnabled (active);
    }

    juce::String sourceName (int source)
    {
        switch (source)
        {
            case BandSource::internal: return "Int";
            case BandSource::external: return "Ext";
            case BandSource::mix:      return "Mix";
            // Band sources count up from firstBand, so firstBand + 2 shows as "Band 3", the same
            // numbering as the Source items.
            default:                   return "Band " + juce::String (source - BandSource::firstBand + 1);
        }
    }
}

//==============================================================================
void BandDetailComponent::rebuildSourceChoices()
{
    auto& box = sourceBox.combo;
    // The selection must match the processor's effective source, which may differ from the stored
    // parameter value.
    const auto current = processor.getBandEffectiveSource (band);
    auto chosenId = 0;

    // Clearing and refilling the box could otherwise reach sourceChoiceChanged and write the
    // source parameter mid-rebuild.
    suppressSourceCallback = true;
    box.clear (juce::dontSendNotification);
    sourceChoiceValues.clear();

    const auto addSourceChoice = [&] (const juce::String& text, int value)
    {
        sourceChoiceValues.add (value);
        // Item ids are 1-based and consecutive, so id k maps to sourceChoiceValues[k - 1].
        const auto id = sourceChoiceValues.size();
        box.addItem (text, id);

        if (value == current)
            chosenId = id;
    };

    addSourceChoice ("Int", BandSource::internal);
    addSourceChoice ("Ext", BandSource::external);
    addSourceChoice ("Mix", BandSource::mix);

    // Only bands whose key chain neither leads back here nor runs into a loop.
    for (int candidate = 0; candidate < numBands; ++candidate)
        if (processor.canUseBandAsSource (band, candidate))
            addSourceChoice ("Band " + juce::String (candidate + 1), BandSource::firstBand + candidate);

    // The current source matched no item, e.g. a key band that is no longer allowed; Int is
    // selected and written so box and parameter agree.
    if (chosenId == 0)
    {
        chosenId = 1;

        if (sourceParameter != nullptr)
            writeAsGesture (*sourceParameter, (float) BandSource::internal);
    }

    box.setSelectedId (chosenId, juce::dontSendNotification);
    suppressSourceCallback = false;

    // Assigned after filling, so only later user picks reach sourceChoiceChanged.
    box.onChange = [this] { sourceChoiceChanged(); };
    // Stored so the timer does not rebuild again until the routing or the shown band changes.
    sourceSignature = computeSourceSignature();
}

void BandDetailComponent::sourceChoiceChanged()
{
    if (suppressSourceCallback)
        return;

    const auto id = sourceBox.combo.getSelectedId();

    // An id of 0 means nothing is selected; it and any id outside the list write nothing.
    if (id >= 1 && id <= sourceChoiceValues.size())
        setSourceParameter (sourceChoiceValues[id - 1]);

    // Refreshed at once rather than on the next tick, so the dimming follows the pick immediately.
    refreshControlStates();
}

void BandDetailComponent::setSourceParameter (int source)
{
    if (sourceParameter != nullptr)
        writeAsGesture (*sourceParameter, (float) source);
}

// A hash of the shown band and all six effective sources. Unsigned arithmetic, so that its
// wrap-around is defined; the stored value is the wrapped one.
int BandDetailComponent::computeSourceSignature() const
{
    // Seeding with band + 1 makes the same routing give a different signature for a different
    // shown band, so a band change also triggers a rebuild.
    auto signature = static_cast<uint32_t> (band + 1);

    for (int b = 0; b < numBands; ++b)
        signature = signature * 31u + static_cast<uint32_t> (processor.getBandEffectiveSource (b));

    return static_cast<int32_t> (signature);
}

//==============================================================================
void BandDetailComponent::refreshControlStates()
{
    const auto source = processor.getBandEffectiveSource (band);
    // Key filters apply only to Ext or Mix keys, and SC Mix only to Mix; tone is allowed for any
    // source below firstBand.
    const auto keyFilters = source == BandSource::external || source == BandSource::mix;
    const auto scMix = source == BandSource::mix;
    const auto midSide = isMidSideImage();
    const auto toneAllowed = source < BandSource::firstBand;

    // A band keyed by another band never runs its tone shaper, so its switch goes off.
    if (! toneAllowed && toneModeParameter != nullptr && toneModeParameter->getValue() > 0.5f)
        writeAsGesture (*toneModeParameter, 0.0f);

    // Tone rows show only when tone is allowed and the processor reports the shaper active.
    const auto tone = toneAllowed && processor.isToneShaperActive (band);

    // The tone shaper's Depth and Sharpness take the places of Threshold and Ratio.
    for (auto* row : { &thresholdRow, &ratioRow })
        showState (*row, ! tone, tone ? 0.0f : 1.0f, ! tone);

    for (auto* row : { &depthRow, &sharpnessRow })
        showState (*row, tone, tone ? 1.0f : 0.0f, tone);

    for (auto* row : { &attackRow, &releaseRow })
    {
        row->setAlpha (1.0f);
        row->setEnabled (true);
    }

    // Knee dims while the tone shaper is shown.
    dimState (kneeRow, ! tone, dimmedAlpha);
    dimState (keyHpRow, keyFilters, dimmedKeyFilterAlpha);
    dimState (keyLpRow, keyFilters, dimmedKeyFilterAlpha);
    dimState (scMixRow, scMix, dimmedAlpha);
    dimState (msBiasRow, midSide, dimmedAlpha);
    // The same rule as the " INV" mark in the status line: no inverse on an internal key, and none
    // in tone mode.
    dimState (invScButton, ! tone && source != BandSource::internal, dimmedAlpha);
    dimState (toneButton, toneAllowed, dimmedAlpha);
}

void BandDetailComponent::updateLinkLabel()
{
    stereoLinkRow.label.setText (isMidSideImage() ? "M/S Link" : "Stereo Link", juce::dontSendNotification);
}

void BandDetailComponent::updateStatusLine()
{
    const auto source = processor.getBandEffectiveSource (band);
    // INV is shown only when the inverse is on and the key is not internal.
    const auto inverse = processor.isInverseSidechainOn (band) && source != BandSource::internal ? " INV" : "";

    const auto toneActive = processor.isToneShaperActive (band);
    // In tone mode the status shows the curve minimum instead of the gain change.
    auto change = toneActive ? processor.getBandToneCurveMin (band) : processor.getBandGainChangeDb (band);

    // Changes that would show as 0.0 show without a sign.
    if (std::abs (change) < 0.05f)
        change = 0.0f;

    // E.g. -0.04 becomes "GC 0.0", and 2.34 becomes "GC +2.3".
    const auto value = juce::String (toneActive ? "TONE " : "GC ") + (change > 0.0f ? "+" : "") + juce::String (change, 1);
    const auto output = juce::String (processor.getBandOutputLevelDb (band), 1);
    const auto key = juce::String (processor.getBandKeyLevelDb (band), 1);

    // E.g. "SRC Int   GC -3.2 dB   OUT -12.0 dB   KEY -18.4 dB".
    statusLine.setText ("SRC " + sourceName (source) + inverse + "   " + value + " dB   OUT " + output
                            + " dB   KEY " + key + " dB",
                        juce::dontSendNotification);
}

//==============================================================================
void BandDetailComponent::timerCallback()
{
    // The Source box is refilled only when some band's routing changed, not on every tick.
    if (computeSourceSignature() != sourceSignature)
        rebuildSourceChoices();

    // These run every tick, since the image mode, the tone state and the levels can change without
    // any action in this panel.
    updateLinkLabel();
    refreshControlStates();
    updateStatusLine();
}
