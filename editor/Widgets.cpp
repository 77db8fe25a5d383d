/*
 * Builds the editor's small controls: a titled combo box, a titled slider row and a thin level
 * meter. The combo and slider row only colour and place JUCE controls whose items, range and
 * binding their owner supplies. The meter keeps a label and a clamped level, repaints only when
 * one of them visibly changes, and draws its bar, scale marks and frame against the -24..+6 dB
 * range from its header.
 */
#include "Widgets.h"

#include "EditorFont.h"

const juce::Colour panelFill { 9, 18, 25 };
const juce::Colour panelOutline { 54, 88, 98 };

//==============================================================================
CompactCombo::CompactCombo (const juce::String& title)
{
    label.setText (title, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.86f));
    label.setFont (makeEditorFont (10.0f, "SemiBold"));
    addAndMakeVisible (label);

    combo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (18, 30, 38));
    combo.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    combo.setColour (juce::ComboBox::outlineColourId, juce::Colour (62, 88, 99));
    combo.setColour (juce::ComboBox::arrowColourId, juce::Colour (246, 177, 66));
    addAndMakeVisible (combo);
}

void CompactCombo::resized()
{
    auto area = getLocalBounds();
    // The label takes the top 10 px and the combo the next 20 px, so the component needs at least
    // 30 px of height; any height beyond that stays empty.
    label.setBounds (area.removeFromTop (10));
    combo.setBounds (area.removeFromTop (20));
}

//==============================================================================
CompactSliderRow::CompactSliderRow (const juce::String& title, const juce::String& unitSuffix)
    : suffix (unitSuffix)
{
    label.setText (title, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.88f));
    label.setFont (makeEditorFont (11.0f, "SemiBold"));
    addAndMakeVisible (label);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The text box sits to the right, is editable (the false means not read-only) and is 88 by 20
    // px.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 88, 20);
    slider.setTextValueSuffix (suffix);
    slider.setPopupDisplayEnabled (false, false, this, 2000);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (112, 187, 195));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (246, 177, 66));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (22, 34, 42));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (16, 25, 32));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (slider);
}

void CompactSliderRow::resized()
{
    auto area = getLocalBounds();
    // The label takes a fixed 92 px on the left, trimmed 2 px top and bottom; the slider gets all
    // the remaining width.
    label.setBounds (area.removeFromLeft (92).reduced (0, 2));
    slider.setBounds (area.reduced (0, 1));
}

//==============================================================================
ThinVerticalMeter::ThinVerticalMeter()
{
    setInterceptsMouseClicks (false, false);
}

void ThinVerticalMeter::setLabel (const juce::String& name)
{
    // An unchanged name costs no repaint.
    if (name == label)
        return;

    label = name;
    repaint();
}

void ThinVerticalMeter::setLevel (float newLevelDb)
{
    // Out-of-range levels are pinned to the scale, so -40 dB is stored as -24 and +10 dB as +6.
    const auto clamped = juce::jlimit (minimumDb, maximumDb, newLevelDb);

    // Changes too small to see cost no repaint.
    if (std::abs (clamped - levelDb) < 0.05f)
        return;

    levelDb = clamped;
    repaint();
}

void ThinVerticalMeter::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    // A span of 30 dB, so each dB is a thirtieth of the inner height.
    constexpr auto range = maximumDb - minimumDb;

    g.setColour (juce::Colour (14, 24, 31));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (70, 96, 108).withAlpha (0.55f));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.11f));
    for (const auto markDb : { -24.0f, -12.0f, 0.0f })
    {
        // Each mark sits at its share of the scale above the bottom; with an inner height of 300,
        // -12 dB lands 120 px up and 0 dB lands 240 px up.
        const auto y = juce::roundToInt (r.getBottom() - (markDb - minimumDb) / range * r.getHeight());
        g.drawHorizontalLine (y, r.getX() + 1.0f, r.getRight() - 1.0f);
    }

    // A level at the -24 dB floor gives a fill of 0.
    const auto fill = juce::jmax (0.0f, (levelDb - minimumDb) / range * r.getHeight());
    // Three pixels are taken off so the bar keeps a 1.5 px inset at top and bottom; a fill under 3
    // px draws no bar at all.
    const auto barHeight = juce::jmax (fill - 3.0f, 0.0f);

    if (fill <= 0.0f || barHeight <= 0.0f)
        return;

    // The gradient spans the bar itself: red-orange at its top, green at its foot.
    const auto top = r.getBottom() - fill + 1.5f;
    // The bar is also inset 1.5 px from each side of the frame.
    const juce::Rectangle<float> bar { r.getX() + 1.5f, top, r.getWidth() - 3.0f, barHeight };
    g.setGradientFill (juce::ColourGradient (juce::Colour (255, 103, 84), bar.getX(), top,
                                             juce::Colour (118, 226, 178), bar.getX(), top + barHeight, false));
    g.fillRoundedRectangle (bar, 2.0f);
}
