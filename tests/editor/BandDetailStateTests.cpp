/*
 * Tests how the band detail panel's Source box, control states and status line follow the band
 * parameters. Each test writes parameters as a host would, or through the Source box. It then
 * either shows a band with showBand or calls the panel's timer callback through the probe, and
 * checks what the panel displays. In the editor test nothing changes until that tick. A
 * ProcessorAccess specialisation writes a band's meter values straight into the processor, so the
 * status line can be checked against known numbers.
 */
#include "BandDetailHarness.h"

struct StatusLineTag;

// Publishes a band's meters as the audio thread would.
template <>
struct ProcessorAccess<StatusLineTag>
{
    // Fills the four per-band stores the status line reports, indexed by zero-based band; the
    // tests read them back through the panel's tick.
    static void publish (OstravelleAudioProcessor& p, int band, float gainChangeDb, float toneCurveMinDb,
                         float outputDb, float keyDb)
    {
        p.bandGainChangeDb.store ((size_t) band, gainChangeDb);
        p.bandToneCurveMin.store ((size_t) band, toneCurveMinDb);
        p.bandOutputLevelDb.store ((size_t) band, outputDb);
        p.bandKeyLevelDb.store ((size_t) band, keyDb);
    }
};

namespace
{
    // In these tests the source values 0, 1 and 2 mean Int, Ext and Mix, and bandKey (0) means
    // keyed from Band 1.
    constexpr int bandKey (int band) { return BandSource::firstBand + band; }

    // Item texts in box order, so whole lists can be compared at once.
    std::vector<juce::String> itemsOf (juce::ComboBox& box)
    {
        std::vector<juce::String> items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.push_back (box.getItemText (i));
        return items;
    }

    // Item ids in the same order; compared with countFromOne to check they run 1, 2, 3 without
    // gaps.
    std::vector<int> idsOf (juce::ComboBox& box)
    {
        std::vector<int> ids;
        for (int i = 0; i < box.getNumItems(); ++i)
            ids.push_back (box.getItemId (i));
        return ids;
    }

    // 1 through n, e.g. {1, 2, 3} for n = 3.
    std::vector<int> countFromOne (size_t n)
    {
        std::vector<int> ids (n);
        std::iota (ids.begin(), ids.end(), 1);
        return ids;
    }

    struct SourceBoxCase
    {
        const char* name;
        // Zero-based band shown in the panel; sources holds the raw source value of every band,
        // with index 0 being Band 1.
        int shownBand;
        std::array<int, numBands> sources;
        std::vector<juce::String> items;
        juce::String selected;
    };
}

//==============================================================================
// The Source box offers only the keys that keep the routing free of loops, with ids counted
// from 1 in item order, and selects the band's effective source.
TEST_F (BandDetailFixture, SourceBoxOffersTheKeysThatMakeNoLoop)
{
    // In every case the box leaves out the shown band and each band whose key chain leads back to
    // it. Seen from band 3 in the chain case, Band 1 and Band 2 both end at band 3 and are
    // dropped. A stored loop such as 1 > 2 > 1 is shown as Int.
    const SourceBoxCase cases[] {
        { "every band Int", 0, { 0, 0, 0, 0, 0, 0 },
          { "Int", "Ext", "Mix", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6" }, "Int" },
        { "band 2 keyed from band 1", 0, { 0, bandKey (0), 0, 0, 0, 0 },
          { "Int", "Ext", "Mix", "Band 3", "Band 4", "Band 5", "Band 6" }, "Int" },
        { "chain 1 > 2 > 3 > Ext, seen from band 1", 0, { bandKey (1), bandKey (2), 1, 0, 0, 0 },
          { "Int", "Ext", "Mix", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6" }, "Band 2" },
        { "chain 1 > 2 > 3 > Ext, seen from band 3", 2, { bandKey (1), bandKey (2), 1, 0, 0, 0 },
          { "Int", "Ext", "Mix", "Band 4", "Band 5", "Band 6" }, "Ext" },
        { "loop 1 > 2 > 1, seen from band 1", 0, { bandKey (1), bandKey (0), 0, 0, 0, 0 },
          { "Int", "Ext", "Mix", "Band 3", "Band 4", "Band 5", "Band 6" }, "Int" },
        { "band 6 keyed from band 5 with band 5 Mix", 5, { 0, 0, 0, 0, 2, bandKey (4) },
          { "Int", "Ext", "Mix", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5" }, "Band 5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All bands are written in each case, so no routing from the case before survives.
        for (int b = 0; b < numBands; ++b)
            setFromHost (b, "source", (float) c.sources[(size_t) b]);

        // No tick runs in this test: showing the band is what refills the box and selects its
        // item.
        showBand (c.shownBand);
        auto& box = probe.sourceBox();

        EXPECT_EQ (itemsOf (box), c.items);
        // Ids follow item order, not the source they stand for. Band 3 is id 5 when every band is
        // Int, but id 4 once Band 2 drops out.
        EXPECT_EQ (idsOf (box), countFromOne (c.items.size()));
        EXPECT_EQ (box.getText(), c.selected);
    }
}

// A choice in the Source box writes the band's "source" inside one gesture and updates the
// control states at once; the next tick refills the box for the new routing.
TEST_F (BandDetailFixture, SourceChoiceWritesTheParameterInOneGesture)
{
    auto& box = probe.sourceBox();
    // Ids shift with the routing, so the guard pins what id 5 means before it is selected.
    ASSERT_EQ (box.getItemText (4), "Band 3");
    ASSERT_EQ (box.getItemId (4), 5);

    GestureRecorder recorder (parameterOf (0, "source"));
    // Synchronous notification runs the box's change handling before the checks below.
    box.setSelectedId (5, juce::sendNotificationSync);

    EXPECT_EQ (recorder.gesturesBegun, 1);
    EXPECT_EQ (recorder.gesturesEnded, 1);
    EXPECT_EQ (recorder.valuesSet, 1);
    EXPECT_EQ (recorder.valuesSetOutsideGestures, 0);
    // The id is turned into the source value of the item it names: the key for Band 3.
    EXPECT_EQ (valueOf (0, "source"), (float) bandKey (2));

    // The control states change without a tick. A band keyed by another band gets Inv SC enabled
    // and the tone switch disabled, matching the band-key row of the control state table.
    EXPECT_TRUE (probe.invScButton().isEnabled());
    EXPECT_FALSE (probe.toneButton().isEnabled());

    probe.tick();
    // After the tick the box still holds Band 3 among the same eight items. Band 1 keying from
    // band 3 forms no loop from band 1's side.
    EXPECT_EQ (box.getText(), "Band 3");
    EXPECT_EQ (box.getNumItems(), 8);
    EXPECT_EQ (recorder.valuesSet, 1) << "the refill writes nothing";

    // Band 3 may no longer take band 1 as its key.
    showBand (2);
    EXPECT_EQ (itemsOf (box), (std::vector<juce::String> { "Int", "Ext", "Mix", "Band 2", "Band 4", "Band 5", "Band 6" }));
}

//==============================================================================
namespace
{
    struct ControlStateCase
    {
        const char* name;
        int source;
        bool toneMode;
        bool toneShown;    // Depth and Sharpness in place of Threshold and Ratio
        // These four flags say whether a dimmed control is active: Key HP and LP, SC Mix, Inv SC
        // and the tone switch.
        bool keyFilters;
        bool scMix;
        bool invSc;
        bool toneSwitch;
    };

    // Checks the three properties that together make up a control's state; hidden rows are
    // expected at alpha 0 and disabled.
    void expectState (juce::Component& control, bool visible, float alpha, bool enabled)
    {
        EXPECT_EQ (control.isVisible(), visible);
        EXPECT_NEAR (control.getAlpha(), alpha, 0.5f / 255.0f) << "JUCE keeps the alpha in 8 bits";
        EXPECT_EQ (control.isEnabled(), enabled);
    }

    // A dimmed control stays visible. Active means alpha 1 and enabled; inactive means the given
    // alpha and disabled, e.g. 0.38 for the key filters and 0.42 elsewhere.
    void expectDimmed (juce::Component& control, bool active, float dimmedAlpha)
    {
        expectState (control, true, active ? 1.0f : dimmedAlpha, active);
    }
}

// Band 1's controls for each key source, image and tone mode, set as a host would, after one tick.
TEST_F (BandDetailFixture, ControlStatesFollowKeySourceImageAndToneMode)
{
    // Band 1 keyed from Band 2.
    const auto otherBand = bandKey (1);

    // Key filters work only for Ext and Mix, and SC Mix only for Mix. Inv SC works for any source
    // but Int unless tone mode is in effect. The tone switch works for all but a band key. In the
    // last row tone mode is asked for yet not shown, because the tick switches it off.
    const ControlStateCase cases[] {
        //  name                      source       tone   shown  keyFlt scMix  invSc  toneSw
        { "Int",                      0,           false, false, false, false, false, true },
        { "Int, tone",                0,           true,  true,  false, false, false, true },
        { "Ext",                      1,           false, false, true,  false, true,  true },
        { "Ext, tone",                1,           true,  true,  true,  false, false, true },
        { "Mix",                      2,           false, false, true,  true,  true,  true },
        { "Mix, tone",                2,           true,  true,  true,  true,  false, true },
        { "band 2",                   otherBand,   false, false, false, false, true,  false },
        { "band 2, tone switched off", otherBand,  true,  false, false, false, true,  false },
    };

    for (const auto& c : cases)
    {
        // Each case runs under both images; of the checks below, only M/S Bias and the link row's
        // title depend on it.
        for (const auto midSide : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (midSide ? ", M/S" : ", Stereo"));
            // Every iteration rewrites all three, so each row sets its own parameters rather than
            // inherit them.
            setFromHost (0, "source", (float) c.source);
            setFromHost (0, "tone_mode", c.toneMode ? 1.0f : 0.0f);
            setFromHost (0, "image", midSide ? 1.0f : 0.0f);

            // The recorder starts after the host writes, so it sees only what the tick itself
            // writes to tone_mode.
            GestureRecorder toneMode (parameterOf (0, "tone_mode"));
            probe.tick();

            const auto tone = c.toneShown;
            // Threshold and Ratio are hidden at alpha 0 and disabled while Depth and Sharpness
            // take their place. toneShown drives this, not toneMode, so a switched-off tone mode
            // keeps Threshold and Ratio.
            expectState (probe.thresholdRow(), ! tone, tone ? 0.0f : 1.0f, ! tone);
            expectState (probe.ratioRow(), ! tone, tone ? 0.0f : 1.0f, ! tone);
            expectState (probe.depthRow(), tone, tone ? 1.0f : 0.0f, tone);
            expectState (probe.sharpnessRow(), tone, tone ? 1.0f : 0.0f, tone);
            // Knee dims while the tone rows are shown.
            expectDimmed (probe.kneeRow(), ! tone, 0.42f);
            expectDimmed (probe.keyHpRow(), c.keyFilters, 0.38f);
            expectDimmed (probe.keyLpRow(), c.keyFilters, 0.38f);
            expectDimmed (probe.scMixRow(), c.scMix, 0.42f);
            expectDimmed (probe.msBiasRow(), midSide, 0.42f);
            expectDimmed (probe.invScButton(), c.invSc, 0.42f);
            expectDimmed (probe.toneButton(), c.toneSwitch, 0.42f);
            EXPECT_EQ (probe.stereoLinkRow().label.getText(), midSide ? "M/S Link" : "Stereo Link");

            // These controls stay fully shown and enabled in every case.
            for (auto* control : std::initializer_list<juce::Component*> {
                     &probe.attackRow(), &probe.releaseRow(), &probe.gainRow(), &probe.mixRow(), &probe.stereoLinkRow(),
                     &probe.listenButton(), &probe.soloButton(), &probe.bypassButton(),
                     &probe.sourceCombo(), &probe.detectorCombo(), &probe.imageCombo() })
                expectState (*control, true, 1.0f, true);

            // A band keyed by another band gets its tone mode switched off, as automation.
            const auto switchedOff = c.toneMode && ! c.toneSwitch;
            // Exactly one begin and one end when the tick switches tone mode off, and none
            // otherwise.
            EXPECT_EQ (toneMode.gesturesBegun, switchedOff ? 1 : 0);
            EXPECT_EQ (toneMode.gesturesEnded, switchedOff ? 1 : 0);
            EXPECT_EQ (toneMode.valuesSetOutsideGestures, 0);
            // tone_mode stays 1 only where tone mode was asked for and the switch is allowed.
            // "band 2, tone switched off" ends at 0, and the button follows.
            EXPECT_EQ (valueOf (0, "tone_mode"), c.toneMode && c.toneSwitch ? 1.0f : 0.0f);
            EXPECT_EQ (probe.toneButton().getToggleState(), c.toneMode && c.toneSwitch);
        }
    }
}

//==============================================================================
// Changes that the host, automation or a preset makes reach the Source box, the control states
// and the status line with the next tick. Band 6's routing signature wraps around.
TEST_F (EditorFixture, DetailPanelFollowsChangesMadeBehindItsBack)
{
    openEditor();
    // Band 6, counted from zero; the probe reaches the editor's own detail panel.
    editor->selectBand (5);
    BandDetailProbe probe { BandDetailProbe::detailOf (*editor) };
    auto& box = probe.sourceBox();

    // Host writes: Band 6 keyed from Band 1, M/S image, and inverse sidechain on.
    setBandParameter (*processor, 5, "source", (float) bandKey (0));
    setBandParameter (*processor, 5, "image", 1.0f);
    setBandParameter (*processor, 5, "inverse_sc", 1.0f);
    EXPECT_EQ (box.getText(), "Int") << "nothing changes before the tick";

    probe.tick();
    // After one tick the box reads Band 1, and the band key disables the tone switch and the key
    // filters. M/S enables M/S Bias and renames the link row. The status line shows INV because
    // the source is not Int.
    EXPECT_EQ (box.getText(), "Band 1");
    EXPECT_FALSE (probe.toneButton().isEnabled());
    EXPECT_FALSE (probe.keyHpRow().isEnabled());
    EXPECT_TRUE (probe.msBiasRow().isEnabled());
    EXPECT_EQ (probe.stereoLinkRow().label.getText(), "M/S Link");
    EXPECT_EQ (probe.statusLine().getText(), "SRC Band 1 INV   GC 0.0 dB   OUT -96.0 dB   KEY -96.0 dB");

    // Back to Int with tone mode on and Stereo; inverse_sc is left at 1.
    setBandParameter (*processor, 5, "source", 0.0f);
    setBandParameter (*processor, 5, "tone_mode", 1.0f);
    setBandParameter (*processor, 5, "image", 0.0f);

    probe.tick();
    EXPECT_EQ (box.getText(), "Int");
    EXPECT_TRUE (probe.depthRow().isVisible());
    EXPECT_FALSE (probe.thresholdRow().isVisible());
    EXPECT_FALSE (probe.msBiasRow().isEnabled());
    EXPECT_EQ (probe.stereoLinkRow().label.getText(), "Stereo Link");
    // With the source Int the INV mark is gone, although inverse_sc is still on. Tone mode shows
    // TONE in place of GC.
    EXPECT_EQ (probe.statusLine().getText(), "SRC Int   TONE 0.0 dB   OUT -96.0 dB   KEY -96.0 dB");

    // Another band's routing changes what this band may take as its key.
    setBandParameter (*processor, 1, "source", (float) bandKey (5));
    probe.tick();
    // Band 2 now keys from Band 6, so Band 6 may not take Band 2; Band 6 is left out as the band
    // shown.
    EXPECT_EQ (itemsOf (box), (std::vector<juce::String> { "Int", "Ext", "Mix", "Band 1", "Band 3", "Band 4", "Band 5" }));
}

//==============================================================================
TEST_F (BandDetailFixture, StatusLineReadsSourceGainChangeAndLevels)
{
    // Each case covers one rule of the line: one decimal place, a plus sign on a positive gain
    // change, and -0.04 rounding to 0.0 with no sign. INV appears only when the source is not Int.
    // In tone mode, TONE shows the tone curve minimum while the gain change goes unshown, e.g.
    // -4.26 reads -4.3 though gainChange is -6.
    const struct
    {
        const char* name;
        int source;
        bool inverse, toneMode;
        float gainChange, toneCurveMin, output, key;
        const char* text;
    } cases[] {
        { "no audio", 0, false, false, 0.0f, 0.0f, -96.0f, -96.0f, "SRC Int   GC 0.0 dB   OUT -96.0 dB   KEY -96.0 dB" },
        { "tiny cut", 0, false, false, -0.04f, 0.0f, -96.0f, -96.0f, "SRC Int   GC 0.0 dB   OUT -96.0 dB   KEY -96.0 dB" },
        { "boost", 0, false, false, 1.5f, 0.0f, -12.34f, -20.06f, "SRC Int   GC +1.5 dB   OUT -12.3 dB   KEY -20.1 dB" },
        { "cut", 0, false, false, -3.24f, 0.0f, -6.0f, -3.0f, "SRC Int   GC -3.2 dB   OUT -6.0 dB   KEY -3.0 dB" },
        { "inverse, Ext", 1, true, false, -3.24f, 0.0f, -6.0f, -3.0f, "SRC Ext INV   GC -3.2 dB   OUT -6.0 dB   KEY -3.0 dB" },
        { "inverse, Int", 0, true, false, -3.24f, 0.0f, -6.0f, -3.0f, "SRC Int   GC -3.2 dB   OUT -6.0 dB   KEY -3.0 dB" },
        { "Mix", 2, false, false, 0.0f, 0.0f, -96.0f, -96.0f, "SRC Mix   GC 0.0 dB   OUT -96.0 dB   KEY -96.0 dB" },
        { "band 3, inverse", bandKey (2), true, false, 0.0f, 0.0f, -96.0f, -96.0f, "SRC Band 3 INV   GC 0.0 dB   OUT -96.0 dB   KEY -96.0 dB" },
        { "tone", 0, false, true, -6.0f, -4.26f, -10.0f, -10.0f, "SRC Int   TONE -4.3 dB   OUT -10.0 dB   KEY -10.0 dB" },
        { "tone, no cut", 1, false, true, -6.0f, 0.02f, -10.0f, -10.0f, "SRC Ext   TONE 0.0 dB   OUT -10.0 dB   KEY -10.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // All three settings are rewritten in each case so none carries over from the case before.
        setFromHost (0, "source", (float) c.source);
        setFromHost (0, "inverse_sc", c.inverse ? 1.0f : 0.0f);
        setFromHost (0, "tone_mode", c.toneMode ? 1.0f : 0.0f);
        // Meter values go in after the parameters and are read by the single tick below.
        ProcessorAccess<StatusLineTag>::publish (*processor, 0, c.gainChange, c.toneCurveMin, c.output, c.key);

        probe.tick();
        EXPECT_EQ (probe.statusLine().getText(), c.text);
    }
}
