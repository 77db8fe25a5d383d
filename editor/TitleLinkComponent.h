#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's name as a link to the maker's support page, with a dot after it when a newer
// version is out.
class TitleLinkComponent : public juce::Component
{
public:
    TitleLinkComponent (const juce::String& text, const juce::URL& url);

    void setUpdateAvailable (bool available);

    void paint (juce::Graphics& g) override;

private:
    template <typename Tag>
    friend struct EditorAccess;

    juce::String linkText;
    juce::URL linkUrl;
    bool updateAvailable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleLinkComponent)
};
