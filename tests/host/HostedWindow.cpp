#include "HostedWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace hosting
{
    std::ostream& operator<< (std::ostream& out, WindowSize s) { return out << s.width << " x " << s.height; }

    WindowSize sizeInState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto block = componentStateOf (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? WindowSize { 0, 0 } : WindowSize { xml->getIntAttribute ("editor_width"), xml->getIntAttribute ("editor_height") };
    }

    HostedView::HostedView (juce::AudioPluginInstance& plugin)
        : view (plugin.createEditorIfNeeded())
    {
        if (view == nullptr)
            return;

        view->setTopLeftPosition (0, 0);
        view->addToDesktop (0);
        view->setVisible (true);
    }

    HostedView::~HostedView() = default;

    VirtualInput::VirtualInput()
        : display (XOpenDisplay (nullptr))
    {
    }

    VirtualInput::~VirtualInput()
    {
        if (display != nullptr)
            XCloseDisplay (static_cast<Display*> (display));
    }

    // Each event is flushed at once, then the host's loop runs so that the plug-in sees it.
    static void deliver (void* display)
    {
        XFlush (static_cast<Display*> (display));
        pumpMessagesUntil ([] { return false; }, 60);
    }

    void VirtualInput::moveTo (juce::Point<int> screenPosition)
    {
        XTestFakeMotionEvent (static_cast<Display*> (display), -1, screenPosition.x, screenPosition.y, CurrentTime);
        deliver (display);
    }

    void VirtualInput::press()
    {
        XTestFakeButtonEvent (static_cast<Display*> (display), 1, True, CurrentTime);
        deliver (display);
    }

    void VirtualInput::release()
    {
        XTestFakeButtonEvent (static_cast<Display*> (display), 1, False, CurrentTime);
        deliver (display);
    }

    void VirtualInput::click (juce::Point<int> screenPosition)
    {
        moveTo (screenPosition);
        press();
        release();
    }

    void HostedWindowTest::SetUp()
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the window tests need a display: run them under xvfb-run";

        // No window size or presets left from an earlier test of the same process.
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Tamsel Sound").deleteRecursively();
        HostedPluginTest::SetUp();
    }

    bool HostedWindowTest::waitForStoredSize (juce::AudioPluginInstance& instance)
    {
        return pumpMessagesUntil ([&] { return sizeInState (instance).width > 0; });
    }
}
