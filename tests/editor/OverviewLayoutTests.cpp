/*
 * Checks BandOverviewComponent's geometry and mouse handling. The cases cover the plot, meter
 * column and control layout at several sizes, the logarithmic frequency axis, the 24-pixel minimum
 * band column, the reach of the handles, clicks that select a band or grab a handle, hover
 * cursors, and switching the meters between peak and RMS. Most tests drive OverviewFixture's
 * standalone panel. One builds a whole editor to check that the window's selection and the panel
 * agree. The meter tests first run a sine through a prepared processor, so that peak and RMS
 * readings differ.
 */
#include "OverviewHarness.h"
#include "WindowAccess.h"

namespace
{
    using RectF = juce::Rectangle<float>;
    using RectI = juce::Rectangle<int>;

    struct PanelSizeCase
    {
        int width, height;
        RectF plot, meterColumn;
        RectI trim, in, out;
    };

    // Names each parameterised case by its size in the test output.
    std::ostream& operator<< (std::ostream& os, const PanelSizeCase& c) { return os << c.width << " x " << c.height; }

    class PanelSize : public OverviewFixture, public ::testing::WithParamInterface<PanelSizeCase> {};
}

TEST_P (PanelSize, PlacesThePlotTheMeterColumnAndItsControls)
{
    const auto& c = GetParam();
    // At 868 x 226 the plot spans x 12..768 and the 80-wide meter column starts 8 px later at 776.
    // The trim and the two 9-wide meters start 30 px below the plot's top. At the smallest sizes
    // the widths and heights collapse to 0 rather than going negative.
    openPanel (c.width, c.height);

    EXPECT_EQ (panel->getPlotArea(), c.plot);
    EXPECT_EQ (panel->getMeterColumn(), c.meterColumn);
    EXPECT_EQ (panel->trimSlider.getBounds(), c.trim);
    EXPECT_EQ (probe().inMeter().getBounds(), c.in);
    EXPECT_EQ (probe().outMeter().getBounds(), c.out);
}

// The window gives the overview 868 x 226 at its default size and 1368 x 250 at its largest;
// the small sizes show how the geometry collapses without going negative.
INSTANTIATE_TEST_SUITE_P (Sizes, PanelSize, ::testing::Values (
    PanelSizeCase { 868, 226, { 12, 10, 756, 198 }, { 776, 10, 80, 198 },
                    { 776, 40, 24, 154 }, { 821, 40, 9, 154 }, { 836, 40, 9, 154 } },
    PanelSizeCase { 1368, 250, { 12, 10, 1256, 222 }, { 1276, 10, 80, 222 },
                    { 1276, 40, 24, 178 }, { 1321, 40, 9, 178 }, { 1336, 40, 9, 178 } },
    PanelSizeCase { 100, 60, { 12, 10, 0, 32 }, { 12, 10, 76, 32 },
                    { 12, 40, 24, 0 }, { 57, 40, 9, 0 }, { 72, 40, 9, 0 } },
    PanelSizeCase { 60, 20, { 12, 10, 0, 0 }, { 12, 10, 36, 0 },
                    { 12, 40, 24, 0 }, { 48, 40, 0, 0 }, { 48, 40, 0, 0 } }));

TEST (OverviewGeometry, FrequencyAxisIsLogarithmicFromTwentyHertzToTwentyKilohertz)
{
    const RectF plot { 12, 10, 756, 198 };
    // x = left + width * log10(f / 20) / 3. For 200 Hz, a third of 756 gives 12 + 252 = 264.
    // 632.4555 Hz is the geometric middle of 20 Hz and 20 kHz, so it maps to 12 + 378 = 390. 5 Hz
    // and 96 kHz are clamped to the plot's edges.
    const std::pair<float, float> cases[] {
        { 20.0f, 12.0f }, { 20000.0f, 768.0f }, { 200.0f, 264.0f }, { 632.4555f, 390.0f },
        { 5.0f, 12.0f }, { 96000.0f, 768.0f }
    };

    for (const auto& [frequency, x] : cases)
        EXPECT_NEAR (BandOverviewComponent::frequencyToX (frequency, plot), x, 0.01f) << frequency << " Hz";
}

TEST_F (OverviewFixture, BandColumnsAreNeverNarrowerThan24Pixels)
{
    openPanel();

    // Three crossovers a hertz apart, and one at the top of the range (44.1 kHz: 19845 Hz).
    for (const auto& crossovers : { std::initializer_list<float> { 120, 400, 1200, 3500, 9000 },
                                    std::initializer_list<float> { 120, 500, 501, 502, 20000 } })
    {
        setCrossovers (crossovers);
        // There is one edge more than there are bands. Band b's column starts at edge b's x and is
        // max(gap, 24) wide, so with 500, 501 and 502 Hz the sub-pixel bands get 24 px each and
        // overlap the column above.
        const auto edges = panel->getCrossoverEdges();

        for (int band = 0; band < numBands; ++band)
        {
            const auto column = BandOverviewComponent::getBandColumnSpan (band, edges, plot());
            const auto left = BandOverviewComponent::frequencyToX (edges[(size_t) band], plot());
            const auto gap = BandOverviewComponent::frequencyToX (edges[(size_t) band + 1], plot()) - left;

            EXPECT_EQ (column.getX(), left) << "band " << band;
            EXPECT_EQ (column.getWidth(), std::max (gap, 24.0f)) << "band " << band;
            EXPECT_EQ (column.getY(), plot().getY());
            EXPECT_EQ (column.getHeight(), plot().getHeight());
        }
    }

    // The top band starts at the last crossover, near x 767 for 19845 Hz. Its 24-pixel minimum
    // carries it past 788, more than 20 px beyond the plot's right edge.
    EXPECT_GT (BandOverviewComponent::getBandColumnSpan (5, panel->getCrossoverEdges(), plot()).getRight(),
               plot().getRight() + 20.0f);
}

TEST_F (OverviewFixture, HandlesAreWithinReachFor18PixelsAcrossAnd8PixelsBeyondThePlot)
{
    openPanel();
    const auto x = crossoverX (1);
    const auto midY = plot().getCentreY();
    const auto top = plot().getY();
    const auto bottom = plot().getBottom();

    struct Case { float x, y; int expected; };
    // Reach is inclusive at 18 px to each side and at 8 px above the top, but exclusive at 8 px
    // below the bottom: 7.9 reaches and 8.0 does not. 19 px to the side misses even inside the
    // plot's height.
    const Case cases[] {
        { x - 18.0f, midY, 1 }, { x + 18.0f, midY, 1 }, { x - 18.5f, midY, -1 }, { x + 18.5f, midY, -1 },
        { x, top - 8.0f, 1 }, { x, top - 8.5f, -1 }, { x, bottom + 7.9f, 1 }, { x, bottom + 8.0f, -1 },
        { x + 17.0f, top - 7.5f, 1 }, { x + 19.0f, bottom, -1 }
    };

    for (const auto& c : cases)
        EXPECT_EQ (probe().crossoverIndexAt ({ c.x, c.y }), c.expected) << "dx " << c.x - x << ", y " << c.y;
}

TEST_F (OverviewFixture, TheLowerOfTwoHandlesInReachWins)
{
    openPanel();
    setCrossovers ({ 120, 400, 1000, 1100, 9000 });
    const auto upper = crossoverX (3);
    // Handles 2 and 3 are closer than 18 px. At upper + 5 both are in reach and the lower index,
    // 2, is returned; at upper + 10 only handle 3 remains.
    ASSERT_LT (upper - crossoverX (2), 18.0f);

    EXPECT_EQ (probe().crossoverIndexAt ({ upper + 5.0f, 100.0f }), 2);
    EXPECT_EQ (probe().crossoverIndexAt ({ upper + 10.0f, 100.0f }), 3);
}

//==============================================================================
namespace
{
    struct ClickCase
    {
        const char* where;
        std::function<juce::Point<float> (OverviewFixture&)> point;
        int band;      // selected through onBandSelected; -1 for none
        int grabbed;   // crossover grabbed; -1 for none
    };

    std::ostream& operator<< (std::ostream& os, const ClickCase& c) { return os << c.where; }

    class BandClick : public OverviewFixture, public ::testing::WithParamInterface<ClickCase> {};

    // 40 px below the plot's centre.
    float yBelowTheMiddle (OverviewFixture& f) { return f.plot().getCentreY() + 40.0f; }
}

TEST_P (BandClick, SelectsTheBandUnderThePointerOrGrabsAHandle)
{
    const auto& c = GetParam();
    openPanel();
    // Two crossovers 1 Hz apart: the band between them keeps a 24-pixel column.
    setCrossovers ({ 120, 1000, 1001, 3500, 9000 });

    std::vector<int> selected;
    panel->onBandSelected = [&] (int band) { selected.push_back (band); };
    // Crossover 4 starts active, so the result shows which way the click went. A band click resets
    // it to -1, a handle grab replaces it, and a click on neither leaves it at 4.
    probe().activeCrossover() = 4;

    // With 1000 and 1001 Hz, band 2's 24 px column overlaps band 3 from crossover 1's x. 21 px is
    // beyond both handles' 18 px reach, so band 2, the lower band, is chosen; at 24.5 px only band
    // 3 remains. A click on the plot's top row still counts as inside; the foot strip, the margin
    // and the meter column select nothing.
    click (c.point (*this));

    EXPECT_EQ (selected, c.band >= 0 ? std::vector<int> { c.band } : std::vector<int> {});
    // For example, "handle inside a column" expects 3, "lowest band" expects -1 and "left margin"
    // expects 4.
    const auto expectedActive = c.grabbed >= 0 ? c.grabbed : c.band >= 0 ? -1 : 4;
    EXPECT_EQ (probe().activeCrossover(), expectedActive);
    EXPECT_EQ (probe().selectedBand(), 0) << "the panel leaves the selection to the editor";
}

INSTANTIATE_TEST_SUITE_P (Points, BandClick, ::testing::Values (
    ClickCase { "lowest band", [] (auto& f) { return juce::Point<float> (f.plot().getX() + 30.0f, yBelowTheMiddle (f)); }, 0, -1 },
    ClickCase { "top band", [] (auto& f) { return juce::Point<float> (f.plot().getRight() - 30.0f, yBelowTheMiddle (f)); }, 5, -1 },
    ClickCase { "plot top row", [] (auto& f) { return juce::Point<float> (f.crossoverX (0) + 40.0f, f.plot().getY()); }, 1, -1 },
    ClickCase { "overlap of a narrow column and the one above, out of the handles' reach",
                [] (auto& f) { return juce::Point<float> (f.crossoverX (1) + 21.0f, yBelowTheMiddle (f)); }, 2, -1 },
    ClickCase { "beyond the narrow column", [] (auto& f) { return juce::Point<float> (f.crossoverX (1) + 24.5f, yBelowTheMiddle (f)); }, 3, -1 },
    ClickCase { "handle inside a column", [] (auto& f) { return juce::Point<float> (f.crossoverX (3) + 15.0f, yBelowTheMiddle (f)); }, -1, 3 },
    ClickCase { "foot strip below the plot", [] (auto& f) { return juce::Point<float> (f.plot().getX() + 60.0f, f.plot().getBottom() + 4.0f); }, -1, -1 },
    ClickCase { "left margin", [] (auto& f) { return juce::Point<float> (5.0f, yBelowTheMiddle (f)); }, -1, -1 },
    ClickCase { "meter column", [] (auto& f) { return juce::Point<float> (f.panel->getMeterColumn().getCentreX(), 20.0f); }, -1, -1 }));

TEST_F (OverviewFixture, ClicksChangeNothingWithoutABandHandler)
{
    openPanel();
    probe().activeCrossover() = 2;
    // With onBandSelected unset, a click in band 0 leaves the active crossover untouched.
    click ({ plot().getX() + 30.0f, 150.0f });
    EXPECT_EQ (probe().activeCrossover(), 2);
}

TEST_F (OverviewFixture, SelectedBandAndActiveCrossoverFollowTheEditor)
{
    openPanel();
    // 9 is clamped to 5 but -3 becomes -1, meaning no band. The editor's selectBand, by contrast,
    // turns -3 into band 0.
    for (const auto& [band, expected] : { std::pair { 3, 3 }, std::pair { 9, 5 }, std::pair { -3, -1 } })
    {
        panel->setSelectedBand (band);
        EXPECT_EQ (probe().selectedBand(), expected) << band;
    }

    probe().activeCrossover() = 2;
    panel->clearActiveCrossover();
    EXPECT_EQ (probe().activeCrossover(), -1);
}

TEST_F (OverviewFixture, ABandClickInTheWindowSelectsTheBandAndClearsTheActiveCrossover)
{
    // A whole editor, so the panel's onBandSelected reaches the window's selection.
    OstravelleAudioProcessorEditor editor (*processor);
    WindowProbe window { editor };
    auto& overview = *window.overview();
    const auto plotArea = overview.getPlotArea();

    const juce::Point<float> handle { BandOverviewComponent::frequencyToX (processor->getSortedCrossoverFrequency (1), plotArea), 100.0f };
    overview.mouseDown (mouseEventAt (overview, handle));
    overview.mouseUp (mouseEventAt (overview, handle));
    ASSERT_EQ (window.overviewActiveCrossover(), 1);

    // First grabs handle 1, then clicks at 2000 Hz. The window then selects band index 3 in itself
    // and in the overview, and clears the grabbed handle.
    const juce::Point<float> inBand4 { BandOverviewComponent::frequencyToX (2000.0f, plotArea), 150.0f };
    overview.mouseDown (mouseEventAt (overview, inBand4));
    overview.mouseUp (mouseEventAt (overview, inBand4));

    EXPECT_EQ (window.selectedBand(), 3);
    EXPECT_EQ (window.overviewSelectedBand(), 3);
    EXPECT_EQ (window.overviewActiveCrossover(), -1);
}

//==============================================================================
TEST_F (OverviewFixture, HoverOverAHandleShowsACrosshairUntilThePointerLeaves)
{
    openPanel();
    // 12 px left of handle 2 is within the 18 px reach; 20 px further left is 32 px away and out
    // of reach.
    const juce::Point<float> nearHandle { crossoverX (2) - 12.0f, 60.0f };

    panel->mouseMove (mouseEventAt (*panel, nearHandle));
    EXPECT_EQ (probe().hoverCrossover(), 2);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::CrosshairCursor);

    panel->mouseMove (mouseEventAt (*panel, nearHandle.translated (-20.0f, 0.0f)));
    EXPECT_EQ (probe().hoverCrossover(), -1);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::NormalCursor);

    panel->mouseMove (mouseEventAt (*panel, nearHandle));
    // The exit clears the hover and the cursor even though the last move ended over the handle.
    panel->mouseExit (mouseEventAt (*panel, { -5.0f, 60.0f }));
    EXPECT_EQ (probe().hoverCrossover(), -1);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::NormalCursor);
}

//==============================================================================
namespace
{
    // A panel on a processor that has run audio while an editor was open, so that peak and RMS
    // readings differ.
    class OverviewMeters : public OverviewFixture
    {
    protected:
        void SetUp() override
        {
            // 48 kHz with 512-sample blocks. editorOpened is called before processing, and 4800
            // samples is 0.1 s of a 1 kHz sine at 0.5. A sine's peak is about 3 dB above its RMS,
            // which clears the 2 dB check.
            processor = makePreparedProcessor (48000.0, 512);
            processor->editorOpened();
            processInBlocks (*processor, makeSine (2, 4800, 48000.0, 1000.0, 0.5f), 512);
            ASSERT_GT (processor->getInputPeakDb() - processor->getInputRmsDb(), 2.0f);
            openPanel();
        }

        void TearDown() override
        {
            // Pairs with the editorOpened in SetUp, before the processor is destroyed.
            processor->editorClosed();
            OverviewFixture::TearDown();
        }

        juce::Point<float> centreOf (const ThinVerticalMeter& meter) const { return meter.getBounds().getCentre().toFloat(); }
    };
}

TEST_F (OverviewMeters, TimerReadsTrimAndPeakLevelsUnclamped)
{
    panel->trimSlider.setValue (1.3);
    setParameter (*processor, "global_master_trim", 18.0f);
    // The slider is set to 1.3 while the parameter goes to 18 dB; the tick reads the slider's 1.3,
    // and the 0.99 sine with 18 dB of trim drives the output peak above 6 dB.
    processInBlocks (*processor, makeSine (2, 4800, 48000.0, 1000.0, 0.99f), 512);

    probe().tick();

    EXPECT_NEAR (probe().trimValueDb(), 1.3, 1.0e-9);
    EXPECT_EQ (probe().inLevelDb(), processor->getInputPeakDb());
    EXPECT_EQ (probe().outLevelDb(), processor->getOutputPeakDb());
    ASSERT_GT (probe().outLevelDb(), 6.0f);
    // The readout keeps the unclamped peak while the bar stops at 6 dB.
    EXPECT_EQ (probe().outMeter().getLevel(), 6.0f) << "the bar alone is clamped";
}

TEST_F (OverviewMeters, AClickOnEitherMeterSwitchesBetweenPeakAndRms)
{
    // A click on the input meter switches to RMS; after a tick both readouts and the bar use the
    // RMS values.
    click (centreOf (probe().inMeter()));
    probe().tick();
    EXPECT_TRUE (probe().meterModeIsRms());
    EXPECT_EQ (probe().inLevelDb(), processor->getInputRmsDb());
    EXPECT_EQ (probe().outLevelDb(), processor->getOutputRmsDb());
    EXPECT_NEAR (probe().inMeter().getLevel(), processor->getInputRmsDb(), 1.0e-6f);

    // The output meter toggles the same mode, so this click returns to peak.
    click (centreOf (probe().outMeter()));
    probe().tick();
    EXPECT_FALSE (probe().meterModeIsRms());
    EXPECT_EQ (probe().inLevelDb(), processor->getInputPeakDb());
}

TEST_F (OverviewMeters, OnlyAReleaseInsideAMeterSwitches)
{
    const auto in = probe().inMeter().getBounds().toFloat();

    // The release point is rounded to whole pixels; the meter's right edge lies outside it.
    click ({ in.getRight() - 0.4f, in.getCentreY() });
    EXPECT_FALSE (probe().meterModeIsRms());
    click ({ in.getX() - 0.4f, in.getCentreY() });
    EXPECT_TRUE (probe().meterModeIsRms());

    press (centreOf (probe().outMeter()));
    // The press is on the output meter but the release at 832.5 lies in the gap before 836. No
    // switch happens, so the mode stays RMS.
    release ({ in.getRight() + 2.5f, in.getCentreY() });
    EXPECT_TRUE (probe().meterModeIsRms()) << "released between the meters";
}

TEST_F (OverviewMeters, APressInABandReleasedOverAMeterSelectsTheBandAndSwitches)
{
    std::vector<int> selected;
    panel->onBandSelected = [&] (int band) { selected.push_back (band); };

    press ({ plot().getX() + 30.0f, 150.0f });
    release (centreOf (probe().inMeter()));

    // One release does both: band 0 is reported exactly once and the meter mode switches.
    EXPECT_EQ (selected, std::vector<int> { 0 });
    EXPECT_TRUE (probe().meterModeIsRms());
}
