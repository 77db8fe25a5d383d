#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include "../support/NoProxy.h"
#include "../support/TemporaryHome.h"

namespace
{
    // A bare X server answers some of JUCE's requests with errors; Xlib's default handler
    // would end the process on the first one.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

// Test listing (gtest_discover_tests at build time) must work before the plug-in exists, so
// nothing here touches the module; the tests load it themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Hosted editors talk to the display from the plug-in's message thread as well as ours.
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    bypassProxies();
    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
