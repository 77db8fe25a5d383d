/*
 * Tests the whole editor window: where the header controls and both panels sit, how panel heights
 * follow the window, band selection, the output mix's text, the global controls' parameters, the
 * processor's count of open editors, and the painted background. Each test opens an editor through
 * EditorFixture and reads or sets private state through WindowProbe. The open-editor count is read
 * through a ProcessorAccess specialisation that only this file's tag selects.
 */
#include "WindowAccess.h"

#include <ProcessorHarness.h>

struct EditorCountTag;

template <>
struct ProcessorAccess<EditorCountTag>
{
    // load() reads the atomic count as it stands at the moment of the call.
    static int openEditors (const OstravelleAudioProcessor& p) { return p.openEditors.load(); }
};

namespace
{
    // One row per component: a name for the failure message, a getter through the probe, and its
    // expected bounds at 900 x 560.
    struct ExpectedBounds
    {
        const char* name;
        std::function<juce::Component& (WindowProbe&)> component;
        juce::Rectangle<int> bounds;
    };
}

TEST_F (EditorFixture, HeaderAndPanelsAtTheDefaultSize)
{
    openEditor();
    WindowProbe probe (*editor);
    // The rows below hold only at the default size, so the test stops here if the size differs.
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 900, 560));

    const std::vector<ExpectedBounds> expected {
        { "title link", [] (WindowProbe& p) -> juce::Component& { return p.titleLink(); }, { 32, 16, 156, 24 } },
        { "subtitle", [] (WindowProbe& p) -> juce::Component& { return p.subtitleLabel(); }, { 32, 40, 156, 12 } },
        { "preset label", [] (WindowProbe& p) -> juce::Component& { return p.presetLabel(); }, { 188, 16, 138, 10 } },
        { "preset box", [] (WindowProbe& p) -> juce::Component& { return p.presetBox(); }, { 188, 32, 138, 20 } },
        { "lookahead label", [] (WindowProbe& p) -> juce::Component& { return p.lookaheadLabel(); }, { 334, 16, 154, 10 } },
        { "lookahead slider", [] (WindowProbe& p) -> juce::Component& { return p.lookaheadSlider(); }, { 334, 32, 154, 20 } },
        { "output mix label", [] (WindowProbe& p) -> juce::Component& { return p.outputMixLabel(); }, { 496, 16, 154, 10 } },
        { "output mix slider", [] (WindowProbe& p) -> juce::Component& { return p.outputMixSlider(); }, { 496, 32, 154, 20 } },
        { "auto make-up", [] (WindowProbe& p) -> juce::Component& { return p.autoMakeupButton(); }, { 658, 34, 210, 18 } },
        { "overview", [] (WindowProbe& p) -> juce::Component& { return *p.overview(); }, { 16, 58, 868, 226 } },
        { "detail", [] (WindowProbe& p) -> juce::Component& { return *p.detail(); }, { 16, 292, 868, 252 } },
    };

    for (const auto& row : expected)
        EXPECT_EQ (row.component (probe).getBounds(), row.bounds) << row.name;
}

TEST_F (EditorFixture, PanelHeightsFollowTheWindowWithinTheirLimits)
{
    openEditor();
    WindowProbe probe (*editor);

    struct Case { int width, height, overviewHeight, detailHeight; };

    // The overview gets height - 334, capped at 250, and the detail takes the rest, ending 16 px
    // above the bottom. For example, 520 - 334 = 186, and 58 + 186 + 8 + 252 = 504 = 520 - 16. At
    // 900, 566 is capped to 250, which leaves the detail 568.
    for (const auto& c : { Case { 780, 520, 186, 252 }, Case { 1000, 570, 236, 252 }, Case { 1400, 900, 250, 568 } })
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (probe.overview()->getHeight(), c.overviewHeight) << c.width << " x " << c.height;
        EXPECT_EQ (probe.detail()->getHeight(), c.detailHeight) << c.width << " x " << c.height;
        EXPECT_EQ (probe.detail()->getBottom(), c.height - 16) << c.width << " x " << c.height;
    }
}

TEST_F (EditorFixture, ResizeBeforeBothPanelsExistChangesNothing)
{
    openEditor();
    WindowProbe probe (*editor);
    probe.setMouseButtonDown (true);

    const auto overviewBounds = probe.overview()->getBounds();
    // Moving the detail panel out makes the resize run while only one panel exists; the mouse
    // button is held down first. The asserts then show that the overview keeps its bounds, the
    // kept width stays 900, and the size hold, timer and close flags are as they were.
    auto detached = std::move (probe.detail());
    editor->setSize (1000, 700);

    EXPECT_EQ (probe.overview()->getBounds(), overviewBounds);
    EXPECT_EQ (probe.keptSize().width, 900);
    EXPECT_TRUE (probe.initialSizeHold());
    EXPECT_FALSE (probe.saveSizeOnClose());
    EXPECT_TRUE (probe.timerRunning());

    // The panel goes back before teardown, so the editor holds its detail panel again when it is
    // destroyed.
    probe.detail() = std::move (detached);
}

TEST_F (EditorFixture, SelectingABandLimitsItAndShowsItInBothPanels)
{
    openEditor();
    WindowProbe probe (*editor);

    struct Case { int requested, shown; const char* title; };

    // Requests outside 0..5 are clamped: -3 shows band 0 as "Band 1" and 9 shows band 5 as "Band
    // 6". Titles count from 1.
    for (const auto& c : { Case { -3, 0, "Band 1" }, Case { 9, 5, "Band 6" }, Case { 2, 2, "Band 3" } })
    {
        // Each pass sets an active crossover first, so every pass proves that selectBand resets it
        // to -1.
        probe.overviewActiveCrossover() = 3;
        editor->selectBand (c.requested);

        EXPECT_EQ (probe.selectedBand(), c.shown) << c.requested;
        EXPECT_EQ (probe.overviewSelectedBand(), c.shown) << c.requested;
        EXPECT_EQ (probe.overviewActiveCrossover(), -1) << c.requested;
        EXPECT_EQ (probe.detail()->band, c.shown) << c.requested;
        EXPECT_EQ (probe.detail()->bandTitle.getText(), c.title) << c.requested;
        EXPECT_TRUE (probe.detail()->isVisible());
    }
}

TEST_F (EditorFixture, OutputMixShowsAndReadsPercent)
{
    openEditor();
    auto& slider = WindowProbe (*editor).outputMixSlider();

    // Shown as a whole percent; 0.123 becomes "12%".
    for (const auto& [value, text] : { std::pair { 0.5, "50%" }, std::pair { 0.123, "12%" }, std::pair { 1.0, "100%" } })
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;

    // Text to value: "75 %" reads 0.75, "150" is capped at 1.0, "abc" reads 0, and "-20" reads
    // 0.2, the same as "20".
    for (const auto& [text, value] : { std::pair { "75 %", 0.75 }, std::pair { "150", 1.0 }, std::pair { "abc", 0.0 }, std::pair { "-20", 0.2 } })
        EXPECT_NEAR (slider.getValueFromText (text), value, 1.0e-6) << text;
}

TEST_F (EditorFixture, GlobalControlsMoveTheirParameters)
{
    openEditor();
    WindowProbe probe (*editor);

    struct Case { const char* id; std::function<void()> move; float expected; };
    // Each control is moved with synchronous notification, so its parameter has changed before
    // getParameter reads it. The toggle's parameter reads 1.0 when on, and the trim is the
    // overview's own slider.
    const std::vector<Case> cases {
        { "global_lookahead_ms", [&] { probe.lookaheadSlider().setValue (2.5, juce::sendNotificationSync); }, 2.5f },
        { "global_output_mix", [&] { probe.outputMixSlider().setValue (0.25, juce::sendNotificationSync); }, 0.25f },
        { "global_auto_makeup", [&] { probe.autoMakeupButton().setToggleState (true, juce::sendNotificationSync); }, 1.0f },
        { "global_master_trim", [&] { probe.overview()->trimSlider.setValue (-6.0, juce::sendNotificationSync); }, -6.0f },
    };

    for (const auto& c : cases)
    {
        c.move();
        EXPECT_NEAR (getParameter (*processor, c.id), c.expected, 1.0e-4) << c.id;
    }
}

TEST_F (EditorFixture, TheProcessorCountsTheOpenEditor)
{
    using Count = ProcessorAccess<EditorCountTag>;
    // Opening an editor raises the count from 0 to 1, and destroying it brings the count back to
    // 0.
    EXPECT_EQ (Count::openEditors (*processor), 0);
    openEditor();
    EXPECT_EQ (Count::openEditors (*processor), 1);
    editor.reset();
    EXPECT_EQ (Count::openEditors (*processor), 0);
}

TEST_F (EditorFixture, PaintsTheBackgroundGradientAndThePlate)
{
    openEditor();
    const auto image = renderComponent (*editor);

    // Outside the plate only the gradient shows; between the plate's edge and the controls
    // the plate's fill lies over it.
    const auto gradientAt = [] (float x, float y)
    {
        // t projects (x, y) onto the diagonal to (900, 560) and divides by its squared length,
        // giving 0 at the top-left and 1 at the bottom-right. For example, (2, 280) gives (1800 +
        // 156800) / 1123600 ≈ 0.141.
        const auto t = (x * 900.0f + y * 560.0f) / (900.0f * 900.0f + 560.0f * 560.0f);
        return juce::Colour (5, 12, 18).interpolatedWith (juce::Colour (12, 25, 34), t);
    };
    // Allows up to 2 per channel for the renderer's rounding.
    const auto expectNear = [] (juce::Colour actual, juce::Colour expected, const char* where)
    {
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << where;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << where;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << where;
    };

    expectNear (image.getPixelAt (2, 280), gradientAt (2.0f, 280.0f), "left edge");
    // At x = 2 only the gradient shows; at x = 13 the plate's fill at 65% alpha is drawn over it.
    expectNear (image.getPixelAt (13, 280),
                gradientAt (13.0f, 280.0f).overlaidWith (juce::Colour (25, 47, 58).withAlpha (0.65f)), "plate");
}
