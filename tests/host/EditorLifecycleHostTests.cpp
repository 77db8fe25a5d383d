// The window through the moments of real use that are easy to get wrong: opened and closed while
// audio runs, two instances at once, and closed during a drag, a dialog or an update check with
// the module unloaded right after. Needs a display (the test command runs under xvfb-run).
#include "HostedWindow.h"
#include "../support/LoopbackHttpServer.h"

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{
    using namespace hosting;

    size_t residentBytes()
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        return (size_t) fields[1].getLargeIntValue() * (size_t) sysconf (_SC_PAGESIZE);
    }

    // The sanitizers keep freed memory in quarantine and map shadow memory as it is touched, so
    // resident memory tells nothing about leaks under them; LeakSanitizer checks those runs.
    bool isUnderThreadSanitizer() { return dlsym (RTLD_DEFAULT, "__tsan_init") != nullptr; }

    bool isUnderSanitizer() { return isUnderThreadSanitizer() || dlsym (RTLD_DEFAULT, "__asan_init") != nullptr; }

    // The gestures a host sees on one parameter.
    class GestureCount : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCount() override { parameter.removeListener (this); }

        int begun = 0, ended = 0;

    private:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        juce::AudioProcessorParameter& parameter;
    };

    // Where things are in the window at its default size.
    const juce::Point<int> presetBox { 188 + 69, 32 + 10 };
    const juce::Point<int> lowestCrossoverHandle { 224, 167 };   // 120 Hz on the overview's plot

    std::vector<::Window> listMappedTopLevelWindows()
    {
        auto* display = XOpenDisplay (nullptr);
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
        std::vector<::Window> mapped;

        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, children[i], &attributes) && attributes.map_state == IsViewable)
                mapped.push_back (children[i]);
        }

        XFree (children);
        XCloseDisplay (display);
        return mapped;
    }

    juce::Rectangle<int> getWindowBounds (::Window window)
    {
        auto* display = XOpenDisplay (nullptr);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        XCloseDisplay (display);
        return { attributes.x, attributes.y, attributes.width, attributes.height };
    }

    // A window that opened since the list was taken, or None.
    ::Window findNewWindow (const std::vector<::Window>& before)
    {
        for (auto window : listMappedTopLevelWindows())
            if (std::find (before.begin(), before.end(), window) == before.end())
                return window;

        return None;
    }

    // The rows of the preset menu with one preset, as distances of their middles from the
    // menu's top: "Init", the preset, "Save Current...".
    enum PresetMenuRow { initRow = 11, firstPresetRow = 30, saveRowWithOnePreset = 49, saveRowWithoutPresets = 30 };

    // Opens the preset menu with a click and chooses a row with another, as a user does; false if
    // the menu does not open or its row does not light up under the pointer. Clicks land where the
    // pointer is, whatever window has the keyboard.
    bool chooseFromPresetMenu (VirtualInput& input, PresetMenuRow row, juce::Point<int> windowOrigin = {})
    {
        const auto before = listMappedTopLevelWindows();
        input.click (windowOrigin + presetBox);

        ::Window menu = None;
        if (! pumpMessagesUntil ([&] { return (menu = findNewWindow (before)) != None; }, 10000))
            return false;

        // A menu ignores clicks in its first 250 ms, and takes a click on a row only once it has
        // seen the pointer over that row, which it shows by lighting the row up.
        pumpMessagesUntil ([] { return false; }, 300);
        const auto bounds = getWindowBounds (menu);
        const auto rowCentre = juce::Point<int> { bounds.getCentreX(), bounds.getY() + row };
        const juce::Rectangle<int> rowArea { 0, row - 6, bounds.getWidth(), 12 };

        if (! changesAfter (menu, rowArea, [&] { input.moveTo (rowCentre); }))
            return false;

        input.click (rowCentre);
        return true;
    }

    // The plug-in's own state block, without the tail that JUCE's client appends.
    juce::MemoryBlock bareStateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto block = componentStateOf (hostState);
        const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
        return { block.getData(), 8 + xmlLength + 1 };
    }

    // Ends JUCE here, which closes every module that JUCE's host opened, and then the process.
    [[noreturn]] void unloadTheModuleAndExit (std::unique_ptr<juce::AudioPluginInstance> plugin)
    {
        plugin->releaseResources();
        plugin.reset();
        juce::shutdownJuce_GUI();
        std::exit (0);
    }

    struct EditorLifecycle : public HostedWindowTest
    {
        void SetUp() override
        {
            GTEST_FLAG_SET (death_test_style, "threadsafe");
            HostedWindowTest::SetUp();
        }
    };
}

TEST_F (EditorLifecycle, OpensAndClosesAHundredTimesWhileAudioRunsAndStatesRestore)
{
    ASSERT_TRUE (setLayout (*plugin, 2, 2));
    prepareAndWaitForLatency (48000.0, 256);
    AudioThread audio (*plugin);
    size_t afterFirstCycle = 0;

    // ThreadSanitizer looks for races, which a few openings show as well as many, and each
    // opening costs it more than half a second.
    const auto cycles = isUnderThreadSanitizer() ? 10 : 100;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        {
            HostedView view (*plugin);
            ASSERT_TRUE (view.isOpen());
            pumpMessagesUntil ([] { return false; }, 20);
        }

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessagesUntil ([] { return false; }, 5);

        if (cycle == 0)
            afterFirstCycle = residentBytes();
    }

    const auto growth = (double) residentBytes() - (double) afterFirstCycle;
    std::cout << "resident memory after the first cycle " << afterFirstCycle / 1024 << " KiB, growth over "
              << cycles - 1 << " more " << (juce::int64) growth / 1024 << " KiB" << std::endl;
    RecordProperty ("residentGrowthKiB", (int) (growth / 1024));

    if (! isUnderSanitizer())
    {
        EXPECT_LT (growth, 16.0 * 1024 * 1024);
    }

    EXPECT_TRUE (audio.outputStayedFinite());
    EXPECT_GT (audio.blocksProcessed(), 0);
}

TEST_F (EditorLifecycle, TwoInstancesWithWindowsOpenKeepToTheirOwnParameters)
{
    // A preset saved earlier, loud in band 3, for the first instance to load.
    juce::String error;
    auto source = loadInstance (error);
    ASSERT_NE (source, nullptr) << error;
    setParameterText (*findParameter (*source, "band3_threshold"), "-40");
    setParameterText (*findParameter (*source, "band2_ratio"), "6");
    juce::XmlElement presets ("PRESETS");
    auto* preset = presets.createNewChildElement ("PRESET");
    preset->setAttribute ("name", "Drums");
    preset->setAttribute ("data", bareStateOf (*source).toBase64Encoding());
    const auto presetsFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                 .getChildFile ("Tamsel Sound/Ostravelle/presets.xml");
    presetsFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (presets.writeTo (presetsFile));

    auto other = loadInstance (error);
    ASSERT_NE (other, nullptr) << error;

    for (auto* instance : { plugin.get(), other.get() })
    {
        ASSERT_TRUE (setLayout (*instance, 2, 0));
        instance->prepareToPlay (48000.0, 256);
    }

    AudioThread audio (*plugin), otherAudio (*other);
    HostedView view (*plugin), otherView (*other, { 0, 600 });
    ASSERT_TRUE (view.isOpen() && otherView.isOpen());

    // Each host moves its own instance's parameters while both windows follow.
    juce::Random random (3);
    for (int step = 0; step < 10; ++step)
    {
        findParameter (*plugin, "band1_gain")->setValueNotifyingHost (random.nextFloat());
        findParameter (*other, "band6_gain")->setValueNotifyingHost (random.nextFloat());
        pumpMessagesUntil ([] { return false; }, 10);
    }

    // The preset from the first window's menu, and a switch in the second window, while both
    // instances process audio: each reaches its own window's instance alone.
    const auto otherBand6Gain = findParameter (*other, "band6_gain")->getValue();
    const auto otherBand3Threshold = findParameter (*other, "band3_threshold")->getValue();
    VirtualInput input;

    ASSERT_TRUE (chooseFromPresetMenu (input, firstPresetRow, view.origin()));
    auto& threshold = *findParameter (*plugin, "band3_threshold");
    const auto loaded = findParameter (*source, "band3_threshold")->getValue();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return threshold.getValue() == loaded; }, 10000));
    EXPECT_EQ (findParameter (*plugin, "band2_ratio")->getValue(), findParameter (*source, "band2_ratio")->getValue());
    EXPECT_EQ (findParameter (*other, "band6_gain")->getValue(), otherBand6Gain);
    EXPECT_EQ (findParameter (*other, "band3_threshold")->getValue(), otherBand3Threshold);

    auto& otherSolo = *findParameter (*other, "band1_solo");
    input.click (otherView.origin() + soloSwitch);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return otherSolo.getValue() > 0.5f; }, 10000));
    EXPECT_EQ (findParameter (*plugin, "band1_solo")->getValue(), 0.0f);

    EXPECT_TRUE (audio.outputStayedFinite() && otherAudio.outputStayedFinite());
}

TEST_F (EditorLifecycle, ClosingDuringACrossoverDragEndsTheHostsGestures)
{
    HostedView view (*plugin);
    ASSERT_TRUE (view.isOpen());
    ASSERT_TRUE (waitForStoredSize (*plugin));

    auto& frequency = parameter ("global_xover_1");
    GestureCount frequencyGestures (frequency), widthGestures (parameter ("global_xover_width_1"));
    const auto before = frequency.getValue();

    VirtualInput input;
    input.moveTo (lowestCrossoverHandle);
    input.press();
    input.moveTo (lowestCrossoverHandle + juce::Point<int> (40, -20));

    EXPECT_EQ (frequencyGestures.begun, 1);
    EXPECT_EQ (widthGestures.begun, 1);
    EXPECT_GT (frequency.getValue(), before);
    EXPECT_EQ (frequencyGestures.ended, 0);

    view.close();
    input.release();

    EXPECT_EQ (frequencyGestures.ended, 1);
    EXPECT_EQ (widthGestures.ended, 1);
}

TEST_F (EditorLifecycle, TheModuleUnloadsAtOnceAfterTheWindowClosedInAwkwardMoments)
{
    struct Moment
    {
        const char* name;
        std::function<void (VirtualInput&)> beforeClosing;
        std::function<void (VirtualInput&)> afterClosing;
    };

    const Moment moments[] {
        { "during a crossover drag",
          [] (VirtualInput& input)
          {
              input.moveTo (lowestCrossoverHandle);
              input.press();
              input.moveTo (lowestCrossoverHandle + juce::Point<int> (30, 10));
          },
          [] (VirtualInput& input) { input.release(); } },

        { "while the Save Preset dialog is up",
          [] (VirtualInput& input)
          {
              const auto before = listMappedTopLevelWindows();

              if (! chooseFromPresetMenu (input, saveRowWithoutPresets))
                  std::exit (3);   // no menu: the moment did not happen

              if (! pumpMessagesUntil ([&] { return listMappedTopLevelWindows().size() > before.size(); }, 10000))
                  std::exit (4);   // no dialog
          },
          [] (VirtualInput&) {} },
    };

    for (const auto& moment : moments)
    {
        EXPECT_EXIT (
            {
                HostedView view (*plugin);
                VirtualInput input;
                pumpMessagesUntil ([] { return false; }, 200);
                moment.beforeClosing (input);
                view.close();
                moment.afterClosing (input);
                unloadTheModuleAndExit (std::move (plugin));
            },
            ::testing::ExitedWithCode (0), "")
            << moment.name;
    }
}

TEST_F (EditorLifecycle, TheModuleUnloadsAtOnceWhileAnUpdateCheckWaitsOnASlowServer)
{
    const juce::URL webHost (OSTRAVELLE_WEB_HOST);

    if (webHost.getDomain() != "127.0.0.1")
        GTEST_SKIP() << "this build's web host is not on loopback: " << webHost.toString (false);

    EXPECT_EXIT (
        {
            // The feed answers only after the window has closed and the module is gone.
            LoopbackHttpServer server (webHost.getPort());
            LoopbackHttpServer::Reply reply (200, R"({"products":{"ostravelle":{"latest_version":"9.0"}}})");
            reply.held = true;
            server.serve ("/products.json", reply);

            HostedView view (*plugin);

            if (! server.isListening() || ! server.waitForRequests (1))
                std::exit (3);   // the check never asked

            view.close();
            unloadTheModuleAndExit (std::move (plugin));
        },
        ::testing::ExitedWithCode (0), "");
}
