#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <PluginProcessor.h>

// The upper panel: the frequency plot with one column per band and a handle per crossover,
// and the master trim with the input and output meters.
class BandOverviewComponent : public juce::Component,
                              private juce::Timer
{
public:
    explicit BandOverviewComponent (OstravelleAudioProcessor& processorToShow);
    ~BandOverviewComponent() override;

    // Called with the band whose column was clicked; the editor selects it.
    std::function<void (int)> onBandSelected;

    juce::Slider trimSlider;

    void setSelectedBand (int band);
    void clearActiveCrossover();

private:
    template <typename Tag>
    friend struct EditorAccess;

    void timerCallback() override;

    OstravelleAudioProcessor& processor;
    int selectedBand = 0;
    int activeCrossover = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandOverviewComponent)
};
