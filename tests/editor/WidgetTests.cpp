/*
 * Tests the small editor widgets. It checks ThinVerticalMeter's clamping to its scale, its
 * deadband for tiny changes, when its bar and gradient appear, and that it passes clicks to its
 * parent. It checks how CompactCombo and CompactSliderRow split their bounds between title and
 * control, and the setup of the slider row's text box. It also checks that the editor font helpers
 * resolve asked styles to faces the default font family really has, falling back from SemiBold to
 * Bold.
 */
#include "EditorHarness.h"

#include <EditorFont.h>
#include <Widgets.h>

TEST (ThinVerticalMeter, KeepsItsLevelWithinTheScaleAndIgnoresTinyChanges)
{
    ThinVerticalMeter meter;
    // A new meter starts at the bottom of its scale, -24 dB.
    EXPECT_EQ (meter.getLevel(), -24.0f);

    struct Step { float set, shown; };
    // Levels are clamped to the -24 to +6 dB scale. A change smaller than 0.05 dB from the shown
    // level is ignored, so -10.04 leaves -10.0 shown while -10.06 is taken.
    const Step steps[] {
        { -10.0f, -10.0f },
        { -10.04f, -10.0f },   // below 0.05 dB: untouched
        { -10.06f, -10.06f },
        { 12.0f, 6.0f },
        { -60.0f, -24.0f },
    };

    for (const auto& step : steps)
    {
        meter.setLevel (step.set);
        EXPECT_FLOAT_EQ (meter.getLevel(), step.shown) << step.set;
    }
}

TEST (ThinVerticalMeter, DrawsTheBarOnlyOnceItRisesAboveThreePixels)
{
    // 100 px of scale: the bar shows above -24 + 90 / 100 = -23.1 dB.
    ThinVerticalMeter meter;
    meter.setSize (12, 102);
    const juce::Colour background (14, 24, 31);

    struct Case { float level; bool bar; };

    // -23.2 dB lies just below the -23.1 dB threshold, so it draws no bar, while -22 dB lies above
    // it.
    for (const auto& c : { Case { -24.0f, false }, Case { -23.2f, false }, Case { -22.0f, true }, Case { 6.0f, true } })
    {
        meter.setLevel (c.level);
        const auto image = renderComponent (meter);
        EXPECT_EQ (image.getPixelAt (6, 98) != background, c.bar) << c.level;
    }

    // The gradient spans the bar: red-orange at its top, green at its foot.
    meter.setLevel (6.0f);
    const auto full = renderComponent (meter);
    // At full scale, the top of the bar is red-orange and its foot is green.
    EXPECT_GT (full.getPixelAt (6, 4).getRed(), 200);
    EXPECT_GT (full.getPixelAt (6, 98).getGreen(), 200);
}

TEST (ThinVerticalMeter, LetsClicksThroughToItsParent)
{
    juce::Component parent;
    ThinVerticalMeter meter;
    parent.setSize (100, 100);
    parent.setVisible (true);
    parent.addAndMakeVisible (meter);
    meter.setBounds (40, 10, 9, 80);

    // The meter covers (44, 50), yet the hit test returns the parent, so the meter never takes the
    // click.
    EXPECT_EQ (parent.getComponentAt (44, 50), &parent);
}

TEST (CompactWidgets, LayOutTheirTitleAndControl)
{
    struct Case
    {
        const char* name;
        std::function<std::pair<juce::Rectangle<int>, juce::Rectangle<int>>()> layOut;
        juce::Rectangle<int> title, control;
    };

    const auto combo = [] (int w, int h)
    {
        return [w, h]
        {
            CompactCombo c ("Source");
            c.setSize (w, h);
            return std::pair { c.label.getBounds(), c.combo.getBounds() };
        };
    };
    const auto row = [] (int w, int h)
    {
        return [w, h]
        {
            CompactSliderRow r ("Attack", " ms");
            r.setSize (w, h);
            return std::pair { r.label.getBounds(), r.slider.getBounds() };
        };
    };

    // A combo gives its title the top 10 px and the rest to the combo. Shorter than 10, the title
    // takes the whole height and the combo gets 0. A row gives its title a 92 px column, 20 high
    // from y 2, and its slider the remaining width, 22 high from y 1. So at width 80 the slider is
    // 0 wide, and at height 3 the title is 0 high and the slider 1.
    const Case cases[] {
        { "combo, tall", combo (118, 40), { 0, 0, 118, 10 }, { 0, 10, 118, 20 } },
        { "combo, 25 high", combo (118, 25), { 0, 0, 118, 10 }, { 0, 10, 118, 15 } },
        { "combo, 8 high", combo (118, 8), { 0, 0, 118, 8 }, { 0, 8, 118, 0 } },
        { "row", row (300, 24), { 0, 2, 92, 20 }, { 92, 1, 208, 22 } },
        { "row, narrow", row (80, 24), { 0, 2, 80, 20 }, { 80, 1, 0, 22 } },
        { "row, flat", row (300, 3), { 0, 2, 92, 0 }, { 92, 1, 208, 1 } },
    };

    for (const auto& c : cases)
    {
        const auto [title, control] = c.layOut();
        EXPECT_EQ (title, c.title) << c.name;
        EXPECT_EQ (control, c.control) << c.name;
    }
}

TEST (CompactWidgets, SliderRowHasAnEditableTextBoxWithItsSuffix)
{
    CompactSliderRow row ("Attack", " ms");
    EXPECT_EQ (row.slider.getTextValueSuffix(), " ms");
    EXPECT_EQ (row.slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (row.slider.getTextBoxWidth(), 88);
    EXPECT_TRUE (row.slider.isTextBoxEditable());
}

TEST (EditorFont, StylesResolveToFacesThatExist)
{
    // Uses whatever family the platform's default font resolves to, so the test needs no
    // particular installed font.
    const auto family = juce::Font().getTypefacePtr()->getName();
    const auto styles = juce::Font::findAllTypefaceStyles (family);
    ASSERT_FALSE (styles.isEmpty()) << family;

    // The face may lack a semi-bold weight; the nearest heavier one stands in.
    const auto semiBold = styles.contains ("SemiBold") ? juce::String ("SemiBold") : juce::String ("Bold");

    for (const auto& [asked, expected] : { std::pair { juce::String ("Bold"), juce::String ("Bold") },
                                           std::pair { juce::String ("SemiBold"), semiBold } })
    {
        EXPECT_EQ (resolveEditorFontStyle (asked), expected) << asked;
        EXPECT_EQ (makeEditorFont (10.0f, asked).getTypefacePtr()->getStyle(), expected) << asked;
    }

    const auto plain = makeEditorFont (11.0f).getTypefacePtr()->getStyle();
    EXPECT_TRUE (styles.contains (plain)) << plain;
    // The plain face must be a non-bold style the family lists, and it keeps exactly the asked
    // height.
    EXPECT_FALSE (plain.containsIgnoreCase ("Bold")) << plain;
    EXPECT_FLOAT_EQ (makeEditorFont (11.0f).getHeight(), 11.0f);
}
