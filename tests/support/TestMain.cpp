/*
 * Runs every Google Test after calling bypassProxies and setting up a throwaway home folder and
 * JUCE.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "NoProxy.h"
#include "TemporaryHome.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    bypassProxies();
    // Made before the JUCE initialiser, so that JUCE never asks for a user folder under the real
    // home.
    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
