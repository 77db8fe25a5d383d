#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "../support/TemporaryHome.h"

// Test listing (gtest_discover_tests at build time) must work before the plug-in exists, so
// nothing here touches the module; the tests load it themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
