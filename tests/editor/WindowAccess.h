/*
 * Gives the window and size-hold tests access to one editor's private state through an
 * EditorAccess specialisation. It can fire the timer by hand, fake the mouse button state, read
 * the size-hold fields, and reach the editor's child controls and its band views. The probe holds
 * a reference, so it must not outlive the editor it wraps.
 */
#pragma once

#include "EditorHarness.h"

struct WindowTag;

// What the window and size-hold tests reach inside the editor.
template <>
struct EditorAccess<WindowTag>
{
    explicit EditorAccess (OstravelleAudioProcessorEditor& editorToProbe) : e (editorToProbe) {}

    OstravelleAudioProcessorEditor& e;

    // Calls the timer callback directly, so tests step the hold one tick at a time without waiting
    // on real time.
    void tick() { e.timerCallback(); }
    bool timerRunning() const { return e.isTimerRunning(); }
    // Replaces the editor's mouse-button query with a fixed answer.
    void setMouseButtonDown (bool down) { e.isMouseButtonDown = [down] { return down; }; }

    EditorSize keptSize() const { return e.keptSize; }
    bool initialSizeHold() const { return e.initialSizeHold; }
    bool saveSizeOnClose() const { return e.saveSizeOnClose; }
    int sizeHoldTicks() const { return e.sizeHoldTicks; }
    int selectedBand() const { return e.selectedBand; }

    TitleLinkComponent& titleLink() { return *e.titleLink; }
    juce::Label& subtitleLabel() { return e.subtitleLabel; }
    juce::Label& presetLabel() { return e.presetLabel; }
    juce::ComboBox& presetBox() { return e.presetBox; }
    juce::Label& lookaheadLabel() { return e.lookaheadLabel; }
    juce::Slider& lookaheadSlider() { return e.lookaheadSlider; }
    juce::Label& outputMixLabel() { return e.outputMixLabel; }
    juce::Slider& outputMixSlider() { return e.outputMixSlider; }
    juce::ToggleButton& autoMakeupButton() { return e.autoMakeupButton; }
    std::unique_ptr<BandOverviewComponent>& overview() { return e.overview; }
    std::unique_ptr<BandDetailComponent>& detail() { return e.detail; }

    int overviewSelectedBand() const { return e.overview->selectedBand; }
    // Returned by reference, so tests can set the active crossover as well as read it.
    int& overviewActiveCrossover() { return e.overview->activeCrossover; }
};

using WindowProbe = EditorAccess<WindowTag>;
