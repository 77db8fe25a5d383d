/*
 * Drives the editor's preset box through each command and checks the menu it shows, its selection
 * and the presets.xml file on disk. `EditorAccess<PresetTag>` reaches the editor's box, current
 * name, selected band, active crossover and dialog callbacks directly. `NameDialog` stands in for
 * the save dialog, so most tests answer it without a window; one test opens the real dialog and
 * needs a display. Tests also write the file themselves to plant duplicates, broken entries and
 * unreadable content, and one test runs a second editor against the same file.
 */
#include "EditorHarness.h"
#include "MessageLoop.h"
#include "XErrors.h"

#include <ProcessorHarness.h>

// Only a tag: it picks the specialisation below and is never defined.
struct PresetTag;

template <>
struct EditorAccess<PresetTag>
{
    using Editor = OstravelleAudioProcessorEditor;

    static juce::ComboBox& box (Editor& editor) { return editor.presetBox; }
    static juce::String currentName (Editor& editor) { return editor.currentPresetName; }
    static int selectedBand (Editor& editor) { return editor.selectedBand; }
    // Returned by reference, so tests can set the panel's active crossover directly.
    static int& activeCrossover (Editor& editor) { return editor.overview->activeCrossover; }

    // Takes a SafePointer, so a test can hand over an editor that has already been destroyed.
    static void enterName (Editor::SafePointer<Editor> editor, int result, juce::Component* dialog)
    {
        Editor::presetNameEntered (editor, result, dialog);
    }

    static void awaitName (Editor& editor, juce::Component& dialog) { editor.awaitPresetName (dialog); }
};

using PresetAccess = EditorAccess<PresetTag>;

namespace
{
    // Commands use ids 1 to 4, and presets are numbered from 100 in file order.
    enum MenuId { initId = 1, saveId = 2, updateId = 3, removeId = 4, firstPresetId = 100 };

    // Band index 2's threshold serves as the single marker of which state is loaded.
    const juce::String thresholdId = OstravelleAudioProcessor::makeBandParamID (2, "threshold");

    juce::File presetsFile() { return OstravelleAudioProcessorEditor::getPresetsFile(); }

    void writeFile (const juce::File& file, const juce::String& content)
    {
        // The presets folder may not exist yet, so it is created before the write.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
    }

    // The menu as a user sees it: "-" for a separator, a "(off)" after a disabled item.
    std::vector<juce::String> menuOf (juce::ComboBox& box)
    {
        // Walks the root menu including separators; an item reads like "3 Update Current (off)".
        std::vector<juce::String> items;

        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back (item.isSeparator ? juce::String ("-")
                                              : juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
        }

        return items;
    }

    // The box's shown text and selection.
    juce::String shownIn (juce::ComboBox& box)
    {
        // With no selection (id 0) the box shows its placeholder text, so "Init #0" means nothing
        // is current.
        const auto text = box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
        return text + " #" + juce::String (box.getSelectedId());
    }

    // Builds the expected menu. For example, `menuWith ({ "Lead" }, true)` gives "1 Init", "-",
    // "100 Lead", "-", "2 Save Current...", "3 Update Current" and "4 Remove Current". The
    // separator before the presets appears only when there are presets, and Update and Remove are
    // disabled without a current preset.
    std::vector<juce::String> menuWith (std::initializer_list<const char*> presets, bool hasCurrent)
    {
        std::vector<juce::String> items { "1 Init" };

        if (presets.size() > 0)
        {
            items.push_back ("-");
            int id = firstPresetId;

            for (const auto* name : presets)
                items.push_back (juce::String (id++) + " " + name);
        }

        const juce::String off = hasCurrent ? "" : " (off)";
        items.insert (items.end(), { "-", "2 Save Current...", "3 Update Current" + off, "4 Remove Current" + off });
        return items;
    }

    struct StoredPreset { juce::String name, data; };

    std::vector<StoredPreset> readStoredPresets()
    {
        std::vector<StoredPreset> presets;

        // Reads every child element whatever its tag, and an unparsable file gives an empty list.
        if (const auto root = juce::parseXML (presetsFile()))
            for (auto* entry : root->getChildIterator())
                presets.push_back ({ entry->getStringAttribute ("name"), entry->getStringAttribute ("data") });

        return presets;
    }

    std::vector<juce::String> storedNames()
    {
        std::vector<juce::String> names;

        for (const auto& preset : readStoredPresets())
            names.push_back (preset.name);

        return names;
    }

    juce::String stateTextOf (OstravelleAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        // JUCE's base64 form starts with the byte count and a dot, the same form the data
        // attributes hold, so stored data can be compared with it as text.
        return state.toBase64Encoding();
    }

    // Stands in for the "Save Preset" alert window, which needs a display: a text field "name".
    struct NameDialog : public juce::Component
    {
        explicit NameDialog (const juce::String& name)
        {
            field.setText (name, false);
            addAndMakeVisible (field);
        }

        // The field's name matches the text field the real dialog reads back, so the editor can
        // take the name from either.
        juce::TextEditor field { "name" };
    };
}

struct PresetFixture : public EditorFixture
{
    // Synchronous notification makes the editor act on the command before `choose` returns.
    void choose (int id) { PresetAccess::box (*editor).setSelectedId (id, juce::sendNotificationSync); }
    juce::ComboBox& box() { return PresetAccess::box (*editor); }

    // Answers the dialog as a user would; gives whether the dialog is gone afterwards.
    bool answerDialog (int result, const juce::String& name)
    {
        // The dialog is handed over on the heap and the editor's callback deletes it; the
        // SafePointer turns null once that happens.
        auto* dialog = new NameDialog (name);
        const juce::Component::SafePointer<juce::Component> watch (dialog);
        PresetAccess::enterName (editor.get(), result, dialog);
        return watch == nullptr;
    }

    void saveAs (const juce::String& name) { ASSERT_TRUE (answerDialog (1, name)); }

    // A parameter's default in its own units.
    float defaultOf (const juce::String& id)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        // The default is stored normalised, so it is converted back to the parameter's own range.
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }
};

TEST_F (PresetFixture, ReadsNamedPresetsWithDataAndSkipsTheRest)
{
    // Tag names match regardless of case, so the lowercase entry is listed. Names are trimmed,
    // entries with a blank name, empty data or another tag are dropped, and duplicates stay in
    // file order.
    writeFile (presetsFile(), R"(<?xml version="1.0" encoding="UTF-8"?>
<presets>
  <PRESET name="  Warm  " data="3.abc"/>
  <PRESET name="   " data="3.abc"/>
  <PRESET name="Empty" data=""/>
  <OTHER name="Other" data="3.abc"/>
  <preset name="warm" data="3.def"/>
  <PRESET name="Warm" data="3.ghi"/>
</presets>)");

    openEditor();

    EXPECT_EQ (menuOf (box()), menuWith ({ "Warm", "warm", "Warm" }, false));
    EXPECT_EQ (shownIn (box()), "Init #0");
}

TEST_F (PresetFixture, AFileThatCannotBeReadGivesNoPresets)
{
    // Unparsable text and a file whose root is not the presets element both give a menu with no
    // presets.
    for (const auto* content : { "not xml at all", "<OTHER><PRESET name=\"A\" data=\"3.abc\"/></OTHER>" })
    {
        SCOPED_TRACE (content);
        writeFile (presetsFile(), content);
        openEditor();
        EXPECT_EQ (menuOf (box()), menuWith ({}, false));
    }
}

TEST_F (PresetFixture, EachCommandLeavesTheMenuAndTheFileAsTheUserExpects)
{
    openEditor();
    EXPECT_EQ (menuOf (box()), menuWith ({}, false));
    EXPECT_EQ (shownIn (box()), "Init #0");

    setParameter (*processor, thresholdId, -30.0f);
    // The saved name is trimmed, and the new preset becomes current as id 100.
    saveAs ("  Lead  ");
    EXPECT_EQ (menuOf (box()), menuWith ({ "Lead" }, true));
    EXPECT_EQ (shownIn (box()), "Lead #100");
    ASSERT_EQ (readStoredPresets().size(), 1u);
    EXPECT_EQ (readStoredPresets()[0].name, "Lead");
    EXPECT_EQ (readStoredPresets()[0].data, stateTextOf (*processor));

    setParameter (*processor, thresholdId, -12.0f);
    // Update rewrites the current preset's data and keeps it selected.
    choose (updateId);
    EXPECT_EQ (shownIn (box()), "Lead #100");
    EXPECT_EQ (readStoredPresets()[0].data, stateTextOf (*processor));

    saveAs ("Bass");
    EXPECT_EQ (menuOf (box()), menuWith ({ "Lead", "Bass" }, true));
    EXPECT_EQ (shownIn (box()), "Bass #101");

    // Init restores the defaults and leaves no preset current, so Update and Remove become
    // disabled.
    choose (initId);
    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), defaultOf (thresholdId));
    EXPECT_EQ (menuOf (box()), menuWith ({ "Lead", "Bass" }, false));
    EXPECT_EQ (shownIn (box()), "Init #0");

    choose (firstPresetId);
    // Loading Lead gives the updated -12 dB, not the -30 dB first saved.
    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -12.0f);
    EXPECT_EQ (shownIn (box()), "Lead #100");

    // Remove deletes the current preset from the file and the menu, and the box returns to Init.
    choose (removeId);
    EXPECT_EQ (menuOf (box()), menuWith ({ "Bass" }, false));
    EXPECT_EQ (shownIn (box()), "Init #0");
    EXPECT_EQ (storedNames(), std::vector<juce::String> { "Bass" });
}

TEST_F (PresetFixture, InitResetsEveryParameterInAGestureOfItsOwnAndKeepsTheWindowSize)
{
    // The editor size is saved before opening, so the test can check that Init leaves it alone.
    processor->setEditorSize (1000, 600);
    openEditor();
    setParameter (*processor, thresholdId, -30.0f);
    editor->selectBand (3);

    std::vector<std::unique_ptr<GestureRecorder>> recorders;

    // One recorder per parameter counts gesture begins and ends and any value set outside a
    // gesture.
    for (auto* parameter : processor->getParameters())
        recorders.push_back (std::make_unique<GestureRecorder> (*parameter));

    choose (initId);

    for (size_t i = 0; i < recorders.size(); ++i)
    {
        const auto* parameter = processor->getParameters()[(int) i];
        SCOPED_TRACE (parameter->getName (100));
        EXPECT_EQ (recorders[i]->gesturesBegun, 1);
        EXPECT_EQ (recorders[i]->gesturesEnded, 1);
        EXPECT_EQ (recorders[i]->valuesSetOutsideGestures, 0);
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }

    // Init also returns the selected band from 3 to 0.
    EXPECT_EQ (PresetAccess::selectedBand (*editor), 0);
    EXPECT_TRUE (processor->hasSavedEditorSize());
    EXPECT_EQ (processor->getSavedEditorSize().width, 1000);
    EXPECT_EQ (processor->getSavedEditorSize().height, 600);
}

TEST_F (PresetFixture, LoadingRestoresTheParametersAndBindsTheDetailPanelAgain)
{
    openEditor();
    setParameter (*processor, thresholdId, -30.0f);
    saveAs ("Lead");
    setParameter (*processor, thresholdId, -12.0f);
    choose (initId);

    // The band selection survives loading, but the active crossover is cleared to -1.
    editor->selectBand (2);
    PresetAccess::activeCrossover (*editor) = 3;
    choose (firstPresetId);

    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -30.0f);
    EXPECT_EQ (PresetAccess::currentName (*editor), "Lead");
    EXPECT_EQ (PresetAccess::selectedBand (*editor), 2);
    EXPECT_EQ (PresetAccess::activeCrossover (*editor), -1);
}

TEST_F (PresetFixture, PresetsNamedAlikeActOnTheFirst)
{
    openEditor();
    setParameter (*processor, thresholdId, -30.0f);
    saveAs ("Dup");

    // A second entry of the same name, as another version of the file might hold it.
    setParameter (*processor, thresholdId, -12.0f);
    // A second "Dup" entry is appended to the file directly, and the editor is reopened to reread
    // it.
    const auto secondData = stateTextOf (*processor);
    auto root = juce::parseXML (presetsFile());
    auto* second = root->createNewChildElement ("PRESET");
    second->setAttribute ("name", "Dup");
    second->setAttribute ("data", secondData);
    root->writeTo (presetsFile());

    openEditor();
    EXPECT_EQ (menuOf (box()), menuWith ({ "Dup", "Dup" }, false));

    // Choosing the second "Dup" loads the first one's data and selects id 100, because a name
    // resolves to its first entry.
    choose (firstPresetId + 1);
    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -30.0f);
    EXPECT_EQ (shownIn (box()), "Dup #100");

    setParameter (*processor, thresholdId, -20.0f);
    // Update writes only the first matching entry.
    choose (updateId);
    ASSERT_EQ (readStoredPresets().size(), 2u);
    EXPECT_EQ (readStoredPresets()[0].data, stateTextOf (*processor));
    EXPECT_EQ (readStoredPresets()[1].data, secondData);

    setParameter (*processor, thresholdId, -40.0f);
    // Saving under an existing name overwrites that first entry instead of adding a third.
    saveAs ("Dup");
    EXPECT_EQ (readStoredPresets()[0].data, stateTextOf (*processor));
    EXPECT_EQ (readStoredPresets()[1].data, secondData);

    choose (removeId);
    ASSERT_EQ (readStoredPresets().size(), 1u);
    EXPECT_EQ (readStoredPresets()[0].data, secondData);
    EXPECT_EQ (shownIn (box()), "Init #0");
}

TEST_F (PresetFixture, ItemsOutsideTheMenuDoNothing)
{
    openEditor();
    saveAs ("Lead");
    setParameter (*processor, thresholdId, -12.0f);
    const auto fileBefore = presetsFile().loadFileAsString();

    // Id 0, id 5 (not a command), id 99 (below the presets) and id 101 (only one preset is stored)
    // must each leave the state, current name and file as they were.
    for (const auto id : { 0, 5, 99, firstPresetId + 1 })
    {
        SCOPED_TRACE (id);
        choose (id);
        EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -12.0f);
        EXPECT_EQ (PresetAccess::currentName (*editor), "Lead");
        EXPECT_EQ (presetsFile().loadFileAsString(), fileBefore);
        // Loading Lead and setting the threshold again gives each pass the same start.
        choose (firstPresetId);
        setParameter (*processor, thresholdId, -12.0f);
    }
}

TEST_F (PresetFixture, TheDialogSavesOnlyANamedAnswerAndIsDeletedEachTime)
{
    using Names = std::vector<juce::String>;
    struct Case { const char* what; int result; const char* name; const char* shown; Names stored; };
    // The cases run in order on one editor, so the fourth sees the "Pad" saved by the third; a
    // name that is blank after trimming counts as no name.
    const Case cases[] {
        { "Cancel or Escape", 0, "Keys", "Init #0", {} },
        { "Save without a name", 1, "   ", "Init #0", {} },
        { "Save with a name", 1, "  Pad  ", "Pad #100", { "Pad" } },
        { "Cancel with a current preset", 0, "Keys", "Pad #100", { "Pad" } },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The box shows the command until the dialog is answered.
        box().setSelectedId (saveId, juce::dontSendNotification);

        // The dialog must be deleted in every case, whether it was saved or cancelled.
        EXPECT_TRUE (answerDialog (c.result, c.name));
        EXPECT_EQ (shownIn (box()), c.shown);
        EXPECT_EQ (storedNames(), c.stored);
    }
}

// The real dialog is a window of its own, so this test needs a display; the test command runs
// the suites under a virtual one.
TEST_F (PresetFixture, SaveCurrentAsksForTheNameInTheSavePresetDialog)
{
    // Checked first, because the alert window needs an X display to open.
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the dialog test needs a display: run it under xvfb-run";
    ignoreXErrors();

    using Names = std::vector<juce::String>;
    struct Case { const char* what; int key; const char* offered; const char* typed; Names stored; const char* shown; };
    const Case cases[] {
        { "Return saves", juce::KeyPress::returnKey, "Lead", "Pad", { "Lead", "Pad" }, "Pad #101" },
        { "Escape cancels", juce::KeyPress::escapeKey, "Pad", "Keys", { "Lead", "Pad" }, "Pad #101" },
    };

    openEditor();
    // "Lead" becomes current, so the first dialog offers its name; the second offers "Pad", which
    // the first case saves.
    saveAs ("Lead");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The menu returns at once; the dialog waits on its own.
        choose (saveId);
        // The topmost modal component is the dialog the command just opened.
        auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (dialog, nullptr);
        const juce::Component::SafePointer<juce::Component> watch (dialog);

        EXPECT_EQ (dialog->getName(), "Save Preset");
        EXPECT_EQ (dialog->getTextEditorContents ("name"), c.offered);

        juce::StringArray buttons;

        // Lists each button with the key it answers, so both labels and shortcuts are checked in
        // one string.
        for (auto* child : dialog->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.add (button->getButtonText()
                             + (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)) ? " (Return)" : "")
                             + (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)) ? " (Escape)" : ""));

        EXPECT_EQ (buttons.joinIntoString (", "), "Save (Return), Cancel (Escape)");

        dialog->getTextEditor ("name")->setText (c.typed);
        static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (c.key));

        // The dialog closes through the message loop, so messages are dispatched until it has been
        // deleted.
        ASSERT_TRUE (dispatchMessagesUntil ([&watch] { return watch == nullptr; }));
        EXPECT_EQ (storedNames(), c.stored);
        EXPECT_EQ (shownIn (box()), c.shown);
    }
}

TEST_F (PresetFixture, ADialogAnsweredAfterTheWindowClosedIsOnlyDeleted)
{
    openEditor();
    // The SafePointer goes null when the editor is reset, which tells the callback the window has
    // closed.
    const juce::Component::SafePointer<OstravelleAudioProcessorEditor> closedEditor (editor.get());
    editor.reset();

    auto* dialog = new NameDialog ("Late");
    const juce::Component::SafePointer<juce::Component> watch (dialog);
    PresetAccess::enterName (closedEditor, 1, dialog);

    // The late dialog is still deleted, but no file is written.
    EXPECT_EQ (watch, nullptr);
    EXPECT_FALSE (presetsFile().exists());
}

// The dialog also tells its modal state to delete it when dismissed: it must still go exactly
// once (AddressSanitizer watches for a second delete), whether or not the window is still open.
TEST_F (PresetFixture, TheModalDialogIsDeletedOnceWhenDismissed)
{
    using Names = std::vector<juce::String>;
    struct Case { const char* what; bool closeWindowFirst; const char* typed; Names stored; };
    const Case cases[] {
        { "window open", false, "Kept", { "Kept" } },
        { "window closed first", true, "Dropped", { "Kept" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openEditor();

        auto* dialog = new NameDialog (c.typed);
        const juce::Component::SafePointer<juce::Component> watch (dialog);
        // The dialog is handed to the editor's own waiting path, and `exitModalState` below
        // answers it as a user would.
        PresetAccess::awaitName (*editor, *dialog);

        if (c.closeWindowFirst)
            editor.reset();

        dialog->exitModalState (1);

        // In both cases the dialog must end up deleted; "Dropped" is not stored, because its
        // editor was already gone.
        ASSERT_TRUE (dispatchMessagesUntil ([&watch] { return watch == nullptr; }));
        EXPECT_EQ (storedNames(), c.stored);
    }
}

//==============================================================================
// Two plug-in instances with open windows share presets.xml.
TEST_F (PresetFixture, PresetsSavedByAnotherWindowSurviveEachChange)
{
    openEditor();
    // A second processor and editor outside the fixture act as another plug-in instance.
    const auto otherProcessor = std::make_unique<OstravelleAudioProcessor>();
    auto otherEditor = std::make_unique<OstravelleAudioProcessorEditor> (*otherProcessor);

    saveAs ("Mine");
    // The other editor's save keeps "Mine", so it must read the file before writing.
    PresetAccess::enterName (otherEditor.get(), 1, new NameDialog ("Theirs"));
    EXPECT_EQ (storedNames(), (std::vector<juce::String> { "Mine", "Theirs" }));
    EXPECT_EQ (menuOf (PresetAccess::box (*otherEditor)), menuWith ({ "Mine", "Theirs" }, true));

    // This window last read the file before "Theirs" was saved.
    setParameter (*processor, thresholdId, -12.0f);
    // This editor's list predates "Theirs", yet Update keeps that entry and its menu now shows it,
    // so a command rereads the file before writing.
    choose (updateId);
    EXPECT_EQ (storedNames(), (std::vector<juce::String> { "Mine", "Theirs" }));
    EXPECT_EQ (menuOf (box()), menuWith ({ "Mine", "Theirs" }, true));

    PresetAccess::enterName (otherEditor.get(), 1, new NameDialog ("Later"));
    // Remove drops only "Mine" and keeps "Later", which this editor had not seen.
    choose (removeId);
    EXPECT_EQ (storedNames(), (std::vector<juce::String> { "Theirs", "Later" }));
    EXPECT_EQ (menuOf (box()), menuWith ({ "Theirs", "Later" }, false));

    otherEditor.reset();
}

TEST_F (PresetFixture, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const auto folder = presetsFile().getParentDirectory();
    // The first unreadable file is kept as presets.unreadable.xml. Because that name is already
    // taken in the second case, the copy there is named with "(2)".
    const auto keptFirst = folder.getChildFile ("presets.unreadable.xml");

    struct Case { const char* content; juce::File keptAs; };
    const Case cases[] {
        { "not xml at all", keptFirst },
        { "<OTHER><PRESET name=\"A\" data=\"3.abc\"/></OTHER>", folder.getChildFile ("presets.unreadable(2).xml") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        writeFile (presetsFile(), c.content);
        openEditor();

        saveAs ("Fresh");

        EXPECT_EQ (c.keptAs.loadFileAsString(), c.content);
        EXPECT_EQ (storedNames(), std::vector<juce::String> { "Fresh" });
    }

    // The second backup did not overwrite the first.
    EXPECT_EQ (keptFirst.loadFileAsString(), "not xml at all");
}

TEST_F (PresetFixture, APresetThatDoesNotDecodeLeavesTheTruePresetShown)
{
    openEditor();
    setParameter (*processor, thresholdId, -30.0f);
    saveAs ("Good");

    auto root = juce::parseXML (presetsFile());
    auto* broken = root->createNewChildElement ("PRESET");
    broken->setAttribute ("name", "Broken");
    // Data without a byte count cannot be decoded, so loading this entry fails.
    broken->setAttribute ("data", "no byte count here");
    root->writeTo (presetsFile());

    openEditor();
    setParameter (*processor, thresholdId, -12.0f);

    // A failed load leaves the parameters alone and shows Init, since no preset was current.
    choose (firstPresetId + 1);
    EXPECT_EQ (shownIn (box()), "Init #0");
    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -12.0f);

    choose (firstPresetId);
    // After Good has loaded, the failed load leaves Good shown, current and applied.
    choose (firstPresetId + 1);
    EXPECT_EQ (shownIn (box()), "Good #100");
    EXPECT_EQ (PresetAccess::currentName (*editor), "Good");
    EXPECT_FLOAT_EQ (getParameter (*processor, thresholdId), -30.0f);
}
