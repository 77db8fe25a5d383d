/*
 * Tests dragging crossover handles in the band overview panel with simulated presses, drags and
 * releases. Horizontal travel sets a crossover's frequency parameter and vertical travel sets its
 * width. Handles are addressed by sorted, zero-based position through crossoverX, while parameters
 * are numbered from 1 in global_xover_N and global_xover_width_N, so the two only line up while
 * the crossovers are in order. Two listener classes watch from outside: one counts the panel's
 * repaint requests and one records the order of gesture begins and ends across parameters.
 */
#include "OverviewHarness.h"

namespace
{
    // Counts the panel's repaint requests: JUCE hands every repaint of a visible component to
    // its cached image first.
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        // Holds a reference, so the counter must outlive the image.
        explicit RepaintCounter (int& counter) : count (counter) {}

        void paint (juce::Graphics&) override {}
        // Both a full and a partial invalidation count as one request.
        bool invalidateAll() override                         { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}

    private:
        int& count;
    };

    // The gestures of several parameters in the order they happen.
    class GestureOrder : private juce::AudioProcessorParameter::Listener
    {
    public:
        // Registers on each parameter and the destructor unregisters, so every parameter must
        // outlive this object.
        explicit GestureOrder (std::vector<juce::RangedAudioParameter*> parametersToWatch)
            : parameters (std::move (parametersToWatch))
        {
            for (auto* p : parameters)
                p->addListener (this);
        }

        ~GestureOrder() override
        {
            for (auto* p : parameters)
                p->removeListener (this);
        }

        std::vector<juce::String> events;

    private:
        void parameterValueChanged (int, float) override {}

        // Gestures arrive with the parameter's index only, so it is matched back to the watched
        // parameter to log its ID, e.g. "begin global_xover_4".
        void parameterGestureChanged (int index, bool starting) override
        {
            for (auto* p : parameters)
                if (p->getParameterIndex() == index)
                    events.push_back ((starting ? "begin " : "end ") + p->getParameterID());
        }

        std::vector<juce::RangedAudioParameter*> parameters;
    };

    // Maps x over three decades, from 20 Hz at the plot's left edge to 20000 Hz at its right,
    // clamped outside. The middle, t = 0.5, gives 20 x 10^1.5, about 632 Hz.
    float xToFrequency (float x, juce::Rectangle<float> plot)
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth());
        return std::pow (10.0f, std::log10 (20.0f) + t * 3.0f);
    }

    class CrossoverDrag : public OverviewFixture
    {
    protected:
        // Parameter numbers count from 1, unlike handle positions.
        float frequencyOf (int number) { return getParameter (*processor, "global_xover_" + juce::String (number)); }
        float widthOf (int number)     { return getParameter (*processor, "global_xover_width_" + juce::String (number)); }

        // Makes the panel visible, installs a fresh counter and returns the count so far as a
        // baseline; later repaint requests raise repaints.
        int countRepaints()
        {
            panel->setVisible (true);
            panel->setCachedComponentImage (new RepaintCounter (repaints));
            return repaints;
        }

        int repaints = 0;
    };
}

TEST_F (CrossoverDrag, GrabMovesTheCrossoverToThePointerAtOnce)
{
    openPanel();
    GestureRecorder width { parameter ("global_xover_width_3") };
    // 10 pixels left of the third handle in sorted order, which is global_xover_3 while the
    // crossovers are in order.
    const juce::Point<float> grab { crossoverX (2) - 10.0f, 120.0f };

    press (grab);

    EXPECT_EQ (probe().draggedCrossover(), 2);
    EXPECT_EQ (probe().activeCrossover(), 2);
    EXPECT_EQ (probe().hoverCrossover(), 2);
    // The press alone moves the crossover to the frequency under the pointer, with no drag.
    EXPECT_NEAR (frequencyOf (3), xToFrequency (grab.x, plot()), 0.05f);
    EXPECT_LT (frequencyOf (3), 1150.0f);
    EXPECT_EQ (width.valuesSet, 1) << "the width is written back unchanged";
    EXPECT_FLOAT_EQ (widthOf (3), 0.5f);
}

TEST_F (CrossoverDrag, HandlesMoveTheParametersOfTheirOwnCrossover)
{
    openPanel();
    // Crossover 1 lies fourth in frequency order.
    setCrossovers ({ 5000, 400, 1200, 3500, 9000 });
    // Sorted, the values read 400, 1200, 3500, 5000, 9000, so position 3 maps to parameter index
    // 0, global_xover_1.
    ASSERT_EQ (processor->getSortedCrossoverIndex (3), 0);
    // global_xover_4 holds 3500 Hz, the grabbed handle's lower neighbour; the drag must leave it
    // alone.
    const auto untouched = frequencyOf (4);

    press ({ crossoverX (3), 120.0f });
    // The drag also rises 40 pixels, so the width grows above its 0.5 start.
    dragTo ({ BandOverviewComponent::frequencyToX (4000.0f, plot()), 80.0f });
    // Releasing elsewhere moves nothing; the frequency stays at 4000 Hz.
    release ({ 0.0f, 0.0f });

    EXPECT_NEAR (frequencyOf (1), 4000.0f, 0.5f);
    EXPECT_GT (widthOf (1), 0.5f);
    EXPECT_EQ (frequencyOf (4), untouched);
    EXPECT_EQ (widthOf (4), 0.5f);
}

namespace
{
    struct LimitCase
    {
        const char* what;
        // Handle position in sorted order, counted from zero; parameterNumber is the matching
        // global_xover number, counted from 1.
        int sortedIndex;
        float targetX;          // relative to the plot: 0 is its left edge, 1 its right edge
        int parameterNumber;
        float expectedHz;
    };

    std::ostream& operator<< (std::ostream& os, const LimitCase& c) { return os << c.what; }

    class CrossoverDragLimit : public CrossoverDrag, public ::testing::WithParamInterface<LimitCase> {};
}

// The expected values sit just inside a neighbour, 401 and 3499 Hz for the third handle, or at the
// range ends, 20 and 20000 Hz.
TEST_P (CrossoverDragLimit, StopsAtTheNeighboursAndTheEndsOfTheRange)
{
    const auto& c = GetParam();
    openPanel();

    press ({ crossoverX (c.sortedIndex), 120.0f });
    dragTo ({ plot().getX() + c.targetX * plot().getWidth(), 120.0f });
    // The release happens at the drag's end point, so it adds no movement.
    release ({ plot().getX() + c.targetX * plot().getWidth(), 120.0f });

    // The tolerance is relative: 2 Hz at 20000 Hz and 0.002 Hz at 20 Hz.
    EXPECT_NEAR (frequencyOf (c.parameterNumber), c.expectedHz, c.expectedHz * 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Defaults, CrossoverDragLimit, ::testing::Values (
    LimitCase { "third down onto the second", 2, 0.0f, 3, 401.0f },
    LimitCase { "third up onto the fourth", 2, 1.0f, 3, 3499.0f },
    LimitCase { "second down onto the lowest", 1, 0.1f, 2, 121.0f },
    LimitCase { "lowest beyond the left edge", 0, -0.2f, 1, 20.0f },
    LimitCase { "highest beyond the right edge", 4, 1.2f, 5, 20000.0f }));

TEST_F (CrossoverDrag, ACrossoverHemmedInByItsNeighboursStaysAndDoesNotRepaint)
{
    openPanel();
    // Stored as floats, these neighbours lie no more than 2 Hz apart.
    setCrossovers ({ 120, 300, 301, 302, 9000 });
    ASSERT_LE (frequencyOf (4) - frequencyOf (2), 2.0f);
    const auto middleHz = frequencyOf (3);

    GestureRecorder middle { parameter ("global_xover_3") };
    GestureRecorder middleWidth { parameter ("global_xover_width_3") };
    // The baseline is taken before the press, so the press must not repaint either.
    const auto repaintsBefore = countRepaints();

    // Just out of the lower handle's reach, within the middle one's.
    const juce::Point<float> grab { crossoverX (2) + 17.8f, 120.0f };
    press (grab);
    ASSERT_EQ (probe().draggedCrossover(), 2);
    // The drag goes far both ways and up and down, yet neither frequency nor width may change.
    dragTo (grab.translated (-200.0f, -50.0f));
    dragTo (grab.translated (200.0f, 50.0f));

    EXPECT_EQ (repaints, repaintsBefore);
    // The recorders started before the press, so zero shows that not even the press wrote. In the
    // first test the press writes the width once.
    EXPECT_EQ (middle.valuesSet, 0);
    EXPECT_EQ (middleWidth.valuesSet, 0);
    release (grab);
    EXPECT_EQ (frequencyOf (3), middleHz);

    // The outer two can still move away from it.
    press ({ crossoverX (1) - 10.0f, 120.0f });
    dragTo ({ BandOverviewComponent::frequencyToX (200.0f, plot()), 120.0f });
    release ({ 0.0f, 0.0f });

    press ({ crossoverX (3) + 17.9f, 120.0f });
    ASSERT_EQ (probe().draggedCrossover(), 3);
    dragTo ({ BandOverviewComponent::frequencyToX (2000.0f, plot()), 120.0f });
    release ({ 0.0f, 0.0f });

    EXPECT_NEAR (frequencyOf (2), 200.0f, 0.05f);
    EXPECT_NEAR (frequencyOf (4), 2000.0f, 0.2f);
    EXPECT_EQ (frequencyOf (3), middleHz);
}

namespace
{
    struct WidthCase
    {
        int plotHeight;
        float startWidth, rise, expectedWidth;
    };

    std::ostream& operator<< (std::ostream& os, const WidthCase& c)
    {
        return os << c.plotHeight << "-pixel plot, from " << c.startWidth << " up " << c.rise;
    }

    class CrossoverWidthTravel : public CrossoverDrag, public ::testing::WithParamInterface<WidthCase> {};
}

// Width travel for the full 0 to 1 range is 0.55 of the plot height, at least 56 pixels. A
// 300-pixel plot gives 165, so 82.5 px up from 0 reaches 0.5; 80 pixels gives 44, raised to 56, so
// 28 px reaches 0.5. Travel past either end clamps.
TEST_P (CrossoverWidthTravel, OneTravelLengthCoversTheWholeRange)
{
    const auto& c = GetParam();
    // The plot is 28 pixels shorter than the panel, as the assertion checks.
    openPanel (868, c.plotHeight + 28);
    ASSERT_EQ (plot().getHeight(), (float) c.plotHeight);
    setParameter (*processor, "global_xover_width_2", c.startWidth);

    const juce::Point<float> grab { crossoverX (1), plot().getCentreY() };
    press (grab);
    // Negative y is up, and rising widens.
    dragTo (grab.translated (0.0f, -c.rise));

    EXPECT_NEAR (widthOf (2), c.expectedWidth, 1.0e-3f);
    release (grab.translated (0.0f, -c.rise));
}

// 0.55 x plot height, but at least 56 pixels.
INSTANTIATE_TEST_SUITE_P (Plots, CrossoverWidthTravel, ::testing::Values (
    WidthCase { 300, 0.0f, 165.0f, 1.0f },
    WidthCase { 300, 0.0f, 82.5f, 0.5f },
    WidthCase { 300, 1.0f, -165.0f, 0.0f },
    WidthCase { 300, 0.5f, -300.0f, 0.0f },
    WidthCase { 80, 0.0f, 56.0f, 1.0f },
    WidthCase { 80, 0.0f, 28.0f, 0.5f },
    WidthCase { 80, 0.2f, 200.0f, 1.0f }));

TEST_F (CrossoverDrag, WidthFollowsTheWholeDistanceFromTheGrab)
{
    // A 300-pixel plot, so 165 pixels cover the range.
    openPanel (868, 328);
    const juce::Point<float> grab { crossoverX (1), plot().getCentreY() };

    press (grab);
    dragTo (grab.translated (0.0f, -60.0f));
    dragTo (grab.translated (0.0f, -100.0f));
    // Width follows the offset from the grab, not the path. 100 px up would reach 1.106 and clamps
    // at 1, yet 33 px up afterwards gives 0.5 + 33 / 165 = 0.7, not 1 minus 67 / 165.
    dragTo (grab.translated (0.0f, -33.0f));
    EXPECT_NEAR (widthOf (2), 0.7f, 1.0e-3f);

    // Back at the grab the width returns to its 0.5 start.
    dragTo (grab);
    EXPECT_NEAR (widthOf (2), 0.5f, 1.0e-3f);
    release (grab);
}

TEST_F (CrossoverDrag, EachDragIsOneGesturePerParameter)
{
    openPanel();
    auto& frequency = parameter ("global_xover_4");
    auto& width = parameter ("global_xover_width_4");
    GestureRecorder frequencyGestures { frequency }, widthGestures { width };
    GestureOrder order { { &frequency, &width } };

    const juce::Point<float> grab { crossoverX (3), 120.0f };
    press (grab);
    for (int step = 1; step <= 5; ++step)
        dragTo (grab.translated (-8.0f * (float) step, -5.0f * (float) step));
    release (grab.translated (-40.0f, -25.0f));

    for (const auto* recorder : { &frequencyGestures, &widthGestures })
    {
        EXPECT_EQ (recorder->gesturesBegun, 1);
        EXPECT_EQ (recorder->gesturesEnded, 1);
        // One value per mouse event: the press and five drags make six, and the release writes
        // none.
        EXPECT_EQ (recorder->valuesSet, 6);
        EXPECT_EQ (recorder->valuesSetOutsideGestures, 0);
    }

    // Both gestures begin, frequency first, before either ends, and they end in the same order.
    EXPECT_EQ (order.events, (std::vector<juce::String> { "begin global_xover_4", "begin global_xover_width_4",
                                                           "end global_xover_4", "end global_xover_width_4" }));
    EXPECT_EQ (probe().draggedCrossover(), -1);
    EXPECT_EQ (probe().activeCrossover(), 3) << "the crossover grabbed last stays marked";
}

TEST_F (CrossoverDrag, ClosingThePanelDuringADragEndsItsGestures)
{
    openPanel();
    auto& frequency = parameter ("global_xover_2");
    auto& width = parameter ("global_xover_width_2");
    GestureOrder order { { &frequency, &width } };

    press ({ crossoverX (1), 120.0f });
    dragTo ({ crossoverX (1) + 30.0f, 100.0f });
    // Destroying the panel mid-drag ends both gestures in the order a release gives.
    panel.reset();

    EXPECT_EQ (order.events, (std::vector<juce::String> { "begin global_xover_2", "begin global_xover_width_2",
                                                           "end global_xover_2", "end global_xover_width_2" }));
}

TEST_F (CrossoverDrag, APlotWithoutWidthNeverChangesAParameter)
{
    // Both panel widths leave a plot of zero width, as asserted for each.
    for (const auto panelWidth : { 111, 100 })
    {
        openPanel (panelWidth, 226);
        ASSERT_EQ (plot().getWidth(), 0.0f);

        GestureRecorder frequency { parameter ("global_xover_1") }, width { parameter ("global_xover_width_1") };
        const auto frequencyBefore = frequencyOf (1);
        const juce::Point<float> grab { plot().getX(), 100.0f };
        press (grab);
        // The press still picks the lowest handle, but nothing is written and any gesture begun is
        // ended.
        ASSERT_EQ (probe().draggedCrossover(), 0);
        dragTo ({ 300.0f, 20.0f });
        dragTo ({ -300.0f, 200.0f });
        release ({ 300.0f, 20.0f });

        EXPECT_EQ (frequency.valuesSet, 0);
        EXPECT_EQ (width.valuesSet, 0);
        EXPECT_EQ (frequency.gesturesEnded, frequency.gesturesBegun);
        EXPECT_EQ (frequencyOf (1), frequencyBefore);
        EXPECT_EQ (widthOf (1), 0.5f);
    }
}

TEST_F (CrossoverDrag, ReleasingOverAMeterOnlyEndsTheDrag)
{
    openPanel();
    const auto meter = probe().inMeter().getBounds().getCentre().toFloat();

    press ({ crossoverX (4), 120.0f });
    dragTo (meter);
    release (meter);

    // The release ends the drag without switching the meter mode, and the highest crossover ends
    // at 20000 Hz, the top of its range.
    EXPECT_FALSE (probe().meterModeIsRms());
    EXPECT_EQ (probe().draggedCrossover(), -1);
    EXPECT_FLOAT_EQ (frequencyOf (5), 20000.0f);
}

TEST_F (CrossoverDrag, LeavingThePanelKeepsTheDragAndItsHandle)
{
    openPanel();
    press ({ crossoverX (0), 120.0f });
    // The pointer leaves the panel to the left mid-drag; the hover and the drag both stay on
    // handle 0.
    panel->mouseExit (mouseEventAt (*panel, { -20.0f, 120.0f }));

    EXPECT_EQ (probe().hoverCrossover(), 0);
    EXPECT_EQ (probe().draggedCrossover(), 0);

    dragTo ({ -20.0f, 120.0f });
    // Dragging left of the panel clamps the lowest crossover at 20 Hz.
    EXPECT_FLOAT_EQ (frequencyOf (1), 20.0f);

    release ({ -20.0f, 120.0f });
    // Only the release clears the hover and restores the normal cursor.
    EXPECT_EQ (probe().hoverCrossover(), -1);
    EXPECT_TRUE (panel->getMouseCursor() == juce::MouseCursor::NormalCursor);
}
