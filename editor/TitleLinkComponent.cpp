#include "TitleLinkComponent.h"

TitleLinkComponent::TitleLinkComponent (const juce::String& text, const juce::URL& url)
    : linkText (text), linkUrl (url)
{
}

void TitleLinkComponent::setUpdateAvailable (bool available)
{
    if (available == updateAvailable)
        return;

    updateAvailable = available;
    repaint();
}

void TitleLinkComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.drawText (linkText, getLocalBounds(), juce::Justification::centredLeft, false);
}
