#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's text is set in the default sans-serif face at a height and an optional style
// ("Bold", "SemiBold"); an empty style is the face's plain weight.
juce::Font makeEditorFont (float height, const juce::String& style = {});

// The style of the default sans-serif face that stands in for the one asked for: the style
// itself when the face has it, otherwise the nearest weight it has (heavier first for weights
// above medium, lighter first for the others), and the plain weight for an empty style.
juce::String resolveEditorFontStyle (const juce::String& style);
