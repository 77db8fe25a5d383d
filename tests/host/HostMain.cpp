#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include "../support/NoProxy.h"
#include "../support/TemporaryHome.h"
#include "../support/XErrors.h"

// Test listing (gtest_discover_tests at build time) must work before the plug-in exists, so
// nothing here touches the module; the tests load it themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Hosted editors talk to the display from the plug-in's message thread as well as ours.
    XInitThreads();
    ignoreXErrors();

    bypassProxies();
    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
