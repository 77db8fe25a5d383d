/*
 * Draws one band's column of the overview in layers: a rounded background, the listen or bypass
 * overlay, a level line at the band's make-up gain, then either the tone shaper's cut curve or a
 * gain-change bar, then the red-hatched cover when the band is muted, then the name, the value
 * text and the state chips. drawBandColumn calls the other methods in that order, and each layer
 * paints over the ones before it. Gain, make-up and curve values all map to heights through
 * gainToY on the layout's upper and lower spans. fillHatched makes the hatching for both the
 * bypass overlay and the muted cover. When one hatch period covers whole device pixels, it copies
 * a tile that is rasterised once. Otherwise it strokes every line as a path.
 */
#include "BandOverviewComponent.h"

#include "EditorFont.h"
#include "OverviewText.h"

#include <cstring>
#include <optional>

namespace
{
    // Gain changes and make-up are drawn on a +-24 dB scale.
    constexpr float gainScaleDb = 24.0f;

    // Curves, bars and markings keep this distance from the plot's top and bottom.
    constexpr float columnInset = 8.0f;

    // The same white at a given alpha, used for the level line and all text.
    juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }

    // The inner area of a column that the overlays and the muted cover fill.
    juce::Rectangle<float> innerArea (juce::Rectangle<float> column)
    {
        // 3 px inset on the sides and 4 px top and bottom, clamped at zero. A very small column
        // gives an empty area, and callers test for that.
        return { column.getX() + 3.0f, column.getY() + 4.0f,
                 juce::jmax (column.getWidth() - 6.0f, 0.0f), juce::jmax (column.getHeight() - 8.0f, 0.0f) };
    }

    // dB above or below a baseline, on the two gain spans.
    float gainToY (float db, float baseline, float upperSpan, float lowerSpan, float scaleDb)
    {
        // Boosts use upperSpan and cuts use lowerSpan, so the two sides may differ. For example,
        // +12 dB with baseline 100, upperSpan 60 and scale 24 gives y = 70. −6 dB with lowerSpan
        // 80 gives y = 120.
        return db >= 0.0f ? baseline - db * upperSpan / scaleDb
                          : baseline + (-db) * lowerSpan / scaleDb;
    }

    // 45-degree hatch lines on a background, as an image of width x height device pixels: the
    // lines where u + v = phase + k * period. One period is drawn as a tile, with every line
    // that touches it drawn whole so that it repeats seamlessly, and then copied across the image.
    juce::Image makeHatchImage (int width, int height, int period, float phase, float thickness,
                                juce::Colour colour, juce::Colour background)
    {
        juce::Image tile (juce::Image::ARGB, period, period, false);
        // The tile is created uncleared, so it is filled with the background first.
        tile.clear (tile.getBounds(), background);
        {
            // Each segment keeps u + v equal to offset and is long enough to cross the whole tile.
            // Since phase lies in [0, period) and the tile's u + v spans 0 to 2 × period, offsets
            // k = −1 to 2 cover every line whose thickness reaches into it.
            const auto reach = (float) (2 * period) + thickness;
            juce::Path lines;
            for (int k = -1; k <= 2; ++k)
            {
                const auto offset = phase + (float) (k * period);
                lines.addLineSegment ({ offset - reach, reach, offset + reach, -reach }, thickness);
            }

            // Scoped so drawing into the tile finishes before BitmapData reads its pixels.
            juce::Graphics g (tile);
            g.setColour (colour);
            g.fillPath (lines);
        }

        // Created uncleared, because every pixel is overwritten below.
        juce::Image image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData source (tile, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (image, juce::Image::BitmapData::writeOnly);
        const auto rowBytes = (size_t) (period * source.pixelStride);

        for (int y = 0; y < height; ++y)
        {
            // Both images are ARGB, so their pixel strides match. Row y takes tile row y % period
            // and repeats it every period pixels, with the last copy cut to the remaining width.
            // For example, width 25 and period 11 copy 11, 11 and 3 pixels.
            const auto* sourceRow = source.getLinePointer (y % period);
            auto* targetRow = target.getLinePointer (y);

            for (int x = 0; x < width; x += period)
                std::memcpy (targetRow + x * target.pixelStride, sourceRow,
                             juce::jmin (rowBytes, (size_t) ((width - x) * target.pixelStride)));
        }

        return image;
    }

    void drawGainBar (juce::Graphics& g, juce::Rectangle<float> column, float gainChangeDb, float levelY,
                      float upperGainSpan, float lowerGainSpan)
    {
        // The bar length in pixels. For example, −12 dB with a lower span of 80 gives 40 px.
        const auto length = gainChangeDb >= 0.0f ? gainChangeDb * upperGainSpan / gainScaleDb
                                                 : -gainChangeDb * lowerGainSpan / gainScaleDb;
        const auto barX = column.getX() + 7.0f;
        // Never narrower than 14 px, even when the column is.
        const auto barWidth = juce::jmax (column.getWidth() - 14.0f, 14.0f);

        // Boosts grow upward from the level line, reductions downward; neither reaches the
        // column's top or bottom inset.
        auto height = 0.0f, top = levelY;
        if (gainChangeDb > 0.0f)
        {
            // A boost stops at the top inset. If the level line is already above it, the height
            // clamps to 0.
            height = juce::jmin (juce::jmax (levelY - (column.getY() + columnInset), 0.0f), length);
            top = levelY - height;
        }
        else if (gainChangeDb < 0.0f)
        {
            height = juce::jmin (juce::jmax (column.getBottom() - levelY - columnInset, 0.0f), length);
        }

        // Bars of 1 px or less are not drawn.
        if (height <= 1.0f)
            return;

        // The gradient runs from the level line to the bar's far end, so colour follows the size
        // of the change.
        if (gainChangeDb > 0.0f)
            g.setGradientFill (juce::ColourGradient (juce::Colour (118, 226, 178).withAlpha (0.95f), barX, levelY,
                                                     juce::Colour (74, 182, 239).withAlpha (0.92f), barX, top, false));
        else
            g.setGradientFill (juce::ColourGradient (juce::Colour (255, 175, 80).withAlpha (0.95f), barX, levelY,
                                                     juce::Colour (255, 92, 70).withAlpha (0.92f), barX, top + height, false));

        g.fillRoundedRectangle ({ barX, top, barWidth, height }, 8.0f);
    }
}

// The layers are drawn in order, and each covers the previous ones. The muted cover darkens the
// bar or curve, and the name, value and chips stay on top.
void BandOverviewComponent::drawBandColumn (juce::Graphics& g, int band, juce::Rectangle<float> column, bool selected,
                                            const PaintLayout& layout) const
{
    const auto x0 = column.getX();
    const auto w = column.getWidth();
    const auto h = column.getHeight();
    const auto state = processor.getBandSoloState (band);
    // Clamped to plus or minus 24 dB so the bar and the text stay within the drawn scale.
    const auto gainChangeDb = juce::jlimit (-gainScaleDb, gainScaleDb, processor.getBandGainChangeDb (band));
    const auto tone = processor.isToneShaperActive (band);
    const auto makeupDb = juce::jlimit (-gainScaleDb, gainScaleDb, processor.getBandMakeupGainDb (band));
    // The level line sits at the band's make-up gain. With 0 dB of make-up it lies on layout.midY.
    const auto levelY = gainToY (makeupDb, layout.midY, layout.upperGainSpan, layout.lowerGainSpan, gainScaleDb);

    g.setColour (selected ? juce::Colour (69, 119, 133).withAlpha (0.26f) : juce::Colour (31, 52, 63).withAlpha (0.18f));
    // The background is inset 1.5 px at the sides and 2 px top and bottom inside the column.
    g.fillRoundedRectangle ({ x0 + 1.5f, column.getY() + 2.0f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) }, 12.0f);

    drawBandOverlay (g, column, state, selected);

    g.setColour (white (selected ? 0.34f : 0.24f));
    // Rounded to a whole pixel row so the line is drawn one pixel sharp.
    g.drawHorizontalLine (juce::roundToInt (levelY), x0 + 8.0f, x0 + w - 8.0f);

    // A band whose tone shaper runs shows its cuts instead of a gain change.
    if (tone)
        drawToneCurve (g, band, column, layout.edges, levelY, layout.upperGainSpan, layout.lowerGainSpan, selected);
    else
        drawGainBar (g, column, gainChangeDb, levelY, layout.upperGainSpan, layout.lowerGainSpan);

    // A dark cover, red-hatched, laid down in one pass.
    if (state.muted)
    {
        const auto inner = innerArea (column);
        if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
            fillHatched (g, inner, juce::Colour (255, 118, 98).withAlpha (selected ? 0.18f : 0.13f), 11.0f, 1.2f,
                         juce::Colour (5, 10, 15).withAlpha (selected ? 0.5f : 0.62f));
    }

    g.setFont (makeEditorFont (14.0f, "Bold"));
    g.setColour (white (selected ? 0.96f : 0.78f));
    // band is zero-based, so the label reads B1 to B6.
    g.drawText ("B" + juce::String (band + 1), juce::Rectangle<float> (x0, column.getY() + 8.0f, w, 18.0f).toNearestInt(),
                juce::Justification::centred, true);

    g.setFont (makeEditorFont (11.5f));
    g.setColour (white (0.62f));
    // Passed the clamped gain change, the deepest point of the tone curve and whether the tone
    // shaper runs.
    g.drawText (formatBandValue (gainChangeDb, processor.getBandToneCurveMin (band), tone),
                juce::Rectangle<float> (x0, column.getBottom() - 18.0f, w, 12.0f).toNearestInt(),
                juce::Justification::centred, true);

    drawBandBadges (g, column, state, selected);
}

void BandOverviewComponent::drawBandOverlay (juce::Graphics& g, juce::Rectangle<float> column, BandSoloState state,
                                             bool selected) const
{
    const auto inner = innerArea (column);
    // A column with no inner area gets no overlay.
    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    if (state.listen)
    {
        // A teal wash that fades toward the bottom.
        const auto wash = juce::Colour (80, 214, 210).withAlpha (selected ? 0.22f : 0.16f);
        g.setGradientFill (juce::ColourGradient (wash, inner.getCentreX(), inner.getY(),
                                                 wash.withAlpha (0.0f), inner.getCentreX(), inner.getBottom(), false));
        g.fillRoundedRectangle (inner, 10.0f);
    }

    if (state.bypass)
    {
        // The hatch is drawn on its default background, with this call passing only five
        // arguments.
        fillHatched (g, inner, juce::Colour (255, 190, 96).withAlpha (selected ? 0.34f : 0.24f), 9.0f, 1.35f);

        g.setColour (juce::Colour (255, 202, 124).withAlpha (selected ? 0.84f : 0.62f));
        // A strip 3 px tall across the top of the inner area, at least 10 px wide.
        g.fillRoundedRectangle ({ inner.getX() + 3.0f, inner.getY() + 3.0f, juce::jmax (inner.getWidth() - 6.0f, 10.0f), 3.0f }, 1.5f);
    }
}

void BandOverviewComponent::fillHatched (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                                         float spacing, float thickness, juce::Colour background)
{
    // Restores the clip, colour and opacity when the function returns. Without it, the rounded
    // clip and the colour set here would affect later drawing.
    const juce::Graphics::ScopedSaveState savedState (g);

    juce::Path clip;
    clip.addRoundedRectangle (area, 10.0f);
    g.reduceClipRegion (clip);

    // Lines rising at 45 degrees through the whole area: x + y = area.x + area.y + k * spacing.
    // Where one period of them spans whole device pixels, they are copied from one rasterised
    // period, which costs a small part of rasterising every line on every paint.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto period = spacing * scale;

    if (scale >= 1.0f && scale == std::round (scale) && period == std::round (period) && period >= 2.0f)
    {
        // The image starts on a whole device pixel.
        const juce::Point<float> origin { std::floor (area.getX() * scale) / scale, std::floor (area.getY() * scale) / scale };
        const auto width = (int) std::ceil ((area.getRight() - origin.x) * scale);
        const auto height = (int) std::ceil ((area.getBottom() - origin.y) * scale);
        // The line offset measured from the image origin in device pixels, reduced to one period.
        // fmod keeps the sign of its argument, so a negative result is moved into [0, period).
        auto phase = std::fmod (scale * (area.getX() + area.getY() - origin.x - origin.y), period);
        if (phase < 0.0f)
            phase += period;

        if (width > 0 && height > 0)
        {
            // Full opacity, so only the image's own alpha decides how it blends.
            g.setOpacity (1.0f);
            // The image is built at device resolution with a scaled thickness. The transform maps
            // it back to logical units at the origin. The rounded clip trims its corners.
            g.drawImageTransformed (makeHatchImage (width, height, (int) period, phase, thickness * scale, colour, background),
                                    juce::AffineTransform::scale (1.0f / scale).translated (origin));
        }

        return;
    }

    // fillAll fills only the current clip, which is the rounded area.
    if (! background.isTransparent())
    {
        g.setColour (background);
        g.fillAll();
    }

    juce::Path lines;
    const auto height = area.getHeight();
    lines.preallocateSpace (16 * ((int) ((area.getWidth() + 2.0f * height) / spacing) + 2));

    // Starting one area height to the left and ending one past the right covers every 45-degree
    // line that crosses the area. Each segment runs from the bottom edge at x to the top edge at x
    // + height.
    for (auto x = area.getX() - height; x < area.getRight() + height; x += spacing)
        lines.addLineSegment ({ x, area.getBottom(), x + height, area.getY() }, thickness);

    g.setColour (colour);
    g.fillPath (lines);
}

bool BandOverviewComponent::drawToneCurve (juce::Graphics& g, int band, juce::Rectangle<float> column,
                                           const BandEdges& edges, float levelY, float upperGainSpan,
                                           float lowerGainSpan, bool selected) const
{
    const auto curve = processor.getBandToneCurve (band);
    constexpr auto last = toneCurvePoints - 1;

    // A light smoothing, so that single-bin cuts read as a shape.
    ToneDisplayCurve smoothed;
    auto peak = 0.0f;
    // A 1-2-1 average inside and 2-1 at the ends. For example, neighbours 0 and 0 around −12
    // become (0 − 24 + 0) / 4 = −6.
    for (int i = 0; i <= last; ++i)
    {
        const auto twiceCentre = 2.0f * curve[(size_t) i];
        if (i == 0)
            smoothed[0] = (twiceCentre + curve[1]) / 3.0f;
        else if (i == last)
            smoothed[(size_t) last] = (curve[(size_t) last - 1] + twiceCentre) / 3.0f;
        else
            smoothed[(size_t) i] = (curve[(size_t) i - 1] + twiceCentre + curve[(size_t) i + 1]) / 4.0f;

        peak = juce::jmax (peak, std::abs (smoothed[(size_t) i]));
    }

    const auto top = column.getY() + columnInset;
    const auto bottom = column.getBottom() - columnInset;

    // Nothing is drawn, and false is returned, when the largest cut is under 0.005, when the
    // band's two edges are less than 1 apart, or when the insets leave no height.
    if (peak < 0.005f || edges[(size_t) band] + 1.0f >= edges[(size_t) band + 1] || top >= bottom)
        return false;

    const auto left = column.getX() + 7.0f;
    const auto width = juce::jmax (column.getWidth() - 14.0f, 1.0f);

    // +-24 dB, or the deepest cut when it goes further.
    const auto scaleDb = juce::jmax (peak, gainScaleDb);

    juce::Path curvePath, areaPath;
    curvePath.preallocateSpace (3 * toneCurvePoints);
    areaPath.preallocateSpace (3 * (toneCurvePoints + 3));
    // The filled area starts and ends on the level line. Closing it encloses the region between
    // the line and the curve.
    areaPath.startNewSubPath (left, levelY);

    for (int i = 0; i <= last; ++i)
    {
        // Each point sits at the centre of one of toneCurvePoints equal cells across the width.
        // Point 0 is at left + width × 0.5 / toneCurvePoints.
        const auto x = left + ((float) i + 0.5f) / (float) toneCurvePoints * width;
        const auto value = juce::jlimit (-scaleDb, scaleDb, smoothed[(size_t) i]);
        // Clamped to the top and bottom insets, like the gain bar.
        const auto y = juce::jlimit (top, bottom, gainToY (value, levelY, upperGainSpan, lowerGainSpan, scaleDb));

        if (i == 0)
            curvePath.startNewSubPath (x, y);
        else
            curvePath.lineTo (x, y);

        areaPath.lineTo (x, y);
    }

    areaPath.lineTo (left + width, levelY);
    areaPath.closeSubPath();

    const auto curveBounds = curvePath.getBounds();
    // A curve whose points all share one y, for example all clamped to an inset, has zero-height
    // bounds and cannot carry the vertical gradient.
    if (curveBounds.getWidth() <= 0.0f || curveBounds.getHeight() <= 0.0f)
        return false;

    const auto fillAlpha = selected ? 0.42f : 0.32f;
    // The gradient spans the curve's own bounds, top to bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colour (255, 178, 84).withAlpha (fillAlpha), curveBounds.getTopLeft(),
                                             juce::Colour (255, 112, 64).withAlpha (fillAlpha), curveBounds.getBottomLeft(), false));
    g.fillPath (areaPath);

    g.setColour (juce::Colour (255, 206, 132).withAlpha (selected ? 0.96f : 0.86f));
    g.strokePath (curvePath, { selected ? 2.25f : 1.85f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    return true;
}

void BandOverviewComponent::drawBandBadges (juce::Graphics& g, juce::Rectangle<float> column, BandSoloState state,
                                            bool selected) const
{
    struct Chip
    {
        const char* letter;
        juce::Colour colour;
    };

    // There are three flags, so there are at most three chips. They stack top to bottom in the
    // order K, B, M.
    std::array<Chip, 3> chips {};
    size_t numChips = 0;
    if (state.listen)
        chips[numChips++] = { "K", juce::Colour (64, 205, 199) };
    if (state.bypass)
        chips[numChips++] = { "B", juce::Colour (244, 177, 72) };
    if (state.muted)
        chips[numChips++] = { "M", juce::Colour (232, 97, 86) };

    // The outline tells the strongest state: muted, then listened, then bypassed.
    std::optional<juce::Colour> outline;
    if (state.muted)
        outline = juce::Colour (232, 97, 86).withAlpha (selected ? 0.9f : 0.72f);
    else if (state.listen)
        outline = juce::Colour (92, 230, 221).withAlpha (selected ? 0.92f : 0.74f);
    else if (state.bypass)
        outline = juce::Colour (255, 198, 98).withAlpha (selected ? 0.88f : 0.68f);

    if (outline.has_value())
    {
        g.setColour (*outline);
        g.drawRoundedRectangle ({ column.getX() + 2.5f, column.getY() + 3.0f,
                                  juce::jmax (column.getWidth() - 5.0f, 0.0f), juce::jmax (column.getHeight() - 6.0f, 0.0f) },
                                11.0f, selected ? 1.7f : 1.15f);
    }

    if (numChips == 0)
        return;

    // Columns narrower than 54 px get 11 px chips instead of 13 px, with the font 3 px smaller.
    const auto chipSize = column.getWidth() < 54.0f ? 11.0f : 13.0f;
    g.setFont (makeEditorFont (chipSize - 3.0f, "Bold"));

    for (size_t k = 0; k < numChips; ++k)
    {
        // Chips start 30 px below the column's top with a 3 px gap. With 13 px chips their tops
        // are at 30, 46 and 62 px.
        const juce::Rectangle<float> chip { column.getX() + 6.0f, column.getY() + 30.0f + (float) k * (chipSize + 3.0f),
                                            chipSize, chipSize };
        g.setColour (chips[k].colour.withAlpha (selected ? 0.96f : 0.88f));
        g.fillRoundedRectangle (chip, 3.5f);
        g.setColour (white (0.95f));
        g.drawText (chips[k].letter, chip.toNearestInt(), juce::Justification::centred, true);
    }
}
