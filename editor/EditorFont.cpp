/*
 * Chooses which style of the default sans-serif face to use for an asked-for style, and builds
 * fonts with it. styleWeight turns a style name into a numeric weight, isUpright rules out slanted
 * and condensed styles, and isBetterMatch ranks a candidate against the best so far.
 * resolveEditorFontStyle uses these only when the face lacks the exact style. makeEditorFont keeps
 * the three most used styles resolved, and resolves any other style on each call.
 */
#include "EditorFont.h"

namespace
{
    // Weights of the usual style names, as CSS numbers them.
    int styleWeight (const juce::String& style)
    {
        struct NamedWeight { const char* name; int weight; };
        static constexpr NamedWeight weights[] {
            { "thin", 100 }, { "extralight", 200 }, { "ultralight", 200 }, { "light", 300 },
            { "semilight", 350 }, { "book", 400 }, { "regular", 400 }, { "normal", 400 },
            { "roman", 400 }, { "medium", 500 }, { "semibold", 600 }, { "demibold", 600 },
            { "extrabold", 800 }, { "ultrabold", 800 }, { "bold", 700 }, { "black", 900 }, { "heavy", 900 }
        };

        // "Semi Bold", "semi-bold" and "SemiBold" all become "semibold".
        const auto key = style.toLowerCase().removeCharacters (" -_");

        // Names are matched by prefix in table order, so "BoldItalic" gets 700. Any unmatched
        // name, the empty one included, gets 400.
        for (const auto& entry : weights)
            if (key.startsWith (entry.name))
                return entry.weight;

        return 400;
    }

    bool isUpright (const juce::String& style)
    {
        return ! (style.containsIgnoreCase ("italic") || style.containsIgnoreCase ("oblique")
                  || style.containsIgnoreCase ("condensed"));
    }

    // CSS's rule for a missing weight: above 500 look heavier first, otherwise lighter first.
    bool isBetterMatch (int wanted, int candidate, int best)
    {
        // With 600 wanted, 700 scores 100 and 500 scores 1100, so 700 wins.
        const auto distance = [wanted] (int w)
        {
            const auto preferHeavier = wanted > 500;
            const auto onPreferredSide = preferHeavier ? w >= wanted : w <= wanted;
            return std::abs (w - wanted) + (onPreferredSide ? 0 : 1000);
        };

        // The comparison is strict, so on a tie the earlier candidate stays.
        return distance (candidate) < distance (best);
    }
}

juce::String resolveEditorFontStyle (const juce::String& style)
{
    const auto family = juce::Font().getTypefacePtr()->getName();
    const auto available = juce::Font::findAllTypefaceStyles (family);
    const auto wanted = style.isEmpty() ? juce::String ("Regular") : style;

    // The match ignores case, and the face's own spelling is returned.
    if (available.contains (wanted, true))
        return available[available.indexOf (wanted, true)];

    juce::String best;
    auto bestWeight = 0;

    // The first upright style is always taken, and later ones replace it only when they are closer
    // in weight.
    for (const auto& candidate : available)
        if (isUpright (candidate))
            if (best.isEmpty() || isBetterMatch (styleWeight (wanted), styleWeight (candidate), bestWeight))
            {
                best = candidate;
                bestWeight = styleWeight (candidate);
            }

    // When the face has no upright style, the asked-for name is passed through unchanged.
    return best.isNotEmpty() ? best : wanted;
}

juce::Font makeEditorFont (float height, const juce::String& style)
{
    // One lookup per style: the paints ask for the same few fonts many times a second.
    static const juce::String regular = resolveEditorFontStyle ({});
    static const juce::String semiBold = resolveEditorFontStyle ("SemiBold");
    static const juce::String bold = resolveEditorFontStyle ("Bold");

    const auto& resolved = style.isEmpty() ? regular
                         : style == "SemiBold" ? semiBold
                         : style == "Bold" ? bold
                         : resolveEditorFontStyle (style);

    return juce::Font().withTypefaceStyle (resolved).withHeight (height);
}
