/*
 * Draws the band overview: a log-frequency plot with one clickable column per band between the
 * crossovers, plus a trim slider and input and output meters in a right-hand column. The timer
 * reads the trim and the meter levels in peak or RMS mode and repaints at 30 Hz. Mouse handlers
 * grab a crossover handle for dragging, or select the band under the pointer through
 * onBandSelected. A release that doesn't end a drag and lands on a meter toggles peak and RMS. The
 * hover, dragged and active crossover indices and selectedBand use -1 for none.
 */
#include "BandOverviewComponent.h"

namespace
{
    // Inner margins of the panel, and the right-hand column with the trim and the meters.
    constexpr float marginX = 12.0f;
    constexpr float marginY = 10.0f;
    constexpr float plotGapAndColumn = 88.0f;
    constexpr float meterColumnWidth = 80.0f;
    constexpr float plotFoot = 8.0f;

    constexpr float minimumColumnWidth = 24.0f;

    // Clamped at zero, so a very small panel gives an empty area rather than a negative one.
    float innerWidth (int width)   { return juce::jmax ((float) width - 2.0f * marginX, 0.0f); }
    float innerHeight (int height) { return juce::jmax ((float) height - 2.0f * marginY, 0.0f); }
}

BandOverviewComponent::BandOverviewComponent (OstravelleAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    startTimerHz (30);

    trimSlider.setSliderStyle (juce::Slider::LinearVertical);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    trimSlider.setRange (-18.0, 18.0, 0.1);
    trimSlider.setColour (juce::Slider::trackColourId, juce::Colour (112, 187, 195));
    trimSlider.setColour (juce::Slider::thumbColourId, juce::Colour (246, 177, 66));
    trimSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (22, 34, 42));
    addAndMakeVisible (trimSlider);

    inMeter.setLabel ("In");
    outMeter.setLabel ("Out");
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
}

BandOverviewComponent::~BandOverviewComponent()
{
    // A host must never be left with an open gesture.
    endCrossoverDrag();
}

void BandOverviewComponent::setSelectedBand (int band)
{
    // -1 means no band is selected; out-of-range values are pinned, e.g. 9 becomes numBands - 1.
    selectedBand = juce::jlimit (-1, numBands - 1, band);
    repaint();
}

void BandOverviewComponent::clearActiveCrossover()
{
    activeCrossover = -1;
    repaint();
}

//==============================================================================
juce::Rectangle<float> BandOverviewComponent::getPlotArea() const
{
    const auto w = innerWidth (getWidth());
    const auto h = innerHeight (getHeight());
    // A 600 x 200 panel has an inner area of 576 x 180, giving a plot at (12, 10) sized 488 x 172.
    return { marginX, marginY, w - juce::jmin (w, plotGapAndColumn), h - juce::jmin (h, plotFoot) };
}

float BandOverviewComponent::frequencyToX (float frequency, juce::Rectangle<float> plot)
{
    // Clamping pins frequencies outside the range to the plot edges and keeps log10 away from zero
    // and negative input.
    const auto f = juce::jlimit (lowestFrequency, highestFrequency, frequency);
    // The position is linear in log frequency: a frequency at fraction t of the log range lands at
    // plot.getX() + t * width.
    return plot.getX() + (std::log10 (f) - logLowestFrequency) / logFrequencyRange * plot.getWidth();
}

float BandOverviewComponent::xToFrequency (float x, juce::Rectangle<float> plot)
{
    // The inverse of frequencyToX; a pointer left or right of the plot gives the lowest or highest
    // frequency.
    const auto t = juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth());
    return std::pow (10.0f, logLowestFrequency + t * logFrequencyRange);
}

BandOverviewComponent::BandEdges BandOverviewComponent::getCrossoverEdges() const
{
    BandEdges edges;
    // Edges run lowest, each sorted crossover, then highest, so band b spans edges[b] to edges[b +
    // 1] from left to right.
    edges.front() = lowestFrequency;
    for (int i = 0; i < numCrossovers; ++i)
        edges[(size_t) i + 1] = processor.getSortedCrossoverFrequency (i);
    edges.back() = highestFrequency;
    return edges;
}

juce::Rectangle<float> BandOverviewComponent::getBandColumnSpan (int band, const BandEdges& edges,
                                                                 juce::Rectangle<float> plot)
{
    // Columns keep a width that can be seen and clicked, even where crossovers crowd together;
    // they then overlap the column above.
    const auto left = frequencyToX (edges[(size_t) band], plot);
    // Edges at x 100 and 110 give width 24, not 10, so the column reaches 124 over its neighbour.
    const auto width = juce::jmax (frequencyToX (edges[(size_t) band + 1], plot) - left, minimumColumnWidth);
    return { left, plot.getY(), width, plot.getHeight() };
}

juce::Rectangle<float> BandOverviewComponent::getMeterColumn() const
{
    const auto w = innerWidth (getWidth());
    const auto h = innerHeight (getHeight());
    const auto columnWidth = juce::jmin (w, meterColumnWidth);
    // The column is right-aligned in the inner area, at most 80 px wide and as tall as the plot.
    return { marginX + w - columnWidth, marginY, columnWidth, h - juce::jmin (h, plotFoot) };
}

//==============================================================================
void BandOverviewComponent::resized()
{
    const auto column = getMeterColumn();
    // Rounded to whole pixels for child bounds.
    const juce::Rectangle<int> columnBounds { juce::roundToInt (column.getX()), juce::roundToInt (column.getY()),
                                              juce::roundToInt (column.getWidth()), juce::roundToInt (column.getHeight()) };

    // Room for the captions above the controls and the mode caption below them.
    auto strip = columnBounds.withTrimmedTop (30).withTrimmedBottom (14);

    // Trim, spacing, scale and meters take 24 + 4 + 16 + 1 + 9 + 6 + 9 = 69 px of the 80 px
    // column.
    trimSlider.setBounds (strip.removeFromLeft (24));
    strip.removeFromLeft (4);
    strip.removeFromLeft (16);   // the meter scale is written here
    strip.removeFromLeft (1);
    inMeter.setBounds (strip.removeFromLeft (9));
    strip.removeFromLeft (6);
    outMeter.setBounds (strip.removeFromLeft (9));
}

void BandOverviewComponent::timerCallback()
{
    // Read once per tick into trimValueDb.
    trimValueDb = trimSlider.getValue();

    const auto rms = meterMode == MeterMode::Rms;
    // The mode picks which pair of processor levels both meters show.
    inLevelDb = rms ? processor.getInputRmsDb() : processor.getInputPeakDb();
    outLevelDb = rms ? processor.getOutputRmsDb() : processor.getOutputPeakDb();

    inMeter.setLevel (inLevelDb);
    outMeter.setLevel (outLevelDb);

    // The spectra and the band columns move with the audio, so every tick redraws the panel.
    repaint();
}

//==============================================================================
void BandOverviewComponent::updateHoverCursor()
{
    setMouseCursor (hoverCrossover >= 0 ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
}

void BandOverviewComponent::mouseMove (const juce::MouseEvent& e)
{
    // Recomputed on every move, so the cursor and the marked handle follow the pointer.
    hoverCrossover = crossoverIndexAt (e.position, getPlotArea());
    updateHoverCursor();
    repaint();
}

void BandOverviewComponent::mouseExit (const juce::MouseEvent&)
{
    // A drag keeps its handle marked while the pointer is outside.
    if (draggedCrossover >= 0)
        return;

    // Only without a drag does leaving the panel clear the hover mark.
    hoverCrossover = -1;
    updateHoverCursor();
    repaint();
}

void BandOverviewComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto plot = getPlotArea();
    // Handles are tested before columns, so a click on a handle inside a column grabs the
    // crossover instead of selecting the band.
    const auto crossover = crossoverIndexAt (e.position, plot);

    if (crossover >= 0)
    {
        grabCrossover (crossover, e.position);
        return;
    }

    // Where columns overlap, the lower band wins.
    const auto edges = getCrossoverEdges();

    for (int band = 0; band < numBands; ++band)
    {
        if (! getBandColumnSpan (band, edges, plot).contains (e.position))
            continue;

        if (onBandSelected != nullptr)
        {
            // The active crossover is cleared before the callback runs, so the callback never sees
            // a stale one.
            activeCrossover = -1;
            onBandSelected (band);
        }

        return;
    }
}

void BandOverviewComponent::mouseUp (const juce::MouseEvent& e)
{
    // Read before endCrossoverDrag, since it decides below whether this release only ends a drag.
    const auto wasDragging = draggedCrossover >= 0;
    endCrossoverDrag();

    // Hover is taken from the release point, so a handle under the pointer stays marked.
    hoverCrossover = crossoverIndexAt (e.position, getPlotArea());
    updateHoverCursor();
    repaint();

    // A release at the end of a drag only ends the drag.
    if (wasDragging)
        return;

    // Meter bounds are whole pixels, so the pointer is rounded to compare.
    const auto pointer = e.position.roundToInt();

    if (inMeter.getBounds().contains (pointer) || outMeter.getBounds().contains (pointer))
    {
        // The next tick reads the other pair of levels.
        meterMode = meterMode == MeterMode::Peak ? MeterMode::Rms : MeterMode::Peak;
        repaint();
    }
}
