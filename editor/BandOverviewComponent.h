#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <PluginProcessor.h>

#include "Widgets.h"

// The upper panel: the frequency plot with one column per band and a handle per crossover,
// and the master trim with the input and output meters. Each concern has its own source file:
//   BandOverviewComponent.cpp   construction, shared geometry, layout, refresh and mouse handling
//   CrossoverHandles.cpp        hit test and dragging of the crossover handles, and their drawings
//   OverviewPainting.cpp        the paint, stage by stage
//   BandColumns.cpp             one band's column of the plot
class BandOverviewComponent : public juce::Component,
                              private juce::Timer
{
public:
    enum class MeterMode : juce::int32
    {
        Peak = 0,
        Rms = 1
    };

    // The seven band edges in Hz: 20, the five crossovers in ascending order, 20000.
    using BandEdges = std::array<float, numCrossovers + 2>;

    explicit BandOverviewComponent (OstravelleAudioProcessor& processorToShow);
    ~BandOverviewComponent() override;

    // Called with the band whose column was clicked; the editor selects it.
    std::function<void (int)> onBandSelected;

    juce::Slider trimSlider;

    void setSelectedBand (int band);
    void clearActiveCrossover();

    // Geometry shared by the layout, the hit tests and the paint, in local coordinates.
    juce::Rectangle<float> getPlotArea() const;
    static float frequencyToX (float frequency, juce::Rectangle<float> plot);
    BandEdges getCrossoverEdges() const;
    static juce::Rectangle<float> getBandColumnSpan (int band, const BandEdges& edges, juce::Rectangle<float> plot);
    juce::Rectangle<float> getMeterColumn() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    template <typename Tag>
    friend struct EditorAccess;

    // Ends of the frequency axis, in Hz, and the axis in decades.
    static constexpr float lowestFrequency = 20.0f;
    static constexpr float highestFrequency = 20000.0f;
    static inline const float logLowestFrequency = std::log10 (lowestFrequency);
    static inline const float logFrequencyRange = std::log10 (highestFrequency) - logLowestFrequency;

    // The inverse of frequencyToX on a plot of some width: its left edge is 20 Hz, its right 20 kHz.
    static float xToFrequency (float x, juce::Rectangle<float> plot);

    // What every stage of one paint shares: the panel's geometry and the band edges.
    struct PaintLayout
    {
        juce::Rectangle<float> frame, plot, meterBox;
        float midY = 0.0f;
        float upperSpectrumSpan = 0.0f, lowerSpectrumSpan = 0.0f;
        float upperGainSpan = 0.0f, lowerGainSpan = 0.0f;
        BandEdges edges {};
    };

    void timerCallback() override;
    void updateHoverCursor();

    // Crossover handles
    int crossoverIndexAt (juce::Point<float> position, juce::Rectangle<float> plot) const;
    void grabCrossover (int index, juce::Point<float> position);
    void updateCrossoverDrag (juce::Point<float> position, juce::Rectangle<float> plot);
    void endCrossoverDrag();
    void drawCrossoverWidthRegion (juce::Graphics& g, float x, float centre, juce::Rectangle<float> plot, float width) const;
    void drawCrossoverReadout (juce::Graphics& g, juce::Rectangle<float> plot, float x, float centre,
                               float frequency, float width) const;

    // Paint stages, in painting order
    PaintLayout makePaintLayout() const;
    void paintPanelFrame (juce::Graphics& g, const PaintLayout& layout);
    const juce::Image& getBackgroundImage (float scale, const PaintLayout& layout);
    void paintMeterColumnBox (juce::Graphics& g, const PaintLayout& layout) const;
    void paintMeterCaptions (juce::Graphics& g, const PaintLayout& layout) const;
    void paintMeterScale (juce::Graphics& g) const;
    void paintMeterModeCaption (juce::Graphics& g, const PaintLayout& layout) const;
    void paintFrequencyGrid (juce::Graphics& g, const PaintLayout& layout) const;
    void paintMidLine (juce::Graphics& g, const PaintLayout& layout) const;
    void paintSpectra (juce::Graphics& g, const PaintLayout& layout) const;
    void paintBandColumns (juce::Graphics& g, const PaintLayout& layout) const;
    void paintCrossovers (juce::Graphics& g, const PaintLayout& layout) const;
    void paintCrossoverReadout (juce::Graphics& g, const PaintLayout& layout) const;

    // Band columns
    void drawBandColumn (juce::Graphics& g, int band, juce::Rectangle<float> column, bool selected,
                         const PaintLayout& layout) const;
    void drawBandOverlay (juce::Graphics& g, juce::Rectangle<float> column, BandSoloState state, bool selected) const;

    // 45-degree lines over a rounded area, on a background colour of their own when one is given.
    static void fillHatched (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour,
                             float spacing, float thickness, juce::Colour background = {});

    bool drawToneCurve (juce::Graphics& g, int band, juce::Rectangle<float> column, const BandEdges& edges,
                        float levelY, float upperGainSpan, float lowerGainSpan, bool selected) const;
    void drawBandBadges (juce::Graphics& g, juce::Rectangle<float> column, BandSoloState state, bool selected) const;

    //==============================================================================
    MeterMode meterMode = MeterMode::Peak;
    ThinVerticalMeter inMeter;
    ThinVerticalMeter outMeter;
    double trimValueDb = 0.0;
    float inLevelDb = -24.0f;
    float outLevelDb = -24.0f;
    OstravelleAudioProcessor& processor;
    int selectedBand = 0;
    int activeCrossover = -1;     // sorted index of the crossover grabbed last
    int hoverCrossover = -1;      // sorted index of the handle under the pointer
    int draggedCrossover = -1;    // sorted index of the crossover being dragged
    juce::RangedAudioParameter* dragFrequencyParam = nullptr;
    juce::RangedAudioParameter* dragWidthParam = nullptr;
    float dragStartWidth = 0.5f;
    float dragStartY = 0.0f;

    // The frame's fill with the meter column box, as last drawn, at the display's pixel density.
    juce::Image backgroundImage;
    float backgroundScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandOverviewComponent)
};
