// SPDX-License-Identifier: AGPL-3.0-or-later
// The MIDI key: dragged, it hands the host the rhythm as MIDI clips; clicked,
// it opens a menu that chooses which clip it gives and saves one as a file.
#include "Panel.h"
#include "midi/MidiClip.h"

namespace
{
// Texts and status messages of the clip choices, by menu item 1..6
// (choice = item - 2).
constexpr const char* clipItemText[6] = {
    "Whatever the PATTERN WRITE dial is on", "PLAY (the preset's rhythm)", "1st", "2nd",
    "All three, one after another (one clip)", "All three as separate clips",
};
constexpr const char* clipItemMessage[6] = {
    "MIDI: FOLLOWS THE DIAL", "MIDI: PLAY", "MIDI: 1ST", "MIDI: 2ND", "MIDI: ALL 3 IN A ROW", "MIDI: 3 SEPARATE CLIPS",
};
constexpr int saveMidiItemId = 10;
constexpr int threeFilesChoice = 4;
} // namespace

int TessaronPanel::midiClipKind() const
{
    return midiClipChoice < 0 ? dialPosition() : juce::jlimit (0, threeFilesChoice, (int) midiClipChoice);
}

juce::PopupMenu TessaronPanel::buildMidiMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("DRAG THE MIDI KEY INTO YOUR DAW. IT GIVES YOU:");
    for (int item = 1; item <= 6; ++item)
        menu.addItem (item, clipItemText[item - 1], true, midiClipChoice == item - 2);
    menu.addSeparator();
    menu.addItem (saveMidiItemId, juce::String::fromUTF8 ("Save MIDI file\xe2\x80\xa6"));
    return menu;
}

void TessaronPanel::showMidiMenu()
{
    const auto area = localAreaToGlobal (juce::Rectangle<int> (788, 108, 58, 34));
    presentMenu (buildMidiMenu(), juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area),
                 weakCallback (*this, &TessaronPanel::handleMidiMenu));
}

void TessaronPanel::handleMidiMenu (int result)
{
    if (result >= 1 && result <= 6)
    {
        midiClipChoice = result - 2;
        flashText = clipItemMessage[result - 1];
        flashTicks = 60;
        repaint();
    }
    else if (result == saveMidiItemId)
    {
        showMidiSaveChooser();
    }
}

//==============================================================================
void TessaronPanel::startMidiDrag()
{
    midiDragStarted = true;

    const int kind = midiClipKind();
    juce::StringArray paths;
    if (kind == threeFilesChoice)
        for (int k = tessaron::kClipPlay; k <= tessaron::kClipSecond; ++k)
            paths.add (tessaron::writeMidiForDrag (processor, k).getFullPathName());
    else
        paths.add (tessaron::writeMidiForDrag (processor, kind).getFullPathName());
    paths.removeEmptyStrings();

    flashTicks = 60;
    if (paths.isEmpty())
    {
        // No folder of our own to put the clips in: nothing safe to offer.
        flashText = "DRAG FAILED: NO FOLDER";
        repaint();
        return;
    }

    if (kind == threeFilesChoice)
        flashText = "DRAG: 3 CLIPS";
    else
        flashText = "DRAG: " + juce::File (paths[0]).getFileNameWithoutExtension()
                                   .fromFirstOccurrenceOf ("Tessaron ", false, false).toUpperCase();

    bool started = false;
    if (fileDragHandler)
        started = fileDragHandler (paths);
    else if (getPeer() != nullptr)
        started = juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, this, nullptr);

    // The platform's drag takes over the pointer, and the release may never
    // reach us: show the key released now rather than stuck down.
    if (started)
        midiPressed = false;
    repaint();
}

//==============================================================================
juce::File TessaronPanel::suggestedMidiFile() const
{
    const int kind = juce::jmin (midiClipKind(), (int) tessaron::kClipAll);
    return tessaron::midiSaveFolder().getChildFile (juce::File::createLegalFileName (tessaron::midiClipName (processor, kind)) + ".mid");
}

void TessaronPanel::showMidiSaveChooser()
{
    // The framework falls back to its own dialog where the desktop offers no
    // native one (on Linux: neither zenity nor kdialog installed).
    midiChooser = std::make_unique<juce::FileChooser> ("Save the pattern as a MIDI file", suggestedMidiFile(), "*.mid", true);
    midiChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<TessaronPanel> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (auto* p = safe.getComponent())
                                      p->finishMidiSave (chooser.getResult());
                              });
}

void TessaronPanel::finishMidiSave (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto target = chosen.withFileExtension (".mid");
    // All three patterns go into one file, one after another.
    const int kind = juce::jmin (midiClipKind(), (int) tessaron::kClipAll);

    // A failed write says so on the main display and leaves any file of that
    // name as it was.
    flashText = tessaron::saveMidiFile (tessaron::makeMidi (processor, kind), target) ? "MIDI FILE SAVED"
                                                                                    : "COULD NOT SAVE";
    flashTicks = 60;
    repaint();
}
