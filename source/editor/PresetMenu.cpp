// SPDX-License-Identifier: AGPL-3.0-or-later
// The preset menu behind the main display and the dialog that saves the
// machine as a user preset. Item IDs are preset numbers + 1, because a menu
// answers 0 when it is dismissed.
#include "Panel.h"
#include "presets/KitPresets.h"

namespace
{
constexpr int firstUserItemId = TessaronAudioProcessor::kNumFactoryPresets + 2; // 402

juce::String factoryItemText (int number)
{
    const auto& k = vx::kitPresets[number - 1];
    return juce::String (number).paddedLeft ('0', 3) + "  " + juce::String::fromUTF8 (k.name) + "  ("
         + juce::String (juce::roundToInt (k.tempo)) + " BPM)";
}
} // namespace

// The user presets' IDs run from 402 up and must stay clear of the save entry.
static_assert (firstUserItemId + TessaronPanel::maxMenuUserPresets == TessaronPanel::saveItemId,
               "the last listed user preset takes the ID just below Save preset...");

juce::PopupMenu TessaronPanel::buildPresetMenu (int maxUserItems)
{
    const int current = processor.currentPreset.load();
    juce::PopupMenu menu;
    menu.addItem (1, "P000  INIT (empty machine)", true, current == 0);

    // One submenu per style, in the order the styles first appear in the bank.
    for (int first = 1; first <= vx::kNumKitPresets;)
    {
        const juce::String style = juce::String::fromUTF8 (vx::kitPresets[first - 1].style);
        juce::PopupMenu sub;
        bool holdsCurrent = false;
        int n = first;
        for (; n <= vx::kNumKitPresets && style == juce::String::fromUTF8 (vx::kitPresets[n - 1].style); ++n)
        {
            sub.addItem (n + 1, factoryItemText (n), true, current == n);
            holdsCurrent = holdsCurrent || current == n;
        }
        menu.addSubMenu (style, sub, true, nullptr, holdsCurrent);
        first = n;
    }

    // Files added or removed in the folder since the last opening show up now.
    processor.refreshUserPresets();
    {
        juce::PopupMenu user;
        int listed = 0, total = 0;
        {
            const std::lock_guard<std::mutex> lock (processor.userPresetsLock);
            total = (int) processor.userPresets.size();
            listed = juce::jlimit (0, juce::jmin (maxUserItems, maxMenuUserPresets), total);
            for (int i = 0; i < listed; ++i)
            {
                const int number = TessaronAudioProcessor::kNumFactoryPresets + 1 + i;
                user.addItem (number + 1, processor.userPresets[(size_t) i].name, true, current == number);
            }
        }
        if (total > listed)
            user.addItem (moreItemId, "... " + juce::String (total - listed) + " more not listed", false, false);
        if (total > 0)
            menu.addSubMenu ("User", user, true, nullptr, false);
    }

    menu.addSeparator();
    menu.addItem (saveItemId, "Save preset...");
    menu.addItem (folderItemId, "Show presets folder");
    menu.addSeparator();
    menu.addItem (midiControlItemId, "MIDI control (program change, key switches)", true, processor.getMidiControl());
    return menu;
}

void TessaronPanel::showPresetMenu()
{
    const auto area = localAreaToGlobal (juce::Rectangle<int> (414, 93, 284, 64));
    presentMenu (buildPresetMenu(), juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                 weakCallback (*this, &TessaronPanel::handlePresetMenu));
}

void TessaronPanel::handlePresetMenu (int result)
{
    if (result <= 0)
        return;
    if (result == saveItemId)
    {
        showSaveDialog();
        return;
    }
    if (result == midiControlItemId)
    {
        processor.setMidiControl (! processor.getMidiControl());
        return;
    }
    if (result == folderItemId)
    {
        const auto folder = TessaronAudioProcessor::presetsFolder();
        if (folder.isDirectory() || folder.createDirectory().wasOk())
        {
            if (folderRevealer)
                folderRevealer (folder);
            else
                folder.revealToUser();
        }
        return;
    }
    if (result < saveItemId)
    {
        processor.loadPreset (result - 1);
        repaint();
    }
}

//==============================================================================
void TessaronPanel::createSaveDialog()
{
    // A new dialog replaces one still open; the old one's late answer carries
    // an older serial and is ignored.
    ++saveDialogSerial;
    saveDialog.reset();
    saveDialog = std::make_unique<juce::AlertWindow> ("Save preset",
                                                      "Saves the selected rhythm (A + B), its fill-in and every sound setting.",
                                                      juce::MessageBoxIconType::NoIcon, nullptr);
    const int current = processor.currentPreset.load();
    saveDialog->addTextEditor ("name", current < 1 ? juce::String ("My Rhythm") : processor.presetName (current), "Name:");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

void TessaronPanel::showSaveDialog()
{
    createSaveDialog();
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create (saveDialogCallback()), false);
}

std::function<void (int)> TessaronPanel::saveDialogCallback()
{
    return [safe = juce::Component::SafePointer<TessaronPanel> (this), serial = saveDialogSerial] (int result)
    {
        if (auto* p = safe.getComponent(); p != nullptr && p->saveDialogSerial == serial)
            p->handleSaveDialog (result);
    };
}

void TessaronPanel::handleSaveDialog (int result)
{
    saveDialogAnswered (result, saveDialog != nullptr ? saveDialog->getTextEditorContents ("name") : juce::String());
}

void TessaronPanel::saveDialogAnswered (int result, const juce::String& name)
{
    if (result == 1)
    {
        // The message repeats the name as typed; the file takes a cleaned form of it.
        if (processor.saveUserPreset (name))
            flashText = "SAVED: " + name.toUpperCase();
        else
            flashText = "SAVE FAILED";
        flashTicks = 45;
    }
    saveDialog.reset();
    repaint();
}
