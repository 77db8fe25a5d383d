/*
 * Draws the plug-in name as a clickable title that opens a page on mouse-up and can show a red dot
 * for an available update. Hover and update flags are the only state, and each change repaints.
 * Painting and the dot's placement both measure the text in the same font, so the dot follows the
 * drawn title.
 */
#include "TitleLinkComponent.h"

#include "EditorFont.h"

namespace
{
    // Dot size, its gap after the text and its minimum distance from the right and bottom edges,
    // all in pixels.
    constexpr float dotDiameter = 8.0f;
    constexpr float dotGap = 8.0f;
    constexpr float dotInset = 2.0f;

    // One source for the font, so the text painted and the text measured for the dot match.
    juce::Font getLinkFont()
    {
        return makeEditorFont (26.0f, "Bold");
    }
}

TitleLinkComponent::TitleLinkComponent (const juce::String& text, const juce::URL& url)
    : linkText (text), linkUrl (url)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TitleLinkComponent::setUpdateAvailable (bool available)
{
    // An unchanged flag returns early without repainting.
    if (available == updateAvailable)
        return;

    updateAvailable = available;
    repaint();
}

void TitleLinkComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TitleLinkComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// A press that became a drag is not a click.
void TitleLinkComponent::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mouseWasDraggedSinceMouseDown())
        openPage (linkUrl);
}

void TitleLinkComponent::paint (juce::Graphics& g)
{
    g.setFont (getLinkFont());
    g.setColour (juce::Colours::white.withAlpha (hovered ? 1.0f : 0.96f));
    // Drawn without ellipses; a title wider than the bounds is not shortened.
    g.drawText (linkText, getLocalBounds(), juce::Justification::centredLeft, false);

    if (updateAvailable)
    {
        g.setColour (juce::Colour (255, 80, 80));
        // Painted after the text, so it covers any text it overlaps.
        g.fillEllipse (getUpdateDotBounds());
    }
}

// After the text, but never closer than the inset to the right edge; near the bottom edge.
juce::Rectangle<float> TitleLinkComponent::getUpdateDotBounds() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getLinkFont(), linkText, 0.0f, 0.0f);
    // The width includes trailing whitespace, so the gap is measured from the text's full advance.
    const auto textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    const auto bounds = getLocalBounds().toFloat();
    // In a 156 × 24 box and a text width of 120, left is min(128, 146) = 128; top is 24 - 8 - 2 =
    // 14.
    const auto left = juce::jmin (bounds.getX() + textWidth + dotGap, bounds.getRight() - dotDiameter - dotInset);
    const auto top = bounds.getBottom() - dotDiameter - dotInset;

    return { left, top, dotDiameter, dotDiameter };
}
