#include "BandOverviewComponent.h"

BandOverviewComponent::BandOverviewComponent (OstravelleAudioProcessor& processorToShow)
    : processor (processorToShow)
{
    addAndMakeVisible (trimSlider);
}

BandOverviewComponent::~BandOverviewComponent() = default;

void BandOverviewComponent::setSelectedBand (int band)
{
    selectedBand = juce::jlimit (-1, numBands - 1, band);
    repaint();
}

void BandOverviewComponent::clearActiveCrossover()
{
    activeCrossover = -1;
    repaint();
}

void BandOverviewComponent::timerCallback() {}
