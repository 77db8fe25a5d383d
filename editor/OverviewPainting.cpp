/*
 * Paints the upper panel in a fixed order of stages. Each stage reads one PaintLayout, built at
 * the start of the paint from the component's geometry and the current crossover edges. The
 * frame's gradient fill and the meter column box come from a cached image, rebuilt only when the
 * component's size or the display's pixel scale changes. Captions, the meter scale, the grid, the
 * spectra, the band columns, the crossovers and the drag readout are drawn fresh on every paint.
 * Later stages cover earlier ones, so the order in paint decides what lies on top.
 */
#include "BandOverviewComponent.h"

#include "EditorFont.h"
#include "OverviewText.h"

namespace
{
    // About one octave apart from 20 Hz to 20 kHz. Each gets a vertical line, and all but the last
    // get a label.
    constexpr std::array<float, 11> gridFrequencies { 20.0f, 40.0f, 80.0f, 160.0f, 315.0f, 630.0f,
                                                      1250.0f, 2500.0f, 5000.0f, 10000.0f, 20000.0f };

    // Spectrum values are dB from -96 (on the mid line) upward; reductions are drawn down to 30 dB.
    constexpr float spectrumFloorDb = -96.0f;
    // -96 dB sits on the mid line, and -96 + 99 = +3 dB reaches the top of the upper span.
    constexpr float spectrumRangeDb = 99.0f;
    // Reductions, input minus output, are clamped to 0..30 dB; 30 dB reaches the bottom of the
    // lower span.
    constexpr float deepestReductionDb = 30.0f;

    // Texts are laid out in float boxes and drawn into the nearest whole-pixel box.
    void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                        juce::Justification justification, bool useEllipsis = true)
    {
        g.drawText (text, box.toNearestInt(), justification, useEllipsis);
    }

    juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }
}

void BandOverviewComponent::paint (juce::Graphics& g)
{
    // Built once, so every stage uses the same geometry and crossover edges even if the processor
    // changes them during the paint.
    const auto layout = makePaintLayout();

    paintPanelFrame (g, layout);   // with the meter column box
    paintMeterCaptions (g, layout);
    paintMeterScale (g);
    paintMeterModeCaption (g, layout);
    paintFrequencyGrid (g, layout);
    paintMidLine (g, layout);
    paintSpectra (g, layout);
    paintBandColumns (g, layout);
    paintCrossovers (g, layout);
    paintCrossoverReadout (g, layout);
}

BandOverviewComponent::PaintLayout BandOverviewComponent::makePaintLayout() const
{
    PaintLayout layout;
    const auto bounds = getLocalBounds().toFloat();

    // The frame is inset by 2 px on each side, and its size never goes negative.
    layout.frame = { bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                     juce::jmax (bounds.getWidth() - 4.0f, 0.0f), juce::jmax (bounds.getHeight() - 4.0f, 0.0f) };
    layout.plot = getPlotArea();
    // The meter box takes the meter column's horizontal extent and the plot's vertical extent.
    layout.meterBox = getMeterColumn().withY (layout.plot.getY()).withHeight (layout.plot.getHeight());

    const auto& plot = layout.plot;
    layout.midY = plot.getY() + plot.getHeight() * 0.5f;
    // On a 200 px plot the mid line is 100 px down. The spectrum spans are 92 above and 88 below,
    // and the gain spans 62 and 68. Each span is at least 12.
    layout.upperSpectrumSpan = juce::jmax (layout.midY - plot.getY() - 8.0f, 12.0f);
    layout.lowerSpectrumSpan = juce::jmax (plot.getBottom() - layout.midY - 12.0f, 12.0f);
    layout.upperGainSpan = juce::jmax (layout.upperSpectrumSpan - 30.0f, 12.0f);
    layout.lowerGainSpan = juce::jmax (layout.lowerSpectrumSpan - 20.0f, 12.0f);
    layout.edges = getCrossoverEdges();
    return layout;
}

void BandOverviewComponent::paintPanelFrame (juce::Graphics& g, const PaintLayout& layout)
{
    const auto& frame = layout.frame;

    if (! frame.isEmpty())
    {
        // The fill and the meter column box on it change only with the panel's size, and their
        // gradient and large fills cost more than the rest of a paint: they are drawn once into
        // an opaque image, which each paint copies into the frame's shape.
        const juce::Graphics::ScopedSaveState savedState (g);
        juce::Path shape;
        shape.addRoundedRectangle (frame, 20.0f);
        // The clip gives the rectangular image the frame's rounded corners.
        g.reduceClipRegion (shape);

        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto& image = getBackgroundImage (scale, layout);
        g.setOpacity (1.0f);
        // The image is built at device pixels and scaled back. A 600 px wide component at scale 2
        // has a 1200 px image, drawn at 0.5.
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                                     (float) getHeight() / (float) image.getHeight()));
    }

    // The meter column box lies inside the frame, clear of its outline.
    g.setColour (panelOutline.withAlpha (0.8f));
    // The outline is drawn after the saved state is restored, so the rounded clip does not cut its
    // stroke.
    g.drawRoundedRectangle (frame, 20.0f, 1.0f);
}

const juce::Image& BandOverviewComponent::getBackgroundImage (float scale, const PaintLayout& layout)
{
    // Each side is at least one pixel, even for a component with no size.
    const auto imageWidth = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const auto imageHeight = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    // The cached image is reused while the scale and the pixel size both match.
    if (backgroundScale == scale && backgroundImage.getWidth() == imageWidth && backgroundImage.getHeight() == imageHeight)
        return backgroundImage;

    // An opaque image. The gradient fill below covers every pixel, so it needs no clearing first.
    backgroundImage = juce::Image (juce::Image::RGB, imageWidth, imageHeight, false);
    backgroundScale = scale;

    juce::Graphics g (backgroundImage);
    // Drawing happens in component coordinates; the image covers the whole component, and the
    // frame's clip trims it later.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setGradientFill (juce::ColourGradient (juce::Colour (17, 33, 47), layout.frame.getTopLeft(),
                                             juce::Colour (7, 15, 21), layout.frame.getBottomRight(), false));
    g.fillAll();
    paintMeterColumnBox (g, layout);
    return backgroundImage;
}

void BandOverviewComponent::paintMeterColumnBox (juce::Graphics& g, const PaintLayout& layout) const
{
    g.setColour (juce::Colour (13, 24, 32).withAlpha (0.86f));
    g.fillRoundedRectangle (layout.meterBox, 14.0f);
    g.setColour (panelOutline.withAlpha (0.48f));
    g.drawRoundedRectangle (layout.meterBox, 14.0f, 1.0f);
}

void BandOverviewComponent::paintMeterCaptions (juce::Graphics& g, const PaintLayout& layout) const
{
    const auto box = layout.meterBox;
    const auto in = inMeter.getBounds().toFloat();
    const auto out = outMeter.getBounds().toFloat();
    const auto centred = juce::Justification::centred;

    g.setFont (makeEditorFont (8.3f, "SemiBold"));
    g.setColour (white (0.52f));

    // Names in the top row, values in the second.
    drawTextInBox (g, "Trim", { box.getX(), box.getY() + 4.0f, 24.0f, 10.0f }, centred);
    drawTextInBox (g, "In", { in.getX() - 10.0f, box.getY() + 4.0f, in.getWidth() + 20.0f, 10.0f }, centred);
    drawTextInBox (g, "Out", { out.getX() - 10.0f, box.getY() + 4.0f, out.getWidth() + 20.0f, 10.0f }, centred);

    drawTextInBox (g, formatTrimCaption (trimValueDb), { box.getX() - 4.0f, box.getY() + 18.0f, 32.0f, 10.0f }, centred);
    drawTextInBox (g, formatLevelCaption (inLevelDb), { in.getX() - 10.0f, box.getY() + 18.0f, in.getWidth() + 20.0f, 10.0f }, centred);
    drawTextInBox (g, formatLevelCaption (outLevelDb), { out.getX() - 10.0f, box.getY() + 18.0f, out.getWidth() + 20.0f, 10.0f }, centred);
}

void BandOverviewComponent::paintMeterScale (juce::Graphics& g) const
{
    const auto in = inMeter.getBounds().toFloat();
    const auto meterTop = in.getY() + 1.0f;
    const auto meterBottom = meterTop + juce::jmax (in.getHeight() - 2.0f, 0.0f);
    const auto levelY = [&] (float db)
    {
        // A linear map from the meter's minimum level at its bottom to its maximum level at its
        // top.
        return meterBottom + (meterTop - meterBottom) * (db - ThinVerticalMeter::minimumDb)
                                 / (ThinVerticalMeter::maximumDb - ThinVerticalMeter::minimumDb);
    };

    g.setFont (makeEditorFont (7.3f, "SemiBold"));
    g.setColour (white (0.52f));

    // Every mark ends 6 pixels left of the In meter.
    for (const auto db : { 0.0f, -12.0f, -24.0f })
    {
        // Negative labels get a wider box for the minus sign.
        const auto boxWidth = db < 0.0f ? 18.0f : 14.0f;
        drawTextInBox (g, juce::String (juce::roundToInt (db)),
                       { in.getX() - 6.0f - boxWidth, levelY (db) - 5.0f, boxWidth, 10.0f },
                       juce::Justification::centredRight, false);
    }
}

void BandOverviewComponent::paintMeterModeCaption (juce::Graphics& g, const PaintLayout& layout) const
{
    const auto in = inMeter.getBounds().toFloat();
    const auto out = outMeter.getBounds().toFloat();
    const auto& box = layout.meterBox;

    g.setFont (makeEditorFont (7.8f, "SemiBold"));
    g.setColour (white (0.48f));
    // The mode name is centred under both meters, on the meter box's bottom edge.
    drawTextInBox (g, meterMode == MeterMode::Rms ? "RMS" : "Peak",
                   { in.getX() - 10.0f, box.getBottom() - 11.0f, out.getRight() - in.getX() + 20.0f, 9.0f },
                   juce::Justification::centred);
}

void BandOverviewComponent::paintFrequencyGrid (juce::Graphics& g, const PaintLayout& layout) const
{
    const auto& plot = layout.plot;
    const auto lineColour = juce::Colour (65, 94, 102).withAlpha (0.22f);

    g.setFont (makeEditorFont (10.0f, "SemiBold"));

    for (const auto f : gridFrequencies)
    {
        const auto x = frequencyToX (f, plot);
        g.setColour (lineColour);
        // The x is rounded so each line falls on a single pixel column.
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

        // The right edge carries no label.
        if (f < highestFrequency)
        {
            g.setColour (white (0.32f));
            drawTextInBox (g, formatGridLabel (f), { x + 4.0f, plot.getY() + 4.0f, 42.0f, 12.0f },
                           juce::Justification::centredLeft);
        }
    }
}

void BandOverviewComponent::paintMidLine (juce::Graphics& g, const PaintLayout& layout) const
{
    g.setColour (white (0.18f));
    g.drawHorizontalLine (juce::roundToInt (layout.midY), layout.plot.getX(), layout.plot.getRight());
}

void BandOverviewComponent::paintSpectra (juce::Graphics& g, const PaintLayout& layout) const
{
    const auto input = processor.getInputSpectrum();
    const auto output = processor.getOutputSpectrum();
    const auto& plot = layout.plot;
    const auto midY = layout.midY;
    const auto upperScale = layout.upperSpectrumSpan / spectrumRangeDb;
    const auto lowerScale = layout.lowerSpectrumSpan / deepestReductionDb;

    juce::Path inputPath, outputPath, reductionPath;
    for (auto* path : { &inputPath, &outputPath, &reductionPath })
    {
        path->preallocateSpace (3 * (displaySpectrumPoints + 3));
        // Every path starts on the mid line at the plot's left, so the filled shapes close against
        // that line.
        path->startNewSubPath (plot.getX(), midY);
    }

    for (size_t i = 0; i < displaySpectrumPoints; ++i)
    {
        // The points are spread evenly, the first at the plot's left edge and the last at its
        // right. With five points, the third would sit in the middle.
        const auto x = plot.getX() + (float) i / (float) (displaySpectrumPoints - 1) * plot.getWidth();
        // Where the output exceeds the input, the reduction is 0.
        const auto reduction = juce::jlimit (0.0f, deepestReductionDb, input[i] - output[i]);

        // y = midY − (dB + 96) × upperScale, so −96 dB lies on the mid line and louder values lie
        // higher.
        inputPath.lineTo (x, midY - (input[i] - spectrumFloorDb) * upperScale);
        outputPath.lineTo (x, midY - (output[i] - spectrumFloorDb) * upperScale);
        reductionPath.lineTo (x, midY + reduction * lowerScale);
    }

    // The output stays an open line to be stroked. The input and reduction are closed along the
    // mid line to be filled.
    for (auto* path : { &inputPath, &reductionPath })
    {
        path->lineTo (plot.getRight(), midY);
        path->closeSubPath();
    }

    g.setColour (juce::Colour (90, 154, 168).withAlpha (0.18f));
    g.fillPath (inputPath);
    g.setColour (juce::Colour (255, 123, 76).withAlpha (0.14f));
    g.fillPath (reductionPath);
    g.setColour (juce::Colour (169, 230, 233).withAlpha (0.88f));
    g.strokePath (outputPath, { 1.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

void BandOverviewComponent::paintBandColumns (juce::Graphics& g, const PaintLayout& layout) const
{
    // In band order: where narrow columns were widened, the next one paints over the overlap.
    for (int band = 0; band < numBands; ++band)
        drawBandColumn (g, band, getBandColumnSpan (band, layout.edges, layout.plot), band == selectedBand, layout);
}

void BandOverviewComponent::paintCrossovers (juce::Graphics& g, const PaintLayout& layout) const
{
    const auto& plot = layout.plot;
    const auto midY = layout.midY;

    // Labels use the plain face of the band value texts, whatever the columns set last.
    const auto labelFont = makeEditorFont (10.5f);

    for (int i = 0; i < numCrossovers; ++i)
    {
        const auto frequency = layout.edges[(size_t) i + 1];
        const auto x = frequencyToX (frequency, plot);
        // Any of the active, hovered or dragged handle is drawn brighter and thicker.
        const auto highlighted = i == activeCrossover || i == hoverCrossover || i == draggedCrossover;

        // The width region lies under the line.
        if (i == draggedCrossover)
            drawCrossoverWidthRegion (g, x, midY, plot, processor.getSortedCrossoverWidth (i));

        const auto colour = (highlighted ? juce::Colour (255, 198, 98) : juce::Colour (120, 173, 186)).withAlpha (0.88f);
        g.setColour (colour);
        g.drawLine (x, plot.getY(), x, plot.getBottom(), highlighted ? 2.35f : 1.2f);

        // The last grabbed handle is drawn larger than the others.
        const auto handleSize = i == activeCrossover ? 12.0f : 10.0f;
        g.fillEllipse (juce::Rectangle<float> (handleSize, handleSize).withCentre ({ x, midY }));

        g.setColour (white (highlighted ? 0.82f : 0.52f));
        g.setFont (labelFont);
        // The frequency label is centred 24 px above the handle.
        drawTextInBox (g, formatCrossoverLabel (frequency), { x - 34.0f, midY - 24.0f, 68.0f, 14.0f },
                       juce::Justification::centred);
    }
}

void BandOverviewComponent::paintCrossoverReadout (juce::Graphics& g, const PaintLayout& layout) const
{
    // Last, so that it lies on top of everything.
    if (draggedCrossover < 0)
        return;

    // draggedCrossover is a sorted index, the same kind the processor's sorted getters take.
    const auto frequency = processor.getSortedCrossoverFrequency (draggedCrossover);
    drawCrossoverReadout (g, layout.plot, frequencyToX (frequency, layout.plot), layout.midY, frequency,
                          processor.getSortedCrossoverWidth (draggedCrossover));
}
