// The plug-in's window as a host shows it: in a real X window, sized by the host. Needs a display
// (the test command runs the suite under xvfb-run).
#include "HostedPlugin.h"

namespace
{
    using namespace hosting;

    struct Size
    {
        int width, height;
        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    std::ostream& operator<< (std::ostream& out, Size s) { return out << s.width << " x " << s.height; }

    // The window size the plug-in keeps in its state block; 0 x 0 when it keeps none.
    Size sizeInState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto block = componentStateOf (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? Size { 0, 0 } : Size { xml->getIntAttribute ("editor_width"), xml->getIntAttribute ("editor_height") };
    }

    struct HostedEditorWindow : public HostedPluginTest
    {
        std::unique_ptr<juce::AudioProcessorEditor> view;

        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the window tests need a display: run them under xvfb-run";
            HostedPluginTest::SetUp();
        }

        void openView (juce::AudioPluginInstance& instance)
        {
            view.reset (instance.createEditorIfNeeded());
            ASSERT_NE (view, nullptr);
            view->addToDesktop (0);
            view->setVisible (true);
        }

        void TearDown() override
        {
            view.reset();
            HostedPluginTest::TearDown();
        }

        Size viewSize() const { return { view->getWidth(), view->getHeight() }; }

        // Waits until the plug-in has ended its start-up size hold and stored the size it holds.
        bool waitForStoredSize (juce::AudioPluginInstance& instance)
        {
            return pumpMessagesUntil ([&] { return sizeInState (instance).width > 0; });
        }
    };
}

TEST_F (HostedEditorWindow, OpensAtTheDefaultSizeAndStoresItOnceTheHoldEnds)
{
    ASSERT_NO_FATAL_FAILURE (openView (*plugin));
    EXPECT_EQ (viewSize(), (Size { 900, 560 }));
    EXPECT_EQ (sizeInState (*plugin), (Size { 0, 0 }));

    ASSERT_TRUE (waitForStoredSize (*plugin));
    EXPECT_EQ (sizeInState (*plugin), (Size { 900, 560 }));
}

TEST_F (HostedEditorWindow, AHostResizeDuringTheHoldIsSetBack)
{
    ASSERT_NO_FATAL_FAILURE (openView (*plugin));
    view->setSize (1000, 700);
    ASSERT_TRUE (waitForStoredSize (*plugin));

    EXPECT_EQ (viewSize(), (Size { 900, 560 }));
    EXPECT_EQ (sizeInState (*plugin), (Size { 900, 560 }));
}

TEST_F (HostedEditorWindow, HostSizesAreKeptWithinTheLimitsAndReopenFromTheState)
{
    ASSERT_NO_FATAL_FAILURE (openView (*plugin));
    ASSERT_TRUE (waitForStoredSize (*plugin));

    struct Case { Size asked, shown; };
    const Case cases[] {
        { { 1000, 700 }, { 1000, 700 } },
        { { 2000, 1200 }, { 1400, 900 } },
        { { 500, 300 }, { 780, 520 } },
        { { 1100, 750 }, { 1100, 750 } },
    };

    for (const auto& c : cases)
    {
        view->setSize (c.asked.width, c.asked.height);
        pumpMessagesUntil ([] { return false; }, 100);
        EXPECT_EQ (viewSize(), c.shown) << "asked " << c.asked;
    }

    // The last size is stored when the window closes, and a new instance opens at it.
    view.reset();
    EXPECT_EQ (sizeInState (*plugin), (Size { 1100, 750 }));

    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    juce::String error;
    auto restored = loadInstance (error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());

    ASSERT_NO_FATAL_FAILURE (openView (*restored));
    EXPECT_EQ (viewSize(), (Size { 1100, 750 }));
    view.reset();
}
