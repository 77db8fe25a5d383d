/*
 * Gives the overview tests reach into BandOverviewComponent's private members through an
 * EditorAccess specialisation. It also gives a fixture that builds a panel on a processor of its
 * own and sends it mouse events directly. A probe holds a reference to the panel, so it is valid
 * only while that panel exists. press records the point that dragTo and release later report as
 * the mouse-down position, so a press must come first.
 */
#pragma once

#include "EditorHarness.h"

#include <ProcessorHarness.h>

struct OverviewProbeTag;

// The overview's private state, as its tests read and set it.
template <>
struct EditorAccess<OverviewProbeTag>
{
    BandOverviewComponent& panel;

    // Runs the timer's callback directly, so tests need not wait for the timer to fire.
    void tick() { panel.timerCallback(); }

    bool meterModeIsRms() const    { return panel.meterMode == BandOverviewComponent::MeterMode::Rms; }
    float inLevelDb() const        { return panel.inLevelDb; }
    float outLevelDb() const       { return panel.outLevelDb; }
    double trimValueDb() const     { return panel.trimValueDb; }
    int selectedBand() const       { return panel.selectedBand; }
    // These return references, so tests can set the crossover state as well as read it.
    int& activeCrossover()         { return panel.activeCrossover; }
    int& hoverCrossover()          { return panel.hoverCrossover; }
    int& draggedCrossover()        { return panel.draggedCrossover; }
    const ThinVerticalMeter& inMeter() const  { return panel.inMeter; }
    const ThinVerticalMeter& outMeter() const { return panel.outMeter; }

    // Uses the panel's current plot area, so the result follows the panel's size.
    int crossoverIndexAt (juce::Point<float> position) const
    {
        return panel.crossoverIndexAt (position, panel.getPlotArea());
    }

    static void fillHatched (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing,
                             float thickness, juce::Colour background = {})
    {
        BandOverviewComponent::fillHatched (g, area, colour, spacing, thickness, background);
    }
};

using OverviewProbe = EditorAccess<OverviewProbeTag>;

// An overview panel on a processor of its own, driven by mouse events as JUCE delivers them.
struct OverviewFixture : public ::testing::Test
{
    std::unique_ptr<OstravelleAudioProcessor> processor = std::make_unique<OstravelleAudioProcessor>();
    std::unique_ptr<BandOverviewComponent> panel;

    // The default 868 x 226 is the size the window gives the overview at its default size.
    void openPanel (int width = 868, int height = 226)
    {
        panel = std::make_unique<BandOverviewComponent> (*processor);
        panel->setSize (width, height);
    }

    void TearDown() override
    {
        panel.reset();
        processor.reset();
    }

    // A new probe on each call, bound to whatever panel the fixture holds at that moment.
    OverviewProbe probe() { return { *panel }; }

    juce::Rectangle<float> plot() const { return panel->getPlotArea(); }

    // Where the handle of a crossover (sorted index) lies on the plot.
    float crossoverX (int sortedIndex) const
    {
        // The handle's x comes from the processor's sorted crossover frequency, mapped onto the
        // current plot.
        return BandOverviewComponent::frequencyToX (processor->getSortedCrossoverFrequency (sortedIndex), plot());
    }

    // Parameter ids count from 1: the first frequency goes to global_xover_1, and later ids keep
    // their values when the list is shorter.
    void setCrossovers (std::initializer_list<float> frequencies)
    {
        auto number = 1;
        for (const auto f : frequencies)
            setParameter (*processor, "global_xover_" + juce::String (number++), f);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // The id must name a parameter in the tree, because the returned pointer is dereferenced
        // without a check.
        return *processor->getValueTreeState().getParameter (id);
    }

    void press (juce::Point<float> position)
    {
        pressedAt = position;
        panel->mouseDown (mouseEventAt (*panel, position));
    }

    void dragTo (juce::Point<float> position)
    {
        // Reports the recorded press point as the mouse-down position and marks the event as
        // dragged.
        panel->mouseDrag (mouseEventAt (*panel, position, pressedAt, juce::ModifierKeys::leftButtonModifier, true));
    }

    void release (juce::Point<float> position)
    {
        // Carries no button modifiers, and is marked as dragged only when released away from the
        // press point.
        panel->mouseUp (mouseEventAt (*panel, position, pressedAt, juce::ModifierKeys::noModifiers,
                                      position != pressedAt));
    }

    void click (juce::Point<float> position)
    {
        press (position);
        release (position);
    }

    // Holds (0, 0) until the first press.
    juce::Point<float> pressedAt;
};
