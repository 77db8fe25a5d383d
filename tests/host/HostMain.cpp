#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Test listing (gtest_discover_tests at build time) must work before the plug-in exists, so
// nothing here touches the module; the tests load it themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
