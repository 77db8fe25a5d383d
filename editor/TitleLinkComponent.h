#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's name as a link to the maker's support page, with a dot after it when a newer
// version is out.
class TitleLinkComponent : public juce::Component
{
public:
    TitleLinkComponent (const juce::String& text, const juce::URL& url);

    void setUpdateAvailable (bool available);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    template <typename Tag>
    friend struct EditorAccess;

    juce::Rectangle<float> getUpdateDotBounds() const;

    juce::String linkText;
    juce::URL linkUrl;
    bool hovered = false;
    bool updateAvailable = false;

    // Opens a page in the default browser; tests put in one that opens nothing.
    std::function<void (const juce::URL&)> openPage = [] (const juce::URL& page) { page.launchInDefaultBrowser(); };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleLinkComponent)
};
