#pragma once

#include "HostedPlugin.h"

#include <atomic>
#include <thread>

namespace hosting
{
    struct WindowSize
    {
        int width, height;
        bool operator== (const WindowSize& other) const { return width == other.width && height == other.height; }
    };

    std::ostream& operator<< (std::ostream& out, WindowSize s);

    // The window size the plug-in keeps in its state block; 0 x 0 when it keeps none.
    WindowSize sizeInState (juce::AudioPluginInstance& plugin);

    // The plug-in's editor as a host shows it: in a top-level X window of its own. Closing it
    // removes the plug-in's view and releases it, as JUCE's host does.
    class HostedView
    {
    public:
        explicit HostedView (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft = {});
        ~HostedView();

        bool isOpen() const { return view != nullptr; }
        juce::AudioProcessorEditor& get() { return *view; }
        WindowSize size() const { return { view->getWidth(), view->getHeight() }; }
        juce::Point<int> origin() const { return view->getScreenPosition(); }
        void close() { view.reset(); }

        // The host's X window, which shows what the plug-in draws in its own child window.
        unsigned long window() const;

    private:
        std::unique_ptr<juce::AudioProcessorEditor> view;
    };

    // The detail panel's Solo switch in a window at its default size: fourth in its row, right of
    // the three combo boxes.
    const juce::Point<int> soloSwitch { 16 + 16 + 3 * 124 + 3 * 67 + 32, 292 + 16 + 18 + 4 + 8 + 11 };

    // What the display shows of an area of an X window (window coordinates).
    juce::Image grabWindowArea (unsigned long window, juce::Rectangle<int> area);

    // Does what is asked, then waits until what the window shows in an area changes: the sign
    // that a step has landed before the next one is made.
    bool changesAfter (unsigned long window, juce::Rectangle<int> area, const std::function<void()>& action);

    // Real pointer events on the display, as a user makes them (the X test extension).
    class VirtualInput
    {
    public:
        VirtualInput();
        ~VirtualInput();

        void moveTo (juce::Point<int> screenPosition);
        void press();
        void release();
        void click (juce::Point<int> screenPosition);

        // Types into whatever has the keyboard: digits, '-', '.' and '\n' for Return.
        void type (const juce::String& text);

    private:
        void* display = nullptr;
    };

    // A host's audio thread: processes noise through the plug-in until destroyed, at the audio's
    // own pace, or at a quarter of a core where processing is slower than that (under the
    // sanitizers), so that the message thread keeps its share of a small machine when several
    // instances run.
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioPluginInstance& pluginToRun);
        ~AudioThread();

        bool outputStayedFinite() const { return finite; }
        int blocksProcessed() const { return blocks; }

    private:
        void run();

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> running { true };
        std::atomic<bool> finite { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    // A fresh instance for every test, on a display (the test command runs under xvfb-run).
    struct HostedWindowTest : public HostedPluginTest
    {
        void SetUp() override;

        // Waits until the plug-in has ended its start-up size hold and stored the size it holds.
        static bool waitForStoredSize (juce::AudioPluginInstance& instance);
    };
}
