/*
 * Helpers that reach a slider's text box, type into it and find a row by its title. showBand
 * points the panel at a zero-based band, titles it counting from one and rebinds its attachments.
 */
#include "BandDetailHarness.h"

juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;

    return nullptr;
}

void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto* box = textBoxOf (slider);
    // A fatal assertion here only leaves typeInto; the calling test carries on.
    ASSERT_NE (box, nullptr);
    // A commit of the text that the box already shows changes nothing in JUCE either.
    ASSERT_NE (box->getText(), text) << "the box already shows the text typed";
    box->setText (text, juce::sendNotificationSync);
}

CompactSliderRow* findRow (BandDetailProbe& probe, const juce::String& title)
{
    for (auto* row : probe.sliderRows())
        if (row->label.getText() == title)
            return row;

    return nullptr;
}

void BandDetailFixture::showBand (int band)
{
    panel->band = band;
    panel->bandTitle.setText ("Band " + juce::String (band + 1), juce::dontSendNotification);
    panel->bindBandAttachments();
    panel->updateStatusLine();
    panel->setVisible (true);
}
