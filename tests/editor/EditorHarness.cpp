/*
 * Records what one parameter tells its listeners, builds mouse events as JUCE would deliver them,
 * and renders components to images for the editor tests. GestureRecorder adds itself as the
 * parameter's listener on construction and removes itself in its destructor, so it must be
 * destroyed before the parameter it watches.
 */
#include "EditorHarness.h"

GestureRecorder::GestureRecorder (juce::AudioProcessorParameter& parameterToWatch)
    : parameter (parameterToWatch)
{
    parameter.addListener (this);
}

GestureRecorder::~GestureRecorder()
{
    parameter.removeListener (this);
}

void GestureRecorder::parameterValueChanged (int, float newValue)
{
    ++valuesSet;
    lastValue = newValue;

    // openGestures counts begins minus ends, so a value counts as outside only when no gesture is
    // open; e.g. begin, set, end, set gives valuesSet 2 and valuesSetOutsideGestures 1.
    if (openGestures == 0)
        ++valuesSetOutsideGestures;
}

void GestureRecorder::parameterGestureChanged (int, bool starting)
{
    if (starting)
    {
        ++gesturesBegun;
        ++openGestures;
    }
    else
    {
        ++gesturesEnded;
        --openGestures;
    }
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                               juce::Point<float> mouseDownPosition, juce::ModifierKeys modifiers, bool wasDragged)
{
    // One timestamp serves as both the event time and the mouse-down time, with a click count of
    // 1; the component is both the event component and the originator.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             mouseDownPosition, now, 1, wasDragged);
}

juce::Image renderComponent (juce::Component& component)
{
    // Covers the whole local bounds with children drawn at scale 1.0, so image pixel (x, y) is
    // component pixel (x, y).
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}
