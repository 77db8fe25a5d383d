#include "BandDetailComponent.h"

BandDetailComponent::BandDetailComponent (OstravelleAudioProcessor& processorToEdit)
    : processor (processorToEdit)
{
    addAndMakeVisible (bandTitle);
}

BandDetailComponent::~BandDetailComponent() = default;

void BandDetailComponent::bindBandAttachments() {}
void BandDetailComponent::updateStatusLine() {}
void BandDetailComponent::timerCallback() {}
