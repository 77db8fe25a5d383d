/*
 * Google Test checks of the band detail panel. The first group checks that each bound control
 * moves exactly its own parameter of the shown band. It also checks that the rows show their texts
 * at default values, and that selecting the shown band again rebinds every control and restores
 * its text functions. The second group checks layout geometry at a normal size, at small bodies
 * where rows shrink to zero height, and at sizes too narrow for the controls. The helpers compare
 * snapshots of the processor's stored values taken before and after a control moves, through the
 * probe's accessors.
 */
#include "BandDetailHarness.h"

namespace
{
    // Every bound control with the band parameter it must move, in binding order.
    struct BoundControl
    {
        // Joined with the band index by makeBandParamID to give the expected parameter ID.
        const char* suffix;
        // An accessor for the probe, so one table serves every probe instance.
        juce::Component& (*control) (BandDetailProbe&);
    };

    // 21 entries, matching the attachment count the tests expect; the source combo is not in the
    // table.
    const BoundControl boundControls[] {
        { "detector", [] (BandDetailProbe& p) -> juce::Component& { return p.detectorCombo().combo; } },
        { "image", [] (BandDetailProbe& p) -> juce::Component& { return p.imageCombo().combo; } },
        { "inverse_sc", [] (BandDetailProbe& p) -> juce::Component& { return p.invScButton(); } },
        { "tone_mode", [] (BandDetailProbe& p) -> juce::Component& { return p.toneButton(); } },
        { "threshold", [] (BandDetailProbe& p) -> juce::Component& { return p.thresholdRow().slider; } },
        { "ratio", [] (BandDetailProbe& p) -> juce::Component& { return p.ratioRow().slider; } },
        { "attack", [] (BandDetailProbe& p) -> juce::Component& { return p.attackRow().slider; } },
        { "release", [] (BandDetailProbe& p) -> juce::Component& { return p.releaseRow().slider; } },
        { "knee", [] (BandDetailProbe& p) -> juce::Component& { return p.kneeRow().slider; } },
        { "gain", [] (BandDetailProbe& p) -> juce::Component& { return p.gainRow().slider; } },
        { "key_hp", [] (BandDetailProbe& p) -> juce::Component& { return p.keyHpRow().slider; } },
        { "key_lp", [] (BandDetailProbe& p) -> juce::Component& { return p.keyLpRow().slider; } },
        { "mix", [] (BandDetailProbe& p) -> juce::Component& { return p.scMixRow().slider; } },
        { "wet", [] (BandDetailProbe& p) -> juce::Component& { return p.mixRow().slider; } },
        { "stereo_link", [] (BandDetailProbe& p) -> juce::Component& { return p.stereoLinkRow().slider; } },
        { "tone_depth", [] (BandDetailProbe& p) -> juce::Component& { return p.depthRow().slider; } },
        { "tone_sharpness", [] (BandDetailProbe& p) -> juce::Component& { return p.sharpnessRow().slider; } },
        { "ms_bias", [] (BandDetailProbe& p) -> juce::Component& { return p.msBiasRow().slider; } },
        { "listen", [] (BandDetailProbe& p) -> juce::Component& { return p.listenButton(); } },
        { "solo", [] (BandDetailProbe& p) -> juce::Component& { return p.soloButton(); } },
        { "bypass", [] (BandDetailProbe& p) -> juce::Component& { return p.bypassButton(); } },
    };

    // Moves a control to another value, with or without telling its listeners (the attachment).
    void moveControl (juce::Component& control, juce::NotificationType notification)
    {
        // Sliders go to 37 percent of their range, buttons flip, and combos swap index 0 and 1.
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            slider->setValue (slider->getMinimum() + 0.37 * (slider->getMaximum() - slider->getMinimum()), notification);
        else if (auto* button = dynamic_cast<juce::ToggleButton*> (&control))
            button->setToggleState (! button->getToggleState(), notification);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
            box->setSelectedItemIndex (1 - box->getSelectedItemIndex(), notification);
        else
            FAIL() << "not a bound control";
    }

    // Whether a control shows the value of a parameter (in its own units).
    bool controlShows (juce::Component& control, float value)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            return std::abs (slider->getValue() - value) <= 1.0e-4 * juce::jmax (1.0, std::abs ((double) value));
        if (auto* button = dynamic_cast<juce::ToggleButton*> (&control))
            return button->getToggleState() == readSwitch (value);
        if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
            return box->getSelectedItemIndex() == readChoice (value);
        // Any other kind of component never counts as showing the value.
        return false;
    }

    std::vector<juce::String> parameterIds (OstravelleAudioProcessor& processor)
    {
        std::vector<juce::String> ids;
        for (auto* parameter : processor.getParameters())
            ids.push_back (static_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID);
        return ids;
    }

    // Moving each control changes exactly one parameter of the processor: its own, of the band shown.
    void expectEachControlMovesItsParameter (BandDetailProbe& probe, OstravelleAudioProcessor& processor, int band)
    {
        const auto ids = parameterIds (processor);

        for (const auto& bound : boundControls)
        {
            SCOPED_TRACE (bound.suffix);
            const auto before = storedValues (processor);
            // A synchronous notification lets the attachment write the parameter before the
            // snapshot below is taken.
            moveControl (bound.control (probe), juce::sendNotificationSync);
            const auto after = storedValues (processor);

            std::vector<juce::String> changed;
            for (size_t i = 0; i < ids.size(); ++i)
                if (before[i] != after[i])
                    changed.push_back (ids[i]);

            // Fails if the control is bound to another band, moves nothing, or moves a second
            // parameter.
            EXPECT_EQ (changed, std::vector<juce::String> { OstravelleAudioProcessor::makeBandParamID (band, bound.suffix) });
        }
    }

    // Each row's text at the band parameters' defaults.
    const std::pair<const char*, const char*> defaultRowTexts[] {
        { "Threshold", "-24.0 dB" }, { "Ratio +/-", "2.50" }, { "Attack", "12.0 ms" }, { "Release", "120.0 ms" },
        { "Knee", "6.0 dB" }, { "Gain", "0.0 dB" }, { "Key HP", "20 Hz" }, { "Key LP", "20000 Hz" },
        { "SC Mix", "Int 50 / Ext 50" }, { "Stereo Link", "100 %" }, { "M/S Bias", "Mid 50 / Side 50" },
        { "Mix", "100 %" }, { "Depth", "45 %" }, { "Sharpness", "50 %" },
    };

    void expectDefaultRowTexts (BandDetailProbe& probe)
    {
        for (const auto& [title, text] : defaultRowTexts)
        {
            SCOPED_TRACE (title);
            // The ASSERT returns from this helper, so a missing row skips the checks of the rows
            // after it.
            auto* row = findRow (probe, title);
            ASSERT_NE (row, nullptr);
            auto* box = textBoxOf (row->slider);
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getText(), text);
        }
    }
}

TEST_F (BandDetailFixture, ShowsBandOneBoundRightAfterConstruction)
{
    EXPECT_EQ (panel->bandTitle.getText(), "Band 1");
    // One attachment per entry of boundControls.
    EXPECT_EQ (probe.boundAttachments(), 21);
    expectDefaultRowTexts (probe);
    // Band index 0 is shown as "Band 1".
    expectEachControlMovesItsParameter (probe, *processor, 0);
}

TEST_F (EditorFixture, DetailPanelControlsMoveTheParametersOfTheSelectedBand)
{
    openEditor();
    editor->selectBand (3);

    BandDetailProbe probe { BandDetailProbe::detailOf (*editor) };
    // selectBand(3) shows the one-based title "Band 4".
    EXPECT_EQ (probe.panel.bandTitle.getText(), "Band 4");
    expectEachControlMovesItsParameter (probe, *processor, 3);
}

// Selecting the band already shown makes every attachment anew, which puts each control back on
// its parameter's value, and puts the value texts on again.
TEST_F (EditorFixture, SelectingTheShownBandRebindsEveryControlAndItsTexts)
{
    openEditor();
    editor->selectBand (2);
    BandDetailProbe probe { BandDetailProbe::detailOf (*editor) };

    // Moved without notification, the controls drift from their parameters while the parameters
    // keep their values.
    for (const auto& bound : boundControls)
        moveControl (bound.control (probe), juce::dontSendNotification);

    for (auto* row : probe.sliderRows())
    {
        // Stale text functions reveal whether rebinding installs fresh ones.
        row->slider.textFromValueFunction = [] (double) { return juce::String ("stale"); };
        row->slider.valueFromTextFunction = [] (const juce::String&) { return 0.0; };
    }

    editor->selectBand (2);

    EXPECT_EQ (probe.boundAttachments(), 21);

    for (const auto& bound : boundControls)
    {
        SCOPED_TRACE (bound.suffix);
        // Each control must be back on its parameter's value after the rebind.
        EXPECT_TRUE (controlShows (bound.control (probe), getParameter (*processor, OstravelleAudioProcessor::makeBandParamID (2, bound.suffix))));
    }

    expectDefaultRowTexts (probe);
    // Rebinding must clear the lambda set above, so that typed text is parsed the default way.
    EXPECT_FALSE (probe.scMixRow().slider.valueFromTextFunction) << "SC Mix reads typed text with JUCE's default";
}

//==============================================================================
TEST_F (BandDetailFixture, LaysOutTheHeaderTheControlRowAndTwoColumnsOfRows)
{
    // Body height 252 - 90 = 162 = 6 rows of 22 plus 5 gaps of 6; the columns are 16 + 413 + 10 =
    // 439, and 439 + 413 = 852 leaves a 16-pixel right margin.
    panel->setSize (868, 252);

    // The Depth and Sharpness rows share the Threshold and Ratio slots, and the buttons step by 67
    // (65 wide plus a 2-pixel gap).
    const struct { const char* name; juce::Component* component; juce::Rectangle<int> bounds; } expected[] {
        { "bandTitle", &panel->bandTitle, { 16, 16, 96, 18 } },
        { "statusLine", &probe.statusLine(), { 112, 16, 740, 18 } },
        { "sourceCombo", &probe.sourceCombo(), { 16, 38, 118, 30 } },
        { "detectorCombo", &probe.detectorCombo(), { 140, 38, 118, 30 } },
        { "imageCombo", &probe.imageCombo(), { 264, 38, 118, 30 } },
        { "invScButton", &probe.invScButton(), { 388, 46, 65, 22 } },
        { "toneButton", &probe.toneButton(), { 455, 46, 65, 22 } },
        { "listenButton", &probe.listenButton(), { 522, 46, 65, 22 } },
        { "soloButton", &probe.soloButton(), { 589, 46, 65, 22 } },
        { "bypassButton", &probe.bypassButton(), { 656, 46, 65, 22 } },
        { "thresholdRow", &probe.thresholdRow(), { 16, 74, 413, 22 } },
        { "ratioRow", &probe.ratioRow(), { 16, 102, 413, 22 } },
        { "attackRow", &probe.attackRow(), { 16, 130, 413, 22 } },
        { "releaseRow", &probe.releaseRow(), { 16, 158, 413, 22 } },
        { "kneeRow", &probe.kneeRow(), { 16, 186, 413, 22 } },
        { "gainRow", &probe.gainRow(), { 16, 214, 413, 22 } },
        { "keyHpRow", &probe.keyHpRow(), { 439, 74, 413, 22 } },
        { "keyLpRow", &probe.keyLpRow(), { 439, 102, 413, 22 } },
        { "scMixRow", &probe.scMixRow(), { 439, 130, 413, 22 } },
        { "stereoLinkRow", &probe.stereoLinkRow(), { 439, 158, 413, 22 } },
        { "msBiasRow", &probe.msBiasRow(), { 439, 186, 413, 22 } },
        { "mixRow", &probe.mixRow(), { 439, 214, 413, 22 } },
        { "depthRow", &probe.depthRow(), { 16, 74, 413, 22 } },
        { "sharpnessRow", &probe.sharpnessRow(), { 16, 102, 413, 22 } },
    };

    for (const auto& e : expected)
        EXPECT_EQ (e.component->getBounds().toString(), e.bounds.toString()) << e.name;
}

// The body is what is left below the header, the control row and their gaps (90 pixels with
// the margins): six rows and five gaps of 6 share it, and a body under 36 pixels gives rows of
// no height.
TEST_F (BandDetailFixture, RowsShareTheBodyAndNeverGetANegativeSize)
{
    // Row height is (body - 30) / 6 rounded down: 36 gives 1, 35 gives 0, 173 gives 23, and 10
    // gives 0.
    const struct { int width, height, rowHeight; } cases[] {
        { 868, 90 + 36, 1 }, { 868, 90 + 35, 0 }, { 868, 90 + 173, 23 }, { 868, 90 + 10, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        panel->setSize (c.width, c.height);

        for (auto* row : probe.sliderRows())
            EXPECT_EQ (row->getHeight(), c.rowHeight) << row->label.getText();

        // The tone rows track the threshold and ratio slots at every size.
        EXPECT_EQ (probe.depthRow().getBounds(), probe.thresholdRow().getBounds());
        EXPECT_EQ (probe.sharpnessRow().getBounds(), probe.ratioRow().getBounds());
    }

    // A 10-pixel body: empty rows, each below the gap after the one above while height is left.
    std::vector<int> tops;
    for (auto* row : { &probe.thresholdRow(), &probe.ratioRow(), &probe.attackRow(),
                       &probe.releaseRow(), &probe.kneeRow(), &probe.gainRow() })
        tops.push_back (row->getY());
    // The body runs from 74 to 84: a full 6-pixel gap puts Ratio at 80, the next gap is cut to 4,
    // and the remaining rows sit at 84.
    EXPECT_EQ (tops, (std::vector<int> { 74, 80, 84, 84, 84, 84 }));

    // Too narrow for the control row or the columns: the later controls get no width at all.
    for (const auto& size : { juce::Point<int> { 300, 252 }, juce::Point<int> { 30, 30 }, juce::Point<int> { 0, 0 } })
    {
        SCOPED_TRACE (size.toString());
        panel->setSize (size.x, size.y);

        for (auto* child : panel->getChildren())
        {
            // No child may get a negative size, down to a 0 by 0 panel.
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }

        if (size.x == 300)
        {
            // At 300 wide: 300 - 16 - 264 = 20 pixels are left for imageCombo, and none for the
            // buttons after it.
            EXPECT_EQ (probe.imageCombo().getWidth(), 20);
            EXPECT_EQ (probe.bypassButton().getWidth(), 0);
        }
    }
}
