/*
 * Drives an editor in a real X window the way a host and a user would. HostedView puts the
 * instance's editor on the desktop, and sizeInState reads the size the plug-in stored in its
 * state. grabWindowArea and changesAfter capture window pixels to tell whether something was
 * redrawn. VirtualInput sends pointer and key events through the XTest extension on a connection
 * it holds for its lifetime, pumping the message loop after each event. AudioThread keeps calling
 * processBlock on a separate thread while it exists.
 */
#include "HostedWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
        // A block that is not XML gives 0 x 0, and a missing attribute reads as 0, so a width
        // above 0 means a size has been stored.
        return xml == nullptr ? WindowSize { 0, 0 } : WindowSize { xml->getIntAttribute ("editor_width"), xml->getIntAttribute ("editor_height") };
    }

    HostedView::HostedView (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft)
        : view (plugin.createEditorIfNeeded())
    {
        // Without an editor, nothing is placed on the desktop.
        if (view == nullptr)
            return;

        view->setTopLeftPosition (topLeft);
        view->addToDesktop (0);
        view->setVisible (true);
    }

    HostedView::~HostedView() = default;

    juce::Image grabWindowArea (unsigned long window, juce::Rectangle<int> area)
    {
        // Each call opens its own display connection, independent of JUCE's and of VirtualInput's.
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        // The picture is cleared to black first, so if XGetImage fails the picture returned is
        // black.
        juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        if (auto* image = XGetImage (display, (::Window) window, area.getX(), area.getY(),
                                     (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    // Red, green and blue are taken from bits 16–23, 8–15 and 0–7 of each pixel
                    // value.
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                               (juce::uint8) ((pixel >> 8) & 0xff),
                                                               (juce::uint8) (pixel & 0xff)));
                }

            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return picture;
    }

    static bool imagesDiffer (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);

        for (int row = 0; row < x.height; ++row)
            if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) != 0)
                return true;

        return false;
    }

    bool changesAfter (unsigned long window, juce::Rectangle<int> area, const std::function<void()>& action)
    {
        const auto before = grabWindowArea (window, area);
        action();
        // Polls for up to 10 s, grabbing the area again on each check until it differs from the
        // picture taken before the action.
        return pumpMessagesUntil ([&] { return imagesDiffer (before, grabWindowArea (window, area)); }, 10000);
    }

    // The plug-in draws into a child window of the host's; the host's window shows both.
    unsigned long HostedView::window() const
    {
        // Returns 0 until the editor has a native peer.
        return view->getPeer() == nullptr ? 0 : (unsigned long) (juce::pointer_sized_uint) view->getPeer()->getNativeHandle();
    }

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

    // A click and a key are short, as a user's are, whatever keeps the host's loop busy: the
    // server releases 20 ms after the press. Held longer, a press would be a long press to JUCE
    // (300 ms), and a key would repeat.
    constexpr unsigned long pressDurationMs = 20;

    void VirtualInput::click (juce::Point<int> screenPosition)
    {
        // The pointer is moved and its motion delivered first, so the press lands on whatever is
        // under that point.
        moveTo (screenPosition);
        XTestFakeButtonEvent (static_cast<Display*> (display), 1, True, CurrentTime);
        // Both button events are queued before one flush; the release's delay argument is in
        // milliseconds of server time.
        XTestFakeButtonEvent (static_cast<Display*> (display), 1, False, pressDurationMs);
        deliver (display);
    }

    void VirtualInput::type (const juce::String& text)
    {
        auto* x = static_cast<Display*> (display);

        for (auto character : text)
        {
            // XStringToKeysym takes keysym names: newline, minus and period need theirs, while a
            // single letter or digit is its own name.
            const auto keyName = character == '\n' ? juce::String ("Return")
                               : character == '-'  ? juce::String ("minus")
                               : character == '.'  ? juce::String ("period")
                                                   : juce::String::charToString (character);
            const auto code = XKeysymToKeycode (x, XStringToKeysym (keyName.toRawUTF8()));
            XTestFakeKeyEvent (x, code, True, CurrentTime);
            XTestFakeKeyEvent (x, code, False, pressDurationMs);
            deliver (display);
        }
    }

    AudioThread::AudioThread (juce::AudioPluginInstance& pluginToRun)
        : plugin (pluginToRun), thread ([this] { run(); })
    {
    }

    AudioThread::~AudioThread()
    {
        // This ends the loop at its next check; join then waits for the block in progress and the
        // sleep after it.
        running = false;
        thread.join();
    }

    void AudioThread::run()
    {
        auto block = makeHostBuffer (plugin, 256);
        juce::Random random (blocks);
        juce::MidiBuffer midi;
        // Integer maths gives 256 * 1000000 / 48000 = 5333 µs, the length of a 256-sample block at
        // 48 kHz.
        const auto blockTime = std::chrono::microseconds (256 * 1000000 / 48000);

        while (running)
        {
            const auto start = std::chrono::steady_clock::now();

            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

            plugin.processBlock (block, midi);
            // Only output channels are scanned; one non-finite sample in any block keeps finite
            // false from then on.
            finite = finite && scanSamples (block, plugin.getTotalNumOutputChannels()).allFinite;
            ++blocks;
            const auto processing = std::chrono::steady_clock::now() - start;
            // Sleeps for the rest of the block's time but at least three times the processing
            // time: 1 ms of processing sleeps 4.333 ms, and 2 ms sleeps 6 ms.
            std::this_thread::sleep_for (std::max<std::chrono::steady_clock::duration> (blockTime - processing, 3 * processing));
        }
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
