// Several instances with their windows open in one host, which hands every view the same run
// loop, as JUCE's host and Ardour do. A window that the host removes must leave the others
// working: drawing what the audio does, and taking clicks and typed values. Needs a display (the
// test command runs under xvfb-run).
#include "HostedWindow.h"

namespace
{
    using namespace hosting;

    // Where things are in a window at its default size, with the default crossovers.
    const juce::Rectangle<int> overviewPlot { 28, 68, 756, 198 };
    constexpr int bandColumnCentres[] { 126, 290, 416, 534, 645, 740 };
    constexpr int bandColumnY = 110;
    const juce::Rectangle<int> detailTitle { 32, 308, 96, 18 };
    const juce::Rectangle<int> thresholdTextBox { 357, 367, 88, 20 };

    // Apart from each other on the test command's 1920 x 1200 display.
    const juce::Point<int> windowPlaces[] { { 0, 0 }, { 960, 0 }, { 0, 600 } };

    // An instance with audio running, and its window while the host shows it.
    struct Track
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<AudioThread> audio;
        std::unique_ptr<HostedView> view;
    };

    class SeveralWindows : public HostedWindowTest
    {
    protected:
        void TearDown() override
        {
            for (auto& track : tracks)
            {
                track.view.reset();
                track.audio.reset();
                track.plugin->releaseResources();
            }

            tracks.clear();
            HostedWindowTest::TearDown();
        }

        // Instances, each with its window open; the first is the fixture's own.
        void openTracks (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                juce::String error;
                Track track { i == 0 ? std::move (plugin) : loadInstance (error), nullptr, nullptr };
                ASSERT_NE (track.plugin, nullptr) << error;
                ASSERT_TRUE (setLayout (*track.plugin, 2, 0));
                track.plugin->prepareToPlay (48000.0, 256);
                track.audio = std::make_unique<AudioThread> (*track.plugin);
                tracks.push_back (std::move (track));
                openWindow (i);
            }
        }

        void openWindow (int track)
        {
            tracks[(size_t) track].view = std::make_unique<HostedView> (*tracks[(size_t) track].plugin, windowPlaces[track]);
            ASSERT_TRUE (tracks[(size_t) track].view->isOpen());
        }

        // The host removes the view and releases it.
        void removeWindow (int track) { tracks[(size_t) track].view.reset(); }

        // The window's overview follows the audio.
        void expectDraws (int track)
        {
            EXPECT_TRUE (changesAfter (tracks[(size_t) track].view->window(), overviewPlot, [] {}))
                << "the overview of instance " << track + 1 << " stands still while audio runs";
        }

        // The window follows the audio, and a band chosen in its overview and a threshold typed
        // into its detail panel reach its own instance and no other. Each call takes another band
        // and value. Every step waits until the window shows that the one before has landed.
        void expectWorks (int track)
        {
            SCOPED_TRACE ("the window of instance " + std::to_string (track + 1));
            auto& view = *tracks[(size_t) track].view;

            expectDraws (track);

            const auto band = 2 + checks % 5;
            const auto threshold = juce::String (-20 - checks);
            ++checks;

            const auto thresholdId = "band" + juce::String (band) + "_threshold";
            std::vector<float> thresholdsBefore;
            for (auto& t : tracks)
                thresholdsBefore.push_back (findParameter (*t.plugin, thresholdId)->getValue());

            const auto origin = view.origin();
            EXPECT_TRUE (changesAfter (view.window(), detailTitle, [&] { input.click (origin + juce::Point<int> { bandColumnCentres[band - 1], bandColumnY }); }))
                << "the detail panel does not show band " << band;
            EXPECT_TRUE (changesAfter (view.window(), thresholdTextBox, [&] { input.click (origin + thresholdTextBox.getCentre()); }))
                << "the threshold's text box does not open for typing";
            input.type (threshold + "\n");

            auto& typedInto = *findParameter (*tracks[(size_t) track].plugin, thresholdId);
            const auto expected = typedInto.getValueForText (threshold);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return typedInto.getValue() == expected; }, 10000))
                << thresholdId << " reads " << typedInto.getCurrentValueAsText() << ", not " << threshold;

            for (size_t other = 0; other < tracks.size(); ++other)
            {
                if (other == (size_t) track)
                    continue;

                EXPECT_EQ (findParameter (*tracks[other].plugin, thresholdId)->getValue(), thresholdsBefore[other])
                    << "instance " << other + 1 << " took what was typed";
            }
        }

        std::vector<Track> tracks;
        VirtualInput input;
        int checks = 0;
    };
}

TEST_F (SeveralWindows, RemovingTheFirstOfTwoLeavesTheOtherWorking)
{
    ASSERT_NO_FATAL_FAILURE (openTracks (2));
    expectWorks (0);
    expectWorks (1);

    removeWindow (0);
    expectWorks (1);
}

TEST_F (SeveralWindows, RemovingTheLastOfTwoLeavesTheFirstWorkingAlsoAfterAnotherCameAndWent)
{
    ASSERT_NO_FATAL_FAILURE (openTracks (2));
    expectWorks (0);
    expectWorks (1);

    removeWindow (1);
    expectWorks (0);

    openWindow (1);
    expectDraws (1);
    removeWindow (1);
    expectWorks (0);
}

TEST_F (SeveralWindows, RemovingTheFirstAndThenTheLastOfThreeLeavesTheOthersWorking)
{
    ASSERT_NO_FATAL_FAILURE (openTracks (3));
    expectWorks (0);
    expectWorks (1);
    expectWorks (2);

    removeWindow (0);
    expectWorks (1);
    expectWorks (2);

    removeWindow (2);
    expectWorks (1);
}
