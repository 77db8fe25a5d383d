/*
 * Renders the band overview panel through the fixture and checks single pixels against colours
 * rebuilt from the panel's own layout: the frame gradient, column tints for selected, plain and
 * muted bands, crossover lines, gain bars and tone curves. `backgroundAt` recomputes the gradient
 * at a pixel, and `layered` stacks translucent fills on it in painting order, so each expected
 * colour follows the panel's drawing sequence. `LiveOverview` runs real audio through the
 * processor before opening the panel, so bars and tone curves have data. A parameterised suite
 * compares the panel's hatch fill with a line-by-line reference at several scales. Every panel
 * test calls `openPanel` before rendering.
 */
#include "OverviewHarness.h"

// The panel rendered on a real processor, checked at points away from anti-aliased edges. At
// 868 x 226 the plot is (12, 10, 756, 198), its mid line y = 109, and gain changes of 24 dB
// span 61 pixels above and 67 below it.
namespace
{
    // Builds an opaque colour from 8-bit channels and then applies the alpha; the casts wrap
    // values outside 0..255, so callers pass channel bytes only.
    juce::Colour rgb (int r, int g, int b, float alpha = 1.0f)
    {
        return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b).withAlpha (alpha);
    }

    // The panel's background gradient at the centre of a pixel.
    juce::Colour backgroundAt (const juce::Component& panel, int x, int y)
    {
        // The gradient frame is the panel inset by 2 px on every side, and the gradient runs along
        // its diagonal from top-left to bottom-right.
        const auto frame = panel.getLocalBounds().toFloat().reduced (2.0f);
        const juce::ColourGradient gradient (rgb (17, 33, 47), frame.getTopLeft(), rgb (7, 15, 21), frame.getBottomRight(), false);
        const auto along = frame.getBottomRight() - frame.getTopLeft();
        // Samples at the pixel centre (x + 0.5, y + 0.5), which is where the rasteriser evaluates
        // a fill for that pixel.
        const auto offset = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) - frame.getTopLeft();
        // Projects the offset onto the diagonal and divides by the diagonal's squared length,
        // giving 0 at the top-left and 1 at the bottom-right. A linear gradient is constant across
        // its axis, so this projection is its parameter. For example, the frame's centre gives
        // 0.5, a mix halfway between the two colours.
        return gradient.getColourAtPosition ((double) (offset.getDotProduct (along) / along.getDotProduct (along)));
    }

    // Applies the layers in the given order with overlaidWith, as successive fills would; swapping
    // two translucent layers generally gives a different result.
    juce::Colour layered (juce::Colour base, std::initializer_list<juce::Colour> layers)
    {
        for (const auto& layer : layers)
            base = base.overlaidWith (layer);
        return base;
    }

    ::testing::AssertionResult colourNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
    {
        // Compares each RGB channel within the tolerance. It also requires the rendered pixel to
        // be fully opaque, so a pixel the panel left unpainted fails even if its colour happens to
        // match. The expected colour's alpha is not compared.
        const auto actual = image.getPixelAt (x, y);
        const auto off = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

        if (off (actual.getRed(), expected.getRed()) <= tolerance && off (actual.getGreen(), expected.getGreen()) <= tolerance
            && off (actual.getBlue(), expected.getBlue()) <= tolerance && actual.getAlpha() == 255)
            return ::testing::AssertionSuccess();

        // The failure message prints the actual pixel with its alpha and the expected colour
        // without it.
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (false);
    }

    // Maps a frequency to its pixel column in the fixed plot rectangle of the 868 x 226 panel and
    // truncates it to a whole pixel, so it only holds for the size `openPanel` gives.
    int xOf (float frequency) { return (int) BandOverviewComponent::frequencyToX (frequency, { 12, 10, 756, 198 }); }

    constexpr int midY = 109;
    // 30 px under the level line, in the lower half of the plot.
    constexpr int belowMid = midY + 30;
}

TEST_F (OverviewFixture, ColumnBackgroundsShowTheSelectedBand)
{
    openPanel();
    // Index 1 is the second band, the one holding 200 Hz.
    panel->setSelectedBand (1);
    const auto image = renderComponent (*panel);

    // 200 Hz lies in band 2 and 1600 Hz in band 4, both clear of the grid lines.
    const auto selected = xOf (200.0f), plain = xOf (1600.0f);
    // The selected column's tint over the gradient at that exact pixel; the plain tint below uses
    // a weaker colour and alpha.
    EXPECT_TRUE (colourNear (image, selected, belowMid, layered (backgroundAt (*panel, selected, belowMid), { rgb (69, 119, 133, 0.26f) })));
    EXPECT_TRUE (colourNear (image, plain, belowMid, layered (backgroundAt (*panel, plain, belowMid), { rgb (31, 52, 63, 0.18f) })));
}

TEST_F (OverviewFixture, CrossoverLinesAreTealGreyOrAmberWhenActive)
{
    openPanel();

    // The third crossover's line centred on a pixel, between two column backgrounds.
    const auto lineX = 400;
    // Inverts the plot's log mapping: t is the fraction across the 756-px plot at the centre of
    // pixel 400. The frequency is 10^(log10 20 + 3 t), so t = 0 gives 20 Hz and t = 1 gives 20
    // kHz. Here t = 388.5 / 756 ≈ 0.514, which gives about 696 Hz.
    const auto t = ((float) lineX + 0.5f - 12.0f) / 756.0f;
    setParameter (*processor, "global_xover_3", std::pow (10.0f, std::log10 (20.0f) + 3.0f * t));
    // Sorted index 2 is the third crossover. The assert stops the test if the line is not within
    // 0.05 px of the pixel centre, where the sampled pixel would pick up anti-aliasing instead of
    // the line colour.
    ASSERT_NEAR (BandOverviewComponent::frequencyToX (processor->getSortedCrossoverFrequency (2), plot()), (float) lineX + 0.5f, 0.05f);

    const auto y = midY + 40;
    // The same background serves both renders, because only the line's colour changes between
    // them.
    const auto background = backgroundAt (*panel, lineX, y);

    EXPECT_TRUE (colourNear (renderComponent (*panel), lineX, y, layered (background, { rgb (120, 173, 186, 0.88f) })));

    // Making sorted crossover 2 the active one through the probe turns the same line amber without
    // moving it.
    probe().activeCrossover() = 2;
    EXPECT_TRUE (colourNear (renderComponent (*panel), lineX, y, layered (background, { rgb (255, 198, 98, 0.88f) })));
}

TEST_F (OverviewFixture, MutedBandsAreCoveredDarkAndHatchedRed)
{
    openPanel();
    // -1 clears the selection, so every column uses the plain tint.
    panel->setSelectedBand (-1);
    // Soloing the first band mutes the others; index 3 (band 4) is checked so the cover and
    // hatching are known to be drawn.
    setBandParameter (*processor, 0, "solo", 1.0f);
    ASSERT_TRUE (processor->getBandSoloState (3).muted);
    const auto image = renderComponent (*panel);

    // The hatch lines of band 4 run where x + y = inner.x + inner.y + 11 k.
    const auto edges = panel->getCrossoverEdges();
    const auto column = BandOverviewComponent::getBandColumnSpan (3, edges, plot());
    // The column's inner area starts 3 px right and 4 px down, so the first hatch line's x + y is
    // the column's x + y plus 7.
    const auto hatchOrigin = column.getX() + 3.0f + column.getY() + 4.0f;
    // Measures the pixel centre's (x + 0.5) + (y + 0.5) from the origin, modulo 11. A phase of 0
    // lies on a line, and 5.5 lies midway between two lines.
    const auto hatchPhase = [&] (int x, int y) { return std::fmod ((float) x + (float) y + 1.0f - hatchOrigin, 11.0f); };

    // Each step right raises the phase by 1, so within 11 steps a pixel centre falls within 0.5 of
    // 5.5, midway between lines.
    auto gapX = xOf (1600.0f);
    while (std::abs (hatchPhase (gapX, belowMid) - 5.5f) > 0.5f)
        ++gapX;
    // Keeps stepping right from the gap until the phase is within 0.5 of 0 or 11, that is, a pixel
    // centred on a hatch line.
    auto lineX = gapX;
    while (hatchPhase (lineX, belowMid) > 0.5f && hatchPhase (lineX, belowMid) < 10.5f)
        ++lineX;

    // A muted column gets the plain tint first and then the dark cover; the hatch is checked
    // separately because it adds red only on its lines.
    const auto covered = layered (backgroundAt (*panel, gapX, belowMid), { rgb (31, 52, 63, 0.18f), rgb (5, 10, 15, 0.62f) });
    EXPECT_TRUE (colourNear (image, gapX, belowMid, covered));
    EXPECT_GT (image.getPixelAt (lineX, belowMid).getRed(), covered.getRed() + 15) << "on a hatch line";

    // The soloed band itself stays uncovered.
    const auto open = xOf (60.0f);
    // 60 Hz falls in band 1, the soloed band, which gets the plain tint only.
    EXPECT_TRUE (colourNear (image, open, belowMid, layered (backgroundAt (*panel, open, belowMid), { rgb (31, 52, 63, 0.18f) })));
}

//==============================================================================
namespace
{
    // A processor that has run audio with an editor open: band 2 expands upward, band 4
    // compresses, band 3 runs its tone shaper on a resonance and band 6's tone shaper finds none.
    class LiveOverview : public OverviewFixture
    {
    protected:
        void SetUp() override
        {
            // Prepared at 48 kHz with 512-sample blocks; `processInBlocks` below feeds blocks of
            // that same size.
            processor = makePreparedProcessor (48000.0, 512);
            processor->editorOpened();

            // Indices are zero-based, so index 1 is the class comment's band 2. Its negative ratio
            // with a -50 dB threshold is the upward expansion, and index 3 with ratio 8 is the
            // compressor.
            setBandParameter (*processor, 1, "threshold", -50.0f);
            setBandParameter (*processor, 1, "ratio", -4.0f);
            setBandParameter (*processor, 3, "threshold", -40.0f);
            setBandParameter (*processor, 3, "ratio", 8.0f);
            // Band 3's shaper gets full depth. Band 6 (index 5) only has its mode switched on, so
            // the test can check it stays flat when its band holds no resonance.
            setBandParameter (*processor, 2, "tone_mode", 1.0f);
            setBandParameter (*processor, 2, "tone_depth", 1.0f);
            setBandParameter (*processor, 5, "tone_mode", 1.0f);

            // Noise well below band 6, with a loud resonance in band 3.
            auto signal = makeNoise (2, 96000, 0.3f);
            // Each channel goes through four passes of a fresh 2.5 kHz low-pass. Stacking the
            // passes steepens the roll-off so band 6 sees little noise, and a fresh filter per
            // pass keeps one channel's state out of the other.
            for (int c = 0; c < 2; ++c)
            {
                for (int stage = 0; stage < 4; ++stage)
                {
                    juce::IIRFilter lowPass;
                    lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 2500.0));
                    lowPass.processSamples (signal.getWritePointer (c), signal.getNumSamples());
                }
            }
            // The sine is added on top of the filtered noise, so the low-passing leaves it
            // untouched.
            const auto sine = makeSine (2, 96000, 48000.0, 796.875, 0.5f);
            for (int c = 0; c < 2; ++c)
                signal.addFrom (c, 0, sine, c, 0, signal.getNumSamples());

            processInBlocks (*processor, signal, 512);
            // The panel opens only after processing, so its first paint already sees the processed
            // meter and curve values.
            openPanel();
        }

        void TearDown() override
        {
            // Balances `editorOpened` from `SetUp` before the base fixture tears down the
            // processor.
            processor->editorClosed();
            OverviewFixture::TearDown();
        }

        // Pixels of a column's inner area in the colour of a tone curve's stroke.
        int toneStrokePixels (const juce::Image& image, int band)
        {
            const auto column = BandOverviewComponent::getBandColumnSpan (band, panel->getCrossoverEdges(), plot());
            // One stroke colour sampled at (0, midY); the 24-level tolerance below absorbs how the
            // gradient shifts across a column.
            const auto stroke = layered (backgroundAt (*panel, 0, midY), { rgb (255, 206, 132, 0.86f) });
            auto count = 0;

            // Insets 7 px from the sides and 8 px from the top and bottom, so the column's border
            // and tint edges are not counted as stroke.
            for (auto x = (int) column.getX() + 7; x < (int) column.getRight() - 7; ++x)
                for (auto y = (int) column.getY() + 8; y < (int) column.getBottom() - 8; ++y)
                    if (colourNear (image, x, y, stroke, 24))
                        ++count;

            return count;
        }
    };
}

TEST_F (LiveOverview, BoostBarsRiseGreenAndReductionBarsFallOrange)
{
    // Both bars must exceed 4 dB, so a sample taken 5 px into each bar still lies inside it.
    const auto boost = processor->getBandGainChangeDb (1);
    const auto reduction = processor->getBandGainChangeDb (3);
    ASSERT_GT (boost, 4.0f);
    ASSERT_LT (reduction, -4.0f);
    const auto image = renderComponent (*panel);

    // 5 pixels into each bar from the level line, on the mid line; the gradients run along the bars.
    const auto boostLength = juce::jmin (boost, 24.0f) * 61.0f / 24.0f;
    // Row 104's centre is 4.5 px above the level line at 109, so the gradient is read at 4.5 /
    // length.
    const auto boostX = xOf (200.0f), boostY = midY - 5;
    const auto boostColour = juce::ColourGradient (rgb (118, 226, 178, 0.95f), 0.0f, (float) midY,
                                                   rgb (74, 182, 239, 0.92f), 0.0f, (float) midY - boostLength, false)
                                 .getColourAtPosition (4.5 / boostLength);
    EXPECT_TRUE (colourNear (image, boostX, boostY, layered (backgroundAt (*panel, boostX, boostY), { boostColour }), 5));

    // Reductions scale to 67 px per 24 dB; row 114's centre is 5.5 px below the line, hence the
    // 5.5 / length position.
    const auto reductionLength = juce::jmin (-reduction, 24.0f) * 67.0f / 24.0f;
    const auto reductionX = xOf (1800.0f), reductionY = midY + 5;
    const auto reductionColour = juce::ColourGradient (rgb (255, 175, 80, 0.95f), 0.0f, (float) midY,
                                                       rgb (255, 92, 70, 0.92f), 0.0f, (float) midY + reductionLength, false)
                                     .getColourAtPosition (5.5 / reductionLength);
    EXPECT_TRUE (colourNear (image, reductionX, reductionY,
                             layered (backgroundAt (*panel, reductionX, reductionY), { reductionColour }), 5));

    // Neither bar crosses the level line.
    EXPECT_LT (image.getPixelAt (boostX, midY + 5).getGreen(), 100);
    EXPECT_LT (image.getPixelAt (reductionX, midY - 5).getRed(), 100);
}

TEST_F (LiveOverview, ToneCurveIsDrawnOnlyWhereTheToneShaperCuts)
{
    // Both shapers are on, but only band index 2 cuts: its curve dips below -3 dB, while band
    // index 5's curve stays within 0.005 dB of flat at every point.
    ASSERT_TRUE (processor->isToneShaperActive (2));
    ASSERT_TRUE (processor->isToneShaperActive (5));
    ASSERT_LT (processor->getBandToneCurveMin (2), -3.0f);
    const auto flat = processor->getBandToneCurve (5);
    ASSERT_TRUE (std::all_of (flat.begin(), flat.end(), [] (float v) { return std::abs (v) < 0.005f; }));

    const auto image = renderComponent (*panel);
    // More than 20 stroke-coloured pixels show a curve in the cutting band; the flat band must
    // draw none.
    EXPECT_GT (toneStrokePixels (image, 2), 20);
    EXPECT_EQ (toneStrokePixels (image, 5), 0);
}

//==============================================================================
namespace
{
    // Hatching as rasterising one line after another draws it, for comparison.
    void hatchLineByLine (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing,
                          float thickness, juce::Colour background)
    {
        // The background is filled first in the same 10-px rounded shape, and the lines are then
        // drawn over it.
        if (! background.isTransparent())
        {
            g.setColour (background);
            g.fillRoundedRectangle (area, 10.0f);
        }

        // The saved state restores the clip when the function returns, so the rounded clip does
        // not outlive the hatching.
        const juce::Graphics::ScopedSaveState savedState (g);
        juce::Path clip;
        clip.addRoundedRectangle (area, 10.0f);
        g.reduceClipRegion (clip);
        g.setColour (colour);

        // Each line rises at 45 degrees from the bottom edge to the top edge, across one area
        // height. Starting one height to the left and ending one past the right makes the lines
        // cover the whole area, including both corners.
        for (auto x = area.getX() - area.getHeight(); x < area.getRight() + area.getHeight(); x += spacing)
            g.drawLine (x, area.getBottom(), x + area.getHeight(), area.getY(), thickness);
    }

    struct HatchCase
    {
        float scale, spacing, thickness;
        juce::Colour colour, background;
    };

    // gtest uses this to print the parameter in failure messages.
    std::ostream& operator<< (std::ostream& os, const HatchCase& c)
    {
        return os << "scale " << c.scale << ", spacing " << c.spacing << (c.background.isTransparent() ? "" : ", on a background");
    }

    class Hatching : public ::testing::TestWithParam<HatchCase> {};

    // Largest channel difference over the pixels that lie wholly inside a shape (device pixels,
    // the shape in logical coordinates at the given scale). On the shape's edge the two ways
    // weigh the partly covered pixels slightly differently.
    int largestDifferenceInside (const juce::Image& a, const juce::Image& b, const juce::Path& shape, float scale)
    {
        auto largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                // Maps a device-pixel corner back to logical coordinates by dividing by the scale.
                const auto inside = [&] (int cx, int cy) { return shape.contains ((float) cx / scale, (float) cy / scale); };
                // A pixel counts only when all four of its corners are inside. For a convex shape
                // such as this rounded rectangle, that means the whole pixel is inside.
                if (! (inside (x, y) && inside (x + 1, y) && inside (x, y + 1) && inside (x + 1, y + 1)))
                    continue;

                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // Alpha is compared as well as colour, because the hatch lines are translucent.
                for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                    largest = std::max (largest, std::abs (d));
            }
        return largest;
    }
}

// However the panel draws its hatching, at any pixel density it lays down the pixels that
// drawing every line would.
TEST_P (Hatching, MatchesDrawingEveryLine)
{
    const auto& c = GetParam();
    // The fractional edges keep the shape off the pixel grid at every scale.
    const juce::Rectangle<float> area { 13.3f, 7.6f, 61.7f, 93.2f };

    const auto render = [&] (auto&& draw)
    {
        // The image is 110 x 120 logical pixels times the scale; it is filled opaque and then
        // scaled, so both drawings use the same logical coordinates.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (110 * c.scale), juce::roundToInt (120 * c.scale), true);
        juce::Graphics g (image);
        g.fillAll (rgb (20, 30, 40));
        g.addTransform (juce::AffineTransform::scale (c.scale));
        draw (g);
        return image;
    };

    const auto panel = render ([&] (juce::Graphics& g) { OverviewProbe::fillHatched (g, area, c.colour, c.spacing, c.thickness, c.background); });
    const auto reference = render ([&] (juce::Graphics& g) { hatchLineByLine (g, area, c.colour, c.spacing, c.thickness, c.background); });

    juce::Path shape;
    shape.addRoundedRectangle (area, 10.0f);
    // Composing a background and the lines first rounds differently by a level or so.
    EXPECT_LE (largestDifferenceInside (panel, reference, shape, c.scale), 3);
}

// Covers scales 1, 1.5 and 2, spacings 9 and 11, and hatching with and without a background fill.
INSTANTIATE_TEST_SUITE_P (Densities, Hatching, ::testing::Values (
    HatchCase { 1.0f, 11.0f, 1.2f, rgb (255, 118, 98, 0.13f), {} },
    HatchCase { 1.0f, 9.0f, 1.35f, rgb (255, 190, 96, 0.34f), {} },
    HatchCase { 1.0f, 11.0f, 1.2f, rgb (255, 118, 98, 0.18f), rgb (5, 10, 15, 0.62f) },
    HatchCase { 2.0f, 11.0f, 1.2f, rgb (255, 118, 98, 0.13f), rgb (5, 10, 15, 0.5f) },
    HatchCase { 1.5f, 9.0f, 1.35f, rgb (255, 190, 96, 0.24f), {} }));

TEST_F (OverviewFixture, FrameIsFilledWithItsGradientAndLeavesTheCornersClear)
{
    openPanel();

    for (const auto scale : { 1.0f, 2.0f })
    {
        // Snapshots are cleared to transparent first, so pixels outside the rounded frame keep
        // alpha 0.
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
        // Rounds a logical point to its device pixel. At scale 2 that pixel's centre is a quarter
        // pixel off the logical centre used for the expected colour, which the tolerance of 2
        // covers.
        const auto at = [&] (int x, int y) { return image.getPixelAt (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale)); };

        // The left margin beside the plot, and the right margin beside the meter column.
        for (const auto& [x, y] : { std::pair { 6, 120 }, std::pair { 861, 60 }, std::pair { 400, 215 } })
        {
            const auto pixel = at (x, y);
            const auto expected = backgroundAt (*panel, x, y);
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << x << ", " << y << " at scale " << scale;
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2) << x << ", " << y << " at scale " << scale;
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 2) << x << ", " << y << " at scale " << scale;
            EXPECT_EQ (pixel.getAlpha(), 255);
        }

        // (1, 1) and (866, 224) lie outside the frame's rounded corners, so nothing may be painted
        // there.
        EXPECT_EQ (at (1, 1).getAlpha(), 0) << "corner at scale " << scale;
        EXPECT_EQ (at (866, 224).getAlpha(), 0) << "corner at scale " << scale;
    }
}
