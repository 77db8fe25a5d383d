#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Background and outline of the editor's two panels.
extern const juce::Colour panelFill;
extern const juce::Colour panelOutline;

// A title above a combo box; the owner fills the box and binds it.
class CompactCombo : public juce::Component
{
public:
    explicit CompactCombo (const juce::String& title);

    void resized() override;

    juce::Label label;
    juce::ComboBox combo;
};

// A title left of a horizontal slider with an editable text box. Range, text conversion and
// binding are the owner's.
class CompactSliderRow : public juce::Component
{
public:
    CompactSliderRow (const juce::String& title, const juce::String& unitSuffix);

    void resized() override;

    juce::String suffix;
    juce::Label label;
    juce::Slider slider;
};

// A slim vertical level bar on a -24..+6 dB scale. It takes no clicks, so that its parent
// gets them.
class ThinVerticalMeter : public juce::Component
{
public:
    static constexpr float minimumDb = -24.0f;
    static constexpr float maximumDb = 6.0f;

    ThinVerticalMeter();

    void setLabel (const juce::String& name);
    void setLevel (float newLevelDb);

    const juce::String& getLabel() const noexcept { return label; }
    float getLevel() const noexcept { return levelDb; }

    void paint (juce::Graphics& g) override;

private:
    juce::String label;
    float levelDb = minimumDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThinVerticalMeter)
};
