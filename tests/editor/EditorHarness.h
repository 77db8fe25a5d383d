#pragma once

#include <PluginEditor.h>

#include <gtest/gtest.h>

#include <memory>

// White-box access to the editor's components; each test file defines the specialisations it
// needs with tags of its own.
template <typename Tag>
struct EditorAccess;

// Counts what one parameter tells its listeners: gestures begun and ended, and values set.
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessorParameter& parameterToWatch);
    ~GestureRecorder() override;

    int gesturesBegun = 0;
    int gesturesEnded = 0;
    int valuesSet = 0;
    int valuesSetOutsideGestures = 0;
    float lastValue = 0.0f;   // normalised

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool starting) override;

    juce::AudioProcessorParameter& parameter;
    int openGestures = 0;
};

// A mouse event at a point of the component, as JUCE would deliver it.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::Point<float> mouseDownPosition,
                               juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                               bool wasDragged = false);

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    return mouseEventAt (component, position, position);
}

// The component drawn by JUCE's software renderer, one image pixel per component pixel.
juce::Image renderComponent (juce::Component& component);

// A processor and an editor on it, for tests of the whole window.
struct EditorFixture : public ::testing::Test
{
    std::unique_ptr<OstravelleAudioProcessor> processor = std::make_unique<OstravelleAudioProcessor>();
    std::unique_ptr<OstravelleAudioProcessorEditor> editor;

    // Every test starts without presets.xml and editor-state.xml.
    void SetUp() override { OstravelleAudioProcessorEditor::getEditorStateFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override { editor.reset(); processor.reset(); }

    void openEditor() { editor = std::make_unique<OstravelleAudioProcessorEditor> (*processor); }
};
