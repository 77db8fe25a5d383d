#pragma once

#include "HostedPlugin.h"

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

    // The plug-in's editor as a host shows it: in a top-level X window of its own.
    class HostedView
    {
    public:
        explicit HostedView (juce::AudioPluginInstance& plugin);
        ~HostedView();

        bool isOpen() const { return view != nullptr; }
        juce::AudioProcessorEditor& get() { return *view; }
        WindowSize size() const { return { view->getWidth(), view->getHeight() }; }
        void close() { view.reset(); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> view;
    };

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

    private:
        void* display = nullptr;
    };

    // A fresh instance for every test, on a display (the test command runs under xvfb-run).
    struct HostedWindowTest : public HostedPluginTest
    {
        void SetUp() override;

        // Waits until the plug-in has ended its start-up size hold and stored the size it holds.
        static bool waitForStoredSize (juce::AudioPluginInstance& instance);
    };
}
