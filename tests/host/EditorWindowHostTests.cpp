// The plug-in's window as a host shows it: in a real X window, sized by the host. Needs a display
// (the test command runs the suite under xvfb-run).
#include "HostedWindow.h"

namespace
{
    using namespace hosting;

    using HostedEditorWindow = HostedWindowTest;

    // Where the pointer rests while no window is under it.
    const juce::Point<int> farFromTheWindow { 1800, 1100 };
}

TEST_F (HostedEditorWindow, OpensAtTheDefaultSizeAndStoresItOnceTheHoldEnds)
{
    HostedView view (*plugin);
    ASSERT_TRUE (view.isOpen());
    EXPECT_EQ (view.size(), (WindowSize { 900, 560 }));
    EXPECT_EQ (sizeInState (*plugin), (WindowSize { 0, 0 }));

    ASSERT_TRUE (waitForStoredSize (*plugin));
    EXPECT_EQ (sizeInState (*plugin), (WindowSize { 900, 560 }));
}

TEST_F (HostedEditorWindow, AHostResizeDuringTheHoldIsSetBack)
{
    // A host may open the window on the press of a double click; that button is up again before
    // the host resizes.
    for (const auto buttonHeldAtOpening : { false, true })
    {
        SCOPED_TRACE (buttonHeldAtOpening ? "a button held while the window opens" : "no button held");
        juce::String error;
        auto instance = loadInstance (error);
        ASSERT_NE (instance, nullptr) << error;

        VirtualInput input;
        input.moveTo (farFromTheWindow);

        if (buttonHeldAtOpening)
            input.press();

        HostedView view (*instance);
        ASSERT_TRUE (view.isOpen());

        if (buttonHeldAtOpening)
            input.release();

        view.get().setSize (1000, 700);
        ASSERT_TRUE (waitForStoredSize (*instance));

        EXPECT_EQ (view.size(), (WindowSize { 900, 560 }));
        EXPECT_EQ (sizeInState (*instance), (WindowSize { 900, 560 }));
    }
}

TEST_F (HostedEditorWindow, HostSizesAreKeptWithinTheLimitsAndReopenFromTheState)
{
    HostedView view (*plugin);
    ASSERT_TRUE (view.isOpen());
    ASSERT_TRUE (waitForStoredSize (*plugin));

    struct Case { WindowSize asked, shown; };
    const Case cases[] {
        { { 1000, 700 }, { 1000, 700 } },
        { { 2000, 1200 }, { 1400, 900 } },
        { { 500, 300 }, { 780, 520 } },
        { { 1100, 750 }, { 1100, 750 } },
    };

    for (const auto& c : cases)
    {
        view.get().setSize (c.asked.width, c.asked.height);
        pumpMessagesUntil ([] { return false; }, 100);
        EXPECT_EQ (view.size(), c.shown) << "asked " << c.asked;
    }

    // The last size is stored when the window closes, and a new instance opens at it.
    view.close();
    EXPECT_EQ (sizeInState (*plugin), (WindowSize { 1100, 750 }));

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    juce::String error;
    auto restored = loadInstance (error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());

    HostedView reopened (*restored);
    ASSERT_TRUE (reopened.isOpen());
    EXPECT_EQ (reopened.size(), (WindowSize { 1100, 750 }));
}

TEST_F (HostedEditorWindow, AClickOnASwitchReachesTheHost)
{
    HostedView view (*plugin);
    ASSERT_TRUE (view.isOpen());
    auto& solo = parameter ("band1_solo");
    ASSERT_EQ (solo.getValue(), 0.0f);

    VirtualInput input;
    input.click (soloSwitch);
    pumpMessagesUntil ([&] { return solo.getValue() > 0.5f; }, 2000);
    EXPECT_EQ (solo.getValue(), 1.0f);
}
