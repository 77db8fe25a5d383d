#include "PluginEditor.h"

namespace
{
    enum MenuItemId
    {
        initItem = 1,
        saveItem = 2,
        updateItem = 3,
        removeItem = 4,
        firstPresetItem = 100
    };

    // The root of a presets.xml that can be read, or nothing.
    std::unique_ptr<juce::XmlElement> parsePresetsFile (const juce::File& file)
    {
        auto root = juce::parseXML (file);

        if (root == nullptr || ! root->hasTagName ("PRESETS"))
            return {};

        return root;
    }

    // A presets.xml that cannot be read may be damaged or written by something else; it is never
    // overwritten but moved aside under a name of its own. Gives false when it stays in the way.
    bool moveAsideIfUnreadable (const juce::File& file)
    {
        if (! file.exists() || parsePresetsFile (file) != nullptr)
            return true;

        return file.moveFileTo (file.getSiblingFile ("presets.unreadable.xml").getNonexistentSibling());
    }
}

juce::File OstravelleAudioProcessorEditor::getPresetsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tamsel Sound")
        .getChildFile ("Ostravelle")
        .getChildFile ("presets.xml");
}

void OstravelleAudioProcessorEditor::loadPresets()
{
    presetNames.clear();
    presetData.clear();

    const auto file = getPresetsFile();

    if (! file.existsAsFile())
        return;

    if (const auto root = parsePresetsFile (file))
        for (auto* entry : root->getChildIterator())
        {
            if (! entry->hasTagName ("PRESET"))
                continue;

            const auto name = entry->getStringAttribute ("name").trim();
            const auto data = entry->getStringAttribute ("data");

            if (name.isNotEmpty() && data.isNotEmpty())
            {
                presetNames.add (name);
                presetData.add (data);
            }
        }
}

void OstravelleAudioProcessorEditor::writePresetsFile()
{
    juce::XmlElement root ("PRESETS");

    for (int i = 0; i < presetNames.size(); ++i)
    {
        auto* entry = root.createNewChildElement ("PRESET");
        entry->setAttribute ("name", presetNames[i]);
        entry->setAttribute ("data", presetData[i]);
    }

    const auto file = getPresetsFile();
    file.getParentDirectory().createDirectory();

    if (moveAsideIfUnreadable (file))
        root.writeTo (file);
}

// Another window (another instance of the plug-in) may have saved presets since this one read
// the file: each change applies to the file as it is now, and the menu then shows the result.
// The change gives whether there is anything to write.
void OstravelleAudioProcessorEditor::changePresetsFile (const std::function<bool()>& change)
{
    loadPresets();

    if (change())
        writePresetsFile();

    rebuildPresetMenu();
}

void OstravelleAudioProcessorEditor::rebuildPresetMenu()
{
    suppressPresetCallback = true;

    presetBox.clear (juce::dontSendNotification);
    presetBox.addItem ("Init", initItem);

    if (! presetNames.isEmpty())
    {
        presetBox.addSeparator();

        for (int i = 0; i < presetNames.size(); ++i)
            presetBox.addItem (presetNames[i], firstPresetItem + i);
    }

    presetBox.addSeparator();
    presetBox.addItem ("Save Current...", saveItem);
    presetBox.addItem ("Update Current", updateItem);
    presetBox.addItem ("Remove Current", removeItem);

    const auto hasCurrentPreset = currentPresetName.isNotEmpty();
    presetBox.setItemEnabled (updateItem, hasCurrentPreset);
    presetBox.setItemEnabled (removeItem, hasCurrentPreset);
    presetBox.setTextWhenNothingSelected (hasCurrentPreset ? currentPresetName : juce::String ("Init"));

    const auto currentIndex = hasCurrentPreset ? presetNames.indexOf (currentPresetName) : -1;
    presetBox.setSelectedId (currentIndex >= 0 ? firstPresetItem + currentIndex : 0, juce::dontSendNotification);

    suppressPresetCallback = false;
}

void OstravelleAudioProcessorEditor::presetMenuChanged()
{
    if (suppressPresetCallback)
        return;

    switch (const auto id = presetBox.getSelectedId())
    {
        case initItem:
            resetAllParameters();
            currentPresetName.clear();
            selectBand (0);
            rebuildPresetMenu();
            break;

        case saveItem:
            saveCurrentPresetAs();
            break;

        case updateItem:
            if (currentPresetName.isEmpty())
            {
                rebuildPresetMenu();
                break;
            }

            changePresetsFile ([this, state = getPresetStateText()]
            {
                const auto index = presetNames.indexOf (currentPresetName);

                if (index < 0)
                    return false;

                presetData.set (index, state);
                return true;
            });
            break;

        case removeItem:
            if (currentPresetName.isEmpty())
            {
                rebuildPresetMenu();
                break;
            }

            changePresetsFile ([this]
            {
                const auto index = presetNames.indexOf (currentPresetName);
                currentPresetName.clear();

                if (index < 0)
                    return false;

                presetNames.remove (index);
                presetData.remove (index);
                return true;
            });
            break;

        default:
            loadPreset (id - firstPresetItem);
            break;
    }
}

// Every parameter back to its default, each in a gesture of its own so that hosts record it.
void OstravelleAudioProcessorEditor::resetAllParameters()
{
    for (auto* parameter : audioProcessor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
}

// Presets named alike load the first one's data.
void OstravelleAudioProcessorEditor::loadPreset (int index)
{
    if (! juce::isPositiveAndBelow (index, presetNames.size()))
        return;

    const auto name = presetNames[index];

    juce::MemoryBlock state;

    if (! state.fromBase64Encoding (presetData[presetNames.indexOf (name)]))
    {
        // The box already shows the chosen name; it must go back to the preset still in use.
        rebuildPresetMenu();
        return;
    }

    audioProcessor.setStateInformation (state.getData(), (int) state.getSize());
    currentPresetName = name;

    // The detail panel binds again to the restored parameters.
    selectBand (selectedBand);
    rebuildPresetMenu();
}

juce::String OstravelleAudioProcessorEditor::getPresetStateText() const
{
    juce::MemoryBlock state;
    audioProcessor.getStateInformation (state);
    return state.toBase64Encoding();
}

void OstravelleAudioProcessorEditor::saveCurrentPresetAs()
{
    auto* dialog = new juce::AlertWindow ("Save Preset", "Enter a preset name.", juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", currentPresetName, "Name");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    awaitPresetName (*dialog);
}

// The dialog stays modal without blocking; its answer arrives in presetNameEntered, which may
// find the window closed by then.
void OstravelleAudioProcessorEditor::awaitPresetName (juce::Component& dialog)
{
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create ([editor = SafePointer<OstravelleAudioProcessorEditor> (this), dialogToDelete = &dialog] (int result)
                            {
                                presetNameEntered (editor, result, dialogToDelete);
                            }),
                            true);
}

// Deleting the dialog here also tells the modal state not to delete it again, and the modal
// state still deletes a dialog that was never answered when JUCE shuts down.
void OstravelleAudioProcessorEditor::presetNameEntered (SafePointer<OstravelleAudioProcessorEditor> editor, int result, juce::Component* dialog)
{
    if (editor != nullptr)
    {
        juce::String name;

        for (auto* child : dialog->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->getName() == "name")
                name = field->getText().trim();

        if (result == 1 && name.isNotEmpty())
        {
            editor->changePresetsFile ([&window = *editor, &name, state = editor->getPresetStateText()]
            {
                // An existing preset of that name is overwritten without a question.
                if (const auto index = window.presetNames.indexOf (name); index >= 0)
                {
                    window.presetData.set (index, state);
                }
                else
                {
                    window.presetNames.add (name);
                    window.presetData.add (state);
                }

                window.currentPresetName = name;
                return true;
            });
        }
        else
        {
            editor->rebuildPresetMenu();
        }
    }

    delete dialog;
}
