/*
 * Turns pointer positions into crossover edits and draws what a drag shows. crossoverIndexAt finds
 * the handle under the pointer. grabCrossover opens change gestures on that crossover's frequency
 * and width parameters and records where the grab happened. updateCrossoverDrag then maps each
 * position to a frequency held between the neighbours and to a width from vertical travel.
 * endCrossoverDrag closes the gestures and clears the drag. The calls share draggedCrossover and
 * the two parameter pointers, so grabCrossover must come first and endCrossoverDrag last. The two
 * drawing methods only draw, at positions the painter passes in.
 */
#include "BandOverviewComponent.h"

#include "EditorFont.h"
#include "OverviewText.h"

namespace
{
    // How far from its line a handle can be grabbed, and how far above and below the plot.
    constexpr float handleReachX = 18.0f;
    constexpr float handleReachY = 8.0f;

    // Neighbouring crossovers keep at least this distance while one is dragged.
    constexpr float neighbourGap = 1.0f;

    // Colour of the width curves and of the readout's outline during a drag.
    const juce::Colour dragAccent { 255, 156, 82 };

    juce::PathStrokeType curvedStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // The ID is the name with the 1-based number appended. The result can be null when the state
    // has no such parameter, and every caller checks for that.
    juce::RangedAudioParameter* findCrossoverParameter (OstravelleAudioProcessor& processor, const char* name, int number)
    {
        return processor.getValueTreeState().getParameter (
            OstravelleAudioProcessor::makeGlobalParamID (name + juce::String (number)));
    }
}

int BandOverviewComponent::crossoverIndexAt (juce::Point<float> position, juce::Rectangle<float> plot) const
{
    // The plot grown by the handle reach on every side. The size is kept non-negative when the
    // plot is tiny.
    const juce::Rectangle<float> reach { plot.getX() - handleReachX, plot.getY() - handleReachY,
                                         juce::jmax (plot.getWidth() + 2.0f * handleReachX, 0.0f),
                                         juce::jmax (plot.getHeight() + 2.0f * handleReachY, 0.0f) };
    if (! reach.contains (position))
        return -1;

    // Where handles lie close together the lowest one wins.
    const auto edges = getCrossoverEdges();
    // Handles are tested from the lowest frequency up. With lines at x=100 and x=120 and the
    // pointer at 115, crossover 0 is taken (distance 15 ≤ 18), even though the other line is only
    // 5 away.
    for (int i = 0; i < numCrossovers; ++i)
        if (std::abs (position.x - frequencyToX (edges[(size_t) i + 1], plot)) <= handleReachX)
            return i;

    return -1;
}

void BandOverviewComponent::grabCrossover (int index, juce::Point<float> position)
{
    // All three indices are set, so the handle is highlighted and dragged from this event on.
    activeCrossover = draggedCrossover = hoverCrossover = index;

    // The parameters belong to the crossover, wherever it lies in the sorted order.
    const auto number = processor.getSortedCrossoverIndex (index) + 1;
    dragFrequencyParam = findCrossoverParameter (processor, "xover_", number);
    dragWidthParam = findCrossoverParameter (processor, "xover_width_", number);

    // The width is measured from this grab point, not from the previous drag event.
    dragStartY = position.y;
    // The width is taken in real units from the parameter. Without a width parameter, the
    // processor's current width for this crossover is used.
    dragStartWidth = dragWidthParam != nullptr ? dragWidthParam->convertFrom0to1 (dragWidthParam->getValue())
                                               : processor.getSortedCrossoverWidth (index);

    // Gestures open only on the parameters that were found; endCrossoverDrag closes the same ones.
    if (dragFrequencyParam != nullptr)
        dragFrequencyParam->beginChangeGesture();
    if (dragWidthParam != nullptr)
        dragWidthParam->beginChangeGesture();

    // The crossover jumps to the pointer at once.
    updateCrossoverDrag (position, getPlotArea());
}

void BandOverviewComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Drags that did not start on a handle change nothing.
    if (draggedCrossover >= 0)
        updateCrossoverDrag (e.position, getPlotArea());
}

void BandOverviewComponent::updateCrossoverDrag (juce::Point<float> position, juce::Rectangle<float> plot)
{
    // A plot without width maps no position to a frequency.
    if (draggedCrossover < 0 || dragFrequencyParam == nullptr || plot.getWidth() <= 0.0f)
        return;

    const auto edges = getCrossoverEdges();
    const auto i = (size_t) draggedCrossover;

    // The handle never passes a neighbour, so the sorted order holds during the drag.
    const auto lowerLimit = i == 0 ? lowestFrequency : edges[i] + neighbourGap;
    const auto upperLimit = i == numCrossovers - 1 ? highestFrequency : edges[i + 2] - neighbourGap;

    // Neighbours 2 Hz or less apart leave no room, and the frequency stays where it is.
    if (! (lowerLimit < upperLimit))
        return;

    // A pointer beyond the plot's sides is clamped to the allowed range.
    const auto frequency = juce::jlimit (lowerLimit, upperLimit, xToFrequency (position.x, plot));
    dragFrequencyParam->setValueNotifyingHost (dragFrequencyParam->convertTo0to1 (frequency));

    if (dragWidthParam != nullptr)
    {
        // One travel length covers the whole range; up widens. The width follows the whole
        // distance from the grab.
        const auto travel = juce::jmax (0.55f * plot.getHeight(), 56.0f);
        const auto width = juce::jlimit (0.0f, 1.0f, dragStartWidth + (dragStartY - position.y) / travel);
        dragWidthParam->setValueNotifyingHost (dragWidthParam->convertTo0to1 (width));
    }

    // The handle, the curves and the readout follow the pointer.
    repaint();
}

void BandOverviewComponent::endCrossoverDrag()
{
    if (dragFrequencyParam != nullptr)
        dragFrequencyParam->endChangeGesture();
    if (dragWidthParam != nullptr)
        dragWidthParam->endChangeGesture();

    // After clearing, later drags and paints see no drag. activeCrossover keeps the handle marked.
    dragFrequencyParam = nullptr;
    dragWidthParam = nullptr;
    draggedCrossover = -1;
}

//==============================================================================
void BandOverviewComponent::drawCrossoverWidthRegion (juce::Graphics& g, float x, float centre,
                                                      juce::Rectangle<float> plot, float width) const
{
    // Two S-curves crossing at the handle; the wider the crossover, the wider they spread.
    const auto w = juce::jlimit (0.0f, 1.0f, width);
    // The half spread runs from 16 to 78 px and the half height from 10 to 34. At width 0.5 they
    // are 47 and 22.
    const auto halfSpan = 16.0f + 62.0f * w;
    const auto halfHeight = 10.0f + 24.0f * w;

    const auto plotBottom = plot.getBottom();
    // The curves cross 20 px below the handle, but no lower than 22 px above the plot's bottom.
    const auto crossing = juce::jmin (centre + 20.0f, plotBottom - 22.0f);
    // The curves stay at least 4 px below the handle centre and 10 px above the plot's bottom.
    const auto top = juce::jmax (crossing - halfHeight, centre + 4.0f);
    const auto bottom = juce::jmin (crossing + halfHeight, plotBottom - 10.0f);
    // Both ends are kept 6 px inside the plot.
    const auto left = juce::jmax (x - halfSpan, plot.getX() + 6.0f);
    const auto right = juce::jmin (x + halfSpan, plot.getRight() - 6.0f);

    // Control-point offsets: outer flattens the curves at their ends, and inner with lean tilts
    // them through the crossing point.
    const auto outer = juce::jmax (0.46f * halfSpan, 6.0f);
    const auto inner = juce::jmax (0.18f * halfSpan, 3.0f);
    const auto lean = 0.28f * halfHeight;

    juce::Path falling;
    falling.startNewSubPath (left, top);
    falling.cubicTo (left + outer, top, x - inner, crossing - lean, x, crossing);
    falling.cubicTo (x + inner, crossing + lean, right - outer, bottom, right, bottom);

    juce::Path rising;
    rising.startNewSubPath (left, bottom);
    rising.cubicTo (left + outer, bottom, x - inner, crossing + lean, x, crossing);
    rising.cubicTo (x + inner, crossing - lean, right - outer, top, right, top);

    g.setColour (dragAccent.withAlpha (0.72f));
    g.strokePath (falling, curvedStroke (1.9f));
    g.strokePath (rising, curvedStroke (1.9f));
}

void BandOverviewComponent::drawCrossoverReadout (juce::Graphics& g, juce::Rectangle<float> plot, float x,
                                                  float centre, float frequency, float width) const
{
    constexpr float boxWidth = 116.0f;
    constexpr float boxHeight = 42.0f;
    constexpr float inset = 8.0f;

    // Above the handle, kept inside the plot.
    const auto left = x - 0.5f * boxWidth < plot.getX() + inset
                          ? plot.getX() + inset
                          : juce::jmin (x - 0.5f * boxWidth, plot.getRight() - boxWidth - inset);
    // The box sits 70 px above the handle centre, but never above the plot's top inset.
    const auto top = juce::jmax (centre - 70.0f, plot.getY() + inset);
    const juce::Rectangle<float> box { left, top, boxWidth, boxHeight };

    g.setColour (juce::Colour ((juce::uint8) 10, (juce::uint8) 20, (juce::uint8) 27, (juce::uint8) 228));
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (dragAccent.withAlpha (0.9f));
    g.drawRoundedRectangle (box, 12.0f, 1.15f);

    const auto textLeft = juce::roundToInt (left);

    g.setColour (juce::Colours::white.withAlpha (0.96f));
    g.setFont (makeEditorFont (12.0f, "Bold"));
    // Two rows inside the box: the frequency at 4 px from the top and the width at 23 px.
    g.drawText (formatReadoutFrequency (frequency), textLeft, juce::roundToInt (top + 4.0f), (int) boxWidth, 16,
                juce::Justification::centred, true);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (makeEditorFont (10.5f));
    g.drawText (formatReadoutWidth (width), textLeft, juce::roundToInt (top + 23.0f), (int) boxWidth, 14,
                juce::Justification::centred, true);
}
