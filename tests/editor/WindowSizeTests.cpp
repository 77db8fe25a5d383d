/*
 * Tests how the editor picks, holds and stores its window size. On opening, the size comes from
 * the processor's state, else from the editor state file, else a default of 900 x 560, clamped to
 * limits. A timer then holds that size for ten ticks, setting back resizes made with no mouse
 * button down, and on the eleventh tick stores it in both the processor state and the file. A
 * resize with a button down ends the hold, and that size is stored when the editor closes.
 * SizeHoldTest wraps each editor in a WindowProbe that reports the button as up, so ticks and
 * resizes behave the same on every run.
 */
#include "WindowAccess.h"

#include <ProcessorHarness.h>

// Found by argument lookup, for the expectations below.
static bool operator== (EditorSize a, EditorSize b) { return a.width == b.width && a.height == b.height; }
static std::ostream& operator<< (std::ostream& out, EditorSize s) { return out << s.width << " x " << s.height; }

namespace
{
    juce::File stateFile() { return OstravelleAudioProcessorEditor::getEditorStateFile(); }

    void writeStateFile (const juce::String& text)
    {
        stateFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (stateFile().replaceWithText (text));
    }

    // The size editor-state.xml holds, or 0 x 0.
    EditorSize sizeInStateFile()
    {
        // A missing or unparsable file gives a null element and so 0 x 0. An absent attribute
        // reads as 0.
        const auto xml = juce::parseXML (stateFile());
        return xml == nullptr ? EditorSize { 0, 0 }
                              : EditorSize { xml->getIntAttribute ("width"), xml->getIntAttribute ("height") };
    }

    // The size the processor keeps in its state block, or 0 x 0 when the block carries none.
    EditorSize sizeInPluginState (OstravelleAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        // An absent editor_width or editor_height attribute reads as 0.
        return { xml->getIntAttribute ("editor_width"), xml->getIntAttribute ("editor_height") };
    }

    struct SizeHoldTest : public EditorFixture
    {
        std::unique_ptr<WindowProbe> probe;

        void open()
        {
            openEditor();
            probe = std::make_unique<WindowProbe> (*editor);
            // Each test starts with the button reported up, so resizes count as host resizes until
            // the test changes that.
            probe->setMouseButtonDown (false);
        }

        void ticks (int count)
        {
            for (int i = 0; i < count; ++i)
                probe->tick();
        }

        EditorSize windowSize() const { return { editor->getWidth(), editor->getHeight() }; }
    };
}

TEST_F (SizeHoldTest, RestoresFromThePluginStateElseTheFileElseTheProcessor)
{
    struct Case
    {
        const char* name;
        EditorSize pluginState;   // 0 x 0: the state carries no size
        const char* file;         // nullptr: no file
        EditorSize opensAt;
    };

    // Per these cases, sizes are clamped to at least 780 x 520 and at most 1400 wide, so 2000 x
    // 300 opens at 1400 x 520 and 100 x 100 opens at 780 x 520. A file missing either dimension,
    // with a zero one, with another root tag or not in XML falls back to 900 x 560. The case of
    // the root tag does not matter.
    const Case cases[] {
        { "nothing stored", { 0, 0 }, nullptr, { 900, 560 } },
        { "plugin state", { 1000, 700 }, nullptr, { 1000, 700 } },
        { "file", { 0, 0 }, R"(<EDITOR_STATE width="1100" height="650"/>)", { 1100, 650 } },
        { "tag in other case", { 0, 0 }, R"(<editor_state width="1100" height="650"/>)", { 1100, 650 } },
        { "plugin state wins over the file", { 1000, 700 }, R"(<EDITOR_STATE width="1100" height="650"/>)", { 1000, 700 } },
        { "file beyond the limits", { 0, 0 }, R"(<EDITOR_STATE width="2000" height="300"/>)", { 1400, 520 } },
        { "plugin state below the limits", { 100, 100 }, nullptr, { 780, 520 } },
        { "file with only a width", { 0, 0 }, R"(<EDITOR_STATE width="1100"/>)", { 900, 560 } },
        { "file with a zero height", { 0, 0 }, R"(<EDITOR_STATE width="1100" height="0"/>)", { 900, 560 } },
        { "file with another root", { 0, 0 }, R"(<SIZE width="1100" height="650"/>)", { 900, 560 } },
        { "file that is not XML", { 0, 0 }, "1100 x 650", { 900, 560 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor and no file for each case, so nothing carries over from the case
        // before.
        processor = std::make_unique<OstravelleAudioProcessor>();
        stateFile().deleteFile();

        if (c.pluginState.width > 0)
            processor->setEditorSize (c.pluginState.width, c.pluginState.height);
        if (c.file != nullptr)
            writeStateFile (c.file);

        open();
        EXPECT_EQ (windowSize(), c.opensAt);
        EXPECT_EQ (probe->keptSize(), c.opensAt);
        // Every opening starts a ten-tick hold, wherever its size came from.
        EXPECT_EQ (probe->sizeHoldTicks(), 10);
        EXPECT_TRUE (probe->timerRunning());
        editor.reset();
    }
}

TEST_F (SizeHoldTest, AnUndisturbedHoldStoresTheSizeOnTheEleventhTick)
{
    open();
    // Ten ticks only count down the hold, and nothing is stored yet.
    ticks (10);
    EXPECT_TRUE (probe->initialSizeHold());
    EXPECT_FALSE (processor->hasSavedEditorSize());
    EXPECT_FALSE (stateFile().exists());

    // The eleventh tick ends the hold, stops the timer and stores the kept size in both places.
    ticks (1);
    EXPECT_FALSE (probe->initialSizeHold());
    EXPECT_FALSE (probe->timerRunning());
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 900, 560 }));
    EXPECT_EQ (sizeInStateFile(), (EditorSize { 900, 560 }));
}

TEST_F (SizeHoldTest, AHostResizeDuringTheHoldIsSetBackAtTheNextTick)
{
    open();
    // With the button reported up, this counts as a host resize, so the kept size stays 900 x 560.
    editor->setSize (1000, 700);
    EXPECT_EQ (probe->keptSize(), (EditorSize { 900, 560 }));
    EXPECT_TRUE (probe->initialSizeHold());

    // The tick sets the window back and counts the hold down from 10 to 9.
    ticks (1);
    EXPECT_EQ (windowSize(), (EditorSize { 900, 560 }));
    EXPECT_EQ (probe->sizeHoldTicks(), 9);
}

TEST_F (SizeHoldTest, AResizeWithAMouseButtonDownEndsTheHoldAndIsStoredOnClose)
{
    open();
    probe->setMouseButtonDown (true);
    // With a button down the resize is the user's, so it becomes the kept size at once. Storing it
    // still waits until the editor closes.
    editor->setSize (1000, 700);

    EXPECT_EQ (probe->keptSize(), (EditorSize { 1000, 700 }));
    EXPECT_FALSE (probe->initialSizeHold());
    EXPECT_TRUE (probe->saveSizeOnClose());
    EXPECT_FALSE (probe->timerRunning());
    EXPECT_FALSE (processor->hasSavedEditorSize());
    EXPECT_FALSE (stateFile().exists());

    editor.reset();
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 1000, 700 }));
    EXPECT_EQ (sizeInStateFile(), (EditorSize { 1000, 700 }));
}

TEST_F (SizeHoldTest, ATickThatFindsAButtonDownOnAnotherSizeEndsTheHold)
{
    open();
    editor->setSize (1000, 700);
    // The resize happened with the button up, but the tick sees a button down on a size other than
    // the kept one and adopts that size.
    probe->setMouseButtonDown (true);
    ticks (1);

    EXPECT_EQ (windowSize(), (EditorSize { 1000, 700 }));
    EXPECT_EQ (probe->keptSize(), (EditorSize { 1000, 700 }));
    EXPECT_FALSE (probe->initialSizeHold());
    EXPECT_TRUE (probe->saveSizeOnClose());
    EXPECT_FALSE (probe->timerRunning());
}

TEST_F (SizeHoldTest, ClosingDuringTheHoldStoresNothing)
{
    open();
    // Halfway through the hold.
    ticks (5);
    editor.reset();

    EXPECT_FALSE (processor->hasSavedEditorSize());
    EXPECT_FALSE (stateFile().exists());
}

TEST_F (SizeHoldTest, AnEleventhTickOnARefusedSizeEndsTheHoldWithoutStoring)
{
    open();
    ticks (10);
    // After ten ticks the window is moved off the kept size, so the eleventh tick finds it
    // elsewhere and ends the hold without storing.
    editor->setSize (1000, 700);
    ticks (1);

    EXPECT_FALSE (probe->initialSizeHold());
    EXPECT_FALSE (probe->timerRunning());
    EXPECT_FALSE (probe->saveSizeOnClose());
    EXPECT_FALSE (processor->hasSavedEditorSize());

    // From now on every resize is the user's.
    editor->setSize (1100, 720);
    EXPECT_EQ (probe->keptSize(), (EditorSize { 1100, 720 }));
    editor.reset();
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 1100, 720 }));
}

TEST_F (SizeHoldTest, AfterTheHoldEveryResizeIsKeptAndStoredOnClose)
{
    open();
    ticks (11);
    editor->setSize (1200, 800);
    EXPECT_EQ (probe->keptSize(), (EditorSize { 1200, 800 }));

    editor.reset();
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 1200, 800 }));
    EXPECT_EQ (sizeInStateFile(), (EditorSize { 1200, 800 }));
}

TEST_F (SizeHoldTest, ARestoredStateDoesNotResizeTheOpenWindow)
{
    open();
    ticks (11);

    auto other = std::make_unique<OstravelleAudioProcessor>();
    other->setEditorSize (1300, 850);
    juce::MemoryBlock block;
    other->getStateInformation (block);
    // Loading state that carries 1300 x 850 changes the processor's stored size but not the open
    // window.
    processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (windowSize(), (EditorSize { 900, 560 }));
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 1300, 850 }));

    editor.reset();
    // On close, the open window's size of 900 x 560 overwrites the restored one.
    EXPECT_EQ (sizeInPluginState (*processor), (EditorSize { 900, 560 }));
}
