// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel's menus and dialogs: the preset menu and save dialog, the MIDI
// key's drag-out, clip menu and save flow, and the output routing menu. The
// menus are inspected as built and answered through their handlers; answers
// that arrive after the editor closed must be dropped.
#include "test_panel_support.h"

#include <unistd.h>

#include "midi/MidiClip.h"
#include "presets/KitPresets.h"

namespace
{
// A point on the MIDI key in panel units. Tests press here, and the drag cases add their offsets
// to it, so the distance moved is the offset itself.
constexpr float midiX = 816.0f, midiY = 125.0f;

// Gives back the name stored in the first track, so a clip's content can be checked and not just
// its file name. The two failures stay apart in a test's message: "<unreadable>" means no usable
// MIDI file, while an empty string means a valid track without a name event.
juce::String trackName (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    // The order matters: the track count is only meaningful after a successful read, and at least
    // one track must exist before getTrack (0) is dereferenced below.
    if (! in.openedOk() || ! midi.readFrom (in) || midi.getNumTracks() < 1)
        return "<unreadable>";
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isTrackNameEvent())
            return e->message.getTextFromTextMetaEvent();
    return {};
}

// Counts ticks in the given list only and does not go into submenus. To count over a whole menu,
// flatten it with collectItems first, as the preset tests do.
int tickedCount (const std::vector<MenuEntry>& entries)
{
    int n = 0;
    for (const auto& e : entries)
        n += e.ticked ? 1 : 0;
    return n;
}
} // namespace

class PanelMenus : public PanelTest
{
};

//==============================================================================
TEST_F (PanelMenus, PresetMenuListsInitStylesUserAndFixedEntries)
{
    proc->loadPreset (0);
    auto menu = panel->buildPresetMenu();
    auto top = entriesOf (menu);

    // INIT, 20 styles, no "User" (empty folder), separator, Save, Folder, separator, MIDI control.
    ASSERT_EQ (top.size(), 1u + 20u + 5u);
    // A preset's menu ID is its number plus one, because a popup menu answers 0 when dismissed.
    // INIT, preset 0, is therefore ID 1, preset 400 is ID 401, and user presets go on from 402.
    EXPECT_EQ (top[0].id, 1);
    EXPECT_EQ (top[0].text, "P000  INIT (empty machine)");
    EXPECT_TRUE (top[0].ticked);
    // Index 21 follows INIT at 0 and the styles at 1 to 20. Once a user preset exists the "User"
    // submenu takes this place and the fixed entries move down by one.
    EXPECT_TRUE (top[21].separator);
    EXPECT_EQ (top[22].id, 9001);
    EXPECT_EQ (top[22].text, "Save preset...");
    EXPECT_EQ (top[23].id, 9002);
    EXPECT_EQ (top[23].text, "Show presets folder");
    EXPECT_FALSE (top[22].ticked || top[23].ticked);
    EXPECT_TRUE (top[24].separator);
    EXPECT_EQ (top[25].id, TessaronPanel::midiControlItemId);
    EXPECT_EQ (top[25].text, "MIDI control (program change, key switches)");
    EXPECT_FALSE (top[25].ticked);

    // The entry switches MIDI control and shows it ticked.
    panel->handlePresetMenu (TessaronPanel::midiControlItemId);
    EXPECT_TRUE (proc->getMidiControl());
    EXPECT_TRUE (entriesOf (panel->buildPresetMenu())[25].ticked);
    // The same ID sent again switches back, so the handler toggles the setting instead of turning
    // it on.
    panel->handlePresetMenu (TessaronPanel::midiControlItemId);
    EXPECT_FALSE (proc->getMidiControl());

    // Counts on through all the styles without a reset, so it checks that the submenus split the
    // preset table into consecutive blocks of 20. The fifth item of the second style is number 25
    // with ID 26, and after the last item the counter stands at 401.
    int number = 1;
    for (int s = 0; s < 20; ++s)
    {
        const auto& style = top[(size_t) (1 + s)];
        ASSERT_NE (style.sub, nullptr);
        EXPECT_EQ (style.text, juce::String::fromUTF8 (vx::kitPresets[number - 1].style));
        EXPECT_FALSE (style.ticked);
        const auto items = entriesOf (*style.sub);
        ASSERT_EQ (items.size(), 20u);
        for (const auto& item : items)
        {
            const auto& k = vx::kitPresets[number - 1];
            EXPECT_EQ (item.id, number + 1);
            // The number is padded to three digits and the tempo is cut to a whole number, not
            // rounded, by the cast to int.
            EXPECT_EQ (item.text, juce::String (number).paddedLeft ('0', 3) + "  " + juce::String::fromUTF8 (k.name)
                                      + "  (" + juce::String ((int) k.tempo) + " BPM)");
            EXPECT_FALSE (item.ticked);
            ++number;
        }
    }
    EXPECT_EQ (number, 401);

    // The flattened list holds INIT and the rhythms but not the style entries themselves, so up to
    // 400 the index equals the preset number.
    std::vector<MenuEntry> all;
    collectItems (menu, all);
    EXPECT_EQ (all[1].text, "001  Berlin Warehouse  (130 BPM)");
    EXPECT_EQ (all[400].text, "400  Golden Sugar  (86 BPM)");
}

TEST_F (PanelMenus, PresetMenuTicksTheCurrentPresetAndItsStyle)
{
    proc->loadPreset (25); // the second style's fifth rhythm
    // Preset 25 falls in style (25 - 1) / 20 = 1, counted from zero, which is why only s == 1 may
    // be ticked. The style's tick shows where the current preset is before the submenu is opened.
    auto top = entriesOf (panel->buildPresetMenu());
    EXPECT_FALSE (top[0].ticked);
    for (int s = 0; s < 20; ++s)
        EXPECT_EQ (top[(size_t) (1 + s)].ticked, s == 1) << s;
    std::vector<MenuEntry> all;
    collectItems (panel->buildPresetMenu(), all);
    // Just one tick in the flattened list: the style's own tick is not counted here, since
    // collectItems leaves the submenu entries out.
    EXPECT_EQ (tickedCount (all), 1);
    EXPECT_TRUE (all[25].ticked);
    EXPECT_EQ (all[25].id, 26);

    // A save makes a "User" submenu appear at the next opening, with the new
    // preset (now current) ticked and no style ticked.
    ASSERT_TRUE (proc->saveUserPreset ("Zed"));
    // Saved after "Zed" but listed before it: the menu sorts by name, not by time of saving. Being
    // the last save, "Alpha" is the current preset and carries the tick below.
    ASSERT_TRUE (proc->saveUserPreset ("Alpha"));
    // The menu is a temporary that is gone after this statement, yet user.sub is read further
    // down. This relies on an entry's submenu staying usable without the menu it was read from.
    top = entriesOf (panel->buildPresetMenu());
    ASSERT_EQ (top.size(), 1u + 20u + 1u + 5u);
    const auto& user = top[21];
    EXPECT_EQ (user.text, "User");
    // Unlike a style entry, "User" itself stays unticked even when one of its presets is the
    // current one.
    EXPECT_FALSE (user.ticked);
    ASSERT_NE (user.sub, nullptr);
    auto users = entriesOf (*user.sub);
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].id, 402);
    EXPECT_EQ (users[0].text, "Alpha");
    EXPECT_TRUE (users[0].ticked);
    EXPECT_EQ (users[1].id, 403);
    EXPECT_EQ (users[1].text, "Zed");
    EXPECT_FALSE (users[1].ticked);
    for (int s = 0; s < 20; ++s)
        EXPECT_FALSE (top[(size_t) (1 + s)].ticked);

    // Files that appear or go in the folder show at the next opening.
    TessaronAudioProcessor::presetsFolder().getChildFile ("Zed.vxpreset").deleteFile();
    // The file was deleted without telling the processor and no refresh is called here, so
    // building the menu has to read the folder again by itself.
    users = entriesOf (*entriesOf (panel->buildPresetMenu())[21].sub);
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].text, "Alpha");
}

TEST_F (PanelMenus, PresetMenuCapsTheUserListBelowTheFixedIds)
{
    // 402 + 8599 - 1 = 9000, the last ID before 9001, "Save preset...". A larger cap would let a
    // user preset share an ID with a fixed entry, and choosing one would trigger the other.
    static_assert (TessaronPanel::maxMenuUserPresets == 8599, "IDs 402..9000");
    for (auto name : { "a", "b", "c", "d" })
        ASSERT_TRUE (proc->saveUserPreset (name));
    // Four presets with a cap of 3: IDs 402 to 404 are listed and the fourth line is a disabled
    // note that counts the rest, 4 - 3 = 1.
    const auto top = entriesOf (panel->buildPresetMenu (3));
    const auto users = entriesOf (*top[21].sub);
    ASSERT_EQ (users.size(), 4u);
    EXPECT_EQ (users[2].id, 404);
    EXPECT_EQ (users[3].id, TessaronPanel::moreItemId);
    EXPECT_FALSE (users[3].enabled);
    EXPECT_EQ (users[3].text, "... 1 more not listed");
    // A cap above the ID room is held at the room.
    EXPECT_EQ (entriesOf (*entriesOf (panel->buildPresetMenu (100000))[21].sub).size(), 4u);
}

TEST_F (PanelMenus, PresetMenuAnswers)
{
    panel->handlePresetMenu (26);
    EXPECT_EQ (proc->currentPreset.load(), 25);
    panel->handlePresetMenu (1);
    EXPECT_EQ (proc->currentPreset.load(), 0);
    panel->handlePresetMenu (0); // dismissed
    EXPECT_EQ (proc->currentPreset.load(), 0);
    // The note about unlisted presets cannot be chosen in the menu, but its ID reaching the
    // handler must still load nothing.
    panel->handlePresetMenu (TessaronPanel::moreItemId);
    EXPECT_EQ (proc->currentPreset.load(), 0);

    ASSERT_TRUE (proc->saveUserPreset ("Mine"));
    // Saving made "Mine" current, so another preset is loaded first. Otherwise the check below
    // would pass even if ID 402 did nothing.
    proc->loadPreset (3);
    panel->handlePresetMenu (402);
    EXPECT_EQ (proc->currentPreset.load(), 401);

    // "Show presets folder" creates the folder (and its parents) when missing.
    auto folder = TessaronAudioProcessor::presetsFolder();
    // Removes the parent too, so the handler must create the whole chain of folders and not just
    // the last one.
    folder.getParentDirectory().deleteRecursively();
    ASSERT_FALSE (folder.exists());
    panel->handlePresetMenu (9002);
    EXPECT_TRUE (folder.isDirectory());
    ASSERT_EQ (revealed.size(), 1u);
    EXPECT_EQ (revealed[0], folder);
}

TEST_F (PanelMenus, SaveAnswerSavesTheTypedNameAndReports)
{
    // The result is the dialog's answer, 1 for Save and 0 for Cancel. A null file means there is
    // no file name to look for; the preset count after the loop covers those cases.
    struct Case { const char* typed; int result; const char* message; const char* file; };
    const Case cases[] = {
        { "Groove One", 1, "SAVED: GROOVE ONE", "Groove One.vxpreset" },
        { "my/groove:", 1, "SAVED: MY/GROOVE:", "mygroove.vxpreset" }, // the message shows it as typed
        { "  /:  ", 1, "SAVE FAILED", nullptr },                        // cleans to nothing
        { "", 1, "SAVE FAILED", nullptr },
        { "Never", 0, "", nullptr },                                   // Cancel or Escape
    };
    const auto folder = TessaronAudioProcessor::presetsFolder();
    for (const auto& k : cases)
    {
        // Cleared before each case, because the cancelled one expects no message at all and would
        // otherwise find the one left by the case before it.
        panel->flashText = {};
        panel->flashTicks = 0;
        panel->saveDialogAnswered (k.result, k.typed);
        EXPECT_EQ (panel->flashText, juce::String (k.message)) << k.typed;
        EXPECT_EQ (panel->flashTicks, k.result == 1 ? 45 : 0);
        if (k.file != nullptr)
            EXPECT_TRUE (folder.getChildFile (k.file).existsAsFile()) << k.file;
    }
    EXPECT_FALSE (folder.getChildFile ("Never.vxpreset").exists());
    proc->refreshUserPresets();
    // Five answers but two presets: the names that clean to nothing and the cancelled dialog left
    // no file behind under any name.
    EXPECT_EQ (proc->numUserPresets(), 2);
    EXPECT_EQ (proc->currentPreset.load(), 402); // the last good save, "mygroove", after "Groove One"
}

//==============================================================================
TEST_F (PanelMenus, MidiKeyClickOpensTheMenuAndDragStartsOnceBeyondFourUnits)
{
    proc->loadPreset (1);
    setPlain ("mode", 0.0f);

    struct Case { float dx, dy; bool drags; };
    // The cases fit a straight-line distance rounded to a whole unit and then compared with 4:
    // 3.96 and 4.4 both give 4 and stay a click, while 4.6 gives 5 and starts a drag. The offset
    // 3, 4 is exactly 5 units away although neither axis exceeds 4.
    const Case cases[] = {
        { 0.0f, 0.0f, false }, { 4.0f, 0.0f, false }, { 0.0f, -4.0f, false }, { 2.8f, 2.8f, false }, // 3.96
        { 5.0f, 0.0f, true }, { 3.0f, 4.0f, true }, { 4.4f, 0.0f, false }, { 4.6f, 0.0f, true },
    };
    for (const auto& k : cases)
    {
        menus.clear();
        drags.clear();
        press (midiX, midiY);
        EXPECT_TRUE (panel->midiPressed);
        EXPECT_FALSE (panel->midiDragStarted);
        dragTo (midiX + k.dx, midiY + k.dy);
        EXPECT_EQ (panel->midiDragStarted, k.drags);
        // Released at the same offset, so the only thing that decides between menu and drag is
        // whether the drag had started.
        release (midiX + k.dx, midiY + k.dy);
        EXPECT_FALSE (panel->midiPressed);
        EXPECT_EQ (drags.size(), k.drags ? 1u : 0u) << k.dx << ", " << k.dy;
        ASSERT_EQ (menus.size(), k.drags ? 0u : 1u) << k.dx << ", " << k.dy; // a drag opens no menu
        if (! k.drags)
            EXPECT_EQ (entriesOf (menus[0].menu)[0].text, "DRAG THE MIDI KEY INTO YOUR DAW. IT GIVES YOU:");
    }

    // One drag per press, however far the pointer goes; the next press may drag again.
    drags.clear();
    press (midiX, midiY);
    // The path returns to 2 units, inside the threshold, and leaves it again at 30. A panel that
    // looked only at the distance would start a second drag there; the started flag has to hold
    // until the next press.
    for (float d : { 6.0f, 20.0f, 60.0f, 2.0f, 30.0f })
        dragTo (midiX + d, midiY);
    release();
    EXPECT_EQ (drags.size(), 1u);
    press (midiX, midiY);
    dragTo (midiX, midiY + 9.0f);
    release();
    EXPECT_EQ (drags.size(), 2u);
}

TEST_F (PanelMenus, MidiDragHandsOverTheChosenClips)
{
    proc->loadPreset (1);

    // The choice is -1 for following the dial, 0 to 2 for PLAY, 1st and 2nd, 3 for all joined in
    // one clip and 4 for three clips. Where the choice is fixed, the dial is set to something else
    // to show that it no longer matters: choice 1 with the dial on 0 still gives "1st".
    struct Case { int choice; int dial; std::vector<const char*> tags; const char* message; };
    const std::vector<Case> cases = {
        { -1, 0, { "PLAY" }, "DRAG: BERLIN WAREHOUSE PLAY" },
        { -1, 2, { "2nd" }, "DRAG: BERLIN WAREHOUSE 2ND" }, // follows the dial
        { 1, 0, { "1st" }, "DRAG: BERLIN WAREHOUSE 1ST" },
        { 3, 1, { "PLAY-1st-2nd" }, "DRAG: BERLIN WAREHOUSE PLAY-1ST-2ND" },
        { 4, 2, { "PLAY", "1st", "2nd" }, "DRAG: 3 CLIPS" },
    };
    for (const auto& k : cases)
    {
        drags.clear();
        panel->midiClipChoice = k.choice;
        setPlain ("mode", (float) k.dial);
        press (midiX, midiY);
        dragTo (midiX, midiY + 6.0f);
        // Must stop the test on a mismatch, since drags[0] is read right after.
        ASSERT_EQ (drags.size(), 1u) << k.choice;
        ASSERT_EQ (drags[0].size(), (int) k.tags.size());
        for (int i = 0; i < drags[0].size(); ++i)
        {
            const juce::File f (drags[0][i]);
            EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
            EXPECT_EQ (f.getFileExtension(), ".mid");
            EXPECT_EQ (f.getFileNameWithoutExtension(), "Tessaron Berlin Warehouse " + juce::String (k.tags[(size_t) i]));
            // The drag files belong in the private runtime folder of the test's home, not in a
            // shared temporary one.
            EXPECT_TRUE (f.isAChildOf (home.runDir));
            // The same name is stored inside the clip as its track name, so the file name and the
            // embedded name must agree.
            EXPECT_EQ (trackName (f), "Tessaron Berlin Warehouse " + juce::String (k.tags[(size_t) i]));
        }
        EXPECT_EQ (panel->flashText, k.message);
        EXPECT_EQ (panel->flashTicks, 60);
        // Ends this press, so that the next case starts with a new one; a second drag within the
        // same press would be refused.
        release();
    }
}

TEST_F (PanelMenus, RefusedOrImpossibleDragLeavesTheKeyWorking)
{
    // The host refuses the drop: the key still works afterwards.
    dragAccepted = false;
    press (midiX, midiY);
    dragTo (midiX + 10.0f, midiY);
    EXPECT_EQ (drags.size(), 1u);
    release();
    // A refused drag still counts as a drag: letting go must not open the menu as a click would.
    EXPECT_TRUE (menus.empty());
    click (midiX, midiY);
    EXPECT_EQ (menus.size(), 1u);

    // No private folder for the drag files: a message and no drag.
    drags.clear();
    ::unsetenv ("XDG_RUNTIME_DIR");
    // With the runtime folder variable gone, a plain file at .cache also blocks the fallback,
    // because no folder can be created beneath a file. Both places have to fail for the message to
    // appear.
    home.dir.getChildFile (".cache").replaceWithText ("a file where the cache folder should be");
    panel->flashText = {};
    press (midiX, midiY);
    dragTo (midiX + 10.0f, midiY);
    // Drops are still refused at this point, but a refused drag would be recorded too. An empty
    // list therefore means that no drag was attempted.
    EXPECT_TRUE (drags.empty());
    EXPECT_EQ (panel->flashText, "DRAG FAILED: NO FOLDER");
    release();
    EXPECT_FALSE (panel->midiPressed);
}

TEST_F (PanelMenus, MidiMenuTicksExactlyTheChoice)
{
    const char* texts[] = { "Whatever the PATTERN WRITE dial is on", "PLAY (the preset's rhythm)", "1st", "2nd",
                            "All three, one after another (one clip)", "All three as separate clips" };
    const char* messages[] = { "MIDI: FOLLOWS THE DIAL", "MIDI: PLAY", "MIDI: 1ST", "MIDI: 2ND",
                               "MIDI: ALL 3 IN A ROW", "MIDI: 3 SEPARATE CLIPS" };
    // The loop covers each valid choice, from -1 (follow the dial) to 4 (separate clips).
    for (int choice = -1; choice <= 4; ++choice)
    {
        panel->midiClipChoice = choice;
        const auto items = entriesOf (panel->buildMidiMenu());
        ASSERT_EQ (items.size(), 9u);
        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, "DRAG THE MIDI KEY INTO YOUR DAW. IT GIVES YOU:");
        for (int i = 1; i <= 6; ++i)
        {
            EXPECT_EQ (items[(size_t) i].id, i);
            EXPECT_EQ (items[(size_t) i].text, texts[i - 1]);
            // Menu ID i stands for choice i - 2, so ID 1 is -1 and ID 6 is 4. The shift keeps the
            // IDs clear of 0, the answer of a dismissed menu.
            EXPECT_EQ (items[(size_t) i].ticked, i - 2 == choice) << choice;
        }
        EXPECT_TRUE (items[7].separator);
        EXPECT_EQ (items[8].id, 10);
        // The label ends in bytes beyond ASCII, so it has to go through fromUTF8; a juce::String
        // built from a plain char pointer expects ASCII.
        EXPECT_EQ (items[8].text, juce::String::fromUTF8 ("Save MIDI file\xe2\x80\xa6"));
        EXPECT_EQ (tickedCount (items), 1) << choice;
    }

    for (int result = 1; result <= 6; ++result)
    {
        // Each round starts from the same choice, so a result that was ignored cannot pass on the
        // value left by the round before. Result 1 must bring it from 3 to -1.
        panel->midiClipChoice = 3;
        panel->handleMidiMenu (result);
        EXPECT_EQ (panel->midiClipChoice, result - 2);
        EXPECT_EQ (panel->flashText, messages[result - 1]);
        EXPECT_EQ (panel->flashTicks, 60);
        EXPECT_EQ (tickedCount (entriesOf (panel->buildMidiMenu())), 1);
    }
    panel->flashText = {};
    panel->handleMidiMenu (0);
    // An ID between the six choices and the save entry at 10 is ignored like a dismissal. The
    // choice stays at 4, where the loop above left it.
    panel->handleMidiMenu (7);
    EXPECT_EQ (panel->midiClipChoice, 4);
    EXPECT_TRUE (panel->flashText.isEmpty());
}

TEST_F (PanelMenus, MidiSaveFlowWritesOneFileAsMid)
{
    proc->loadPreset (1);
    const auto desktop = home.dir.getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());

    // The suggested name: the kind of the choice, three separate clips as one.
    struct Suggest { int choice; int dial; const char* tag; };
    for (const auto& k : { Suggest { -1, 2, "2nd" }, Suggest { -1, 0, "PLAY" }, Suggest { 4, 1, "PLAY-1st-2nd" },
                           Suggest { 1, 0, "1st" } })
    {
        panel->midiClipChoice = k.choice;
        setPlain ("mode", (float) k.dial);
        EXPECT_EQ (panel->suggestedMidiFile(),
                   desktop.getChildFile ("Tessaron Berlin Warehouse " + juce::String (k.tag) + ".mid"));
    }

    // Another extension typed: saved as .mid; an existing file is replaced whole.
    const auto dir = home.dir.getChildFile ("out");
    dir.createDirectory();
    const auto target = dir.getChildFile ("clip.mid");
    // Much longer than the clip that replaces it. If the save wrote over the start without
    // shortening the file, the old tail would remain and the size check below would fail.
    target.replaceWithText (juce::String::repeatedString ("x", 100000));
    panel->midiClipChoice = 4;
    panel->finishMidiSave (dir.getChildFile ("clip.txt"));
    EXPECT_EQ (panel->flashText, "MIDI FILE SAVED");
    EXPECT_EQ (panel->flashTicks, 60);
    EXPECT_FALSE (dir.getChildFile ("clip.txt").exists());
    EXPECT_EQ (trackName (target), "Tessaron Berlin Warehouse PLAY-1st-2nd");
    // Choice 4 was set, but the expected bytes are those of kind 3: saving writes one file, so
    // three separate clips become the joined clip.
    EXPECT_EQ (target.getSize(), (juce::int64) tessaron::midiFileBytes (tessaron::makeMidi (*proc, 3)).getSize());

    // No file chosen: nothing at all.
    panel->flashText = {};
    // An empty juce::File is what a cancelled file chooser returns, so this must be neither an
    // error nor a save.
    panel->finishMidiSave (juce::File());
    EXPECT_TRUE (panel->flashText.isEmpty());

    // A place that cannot be written.
    panel->finishMidiSave (dir.getChildFile ("missing").getChildFile ("clip.mid"));
    EXPECT_EQ (panel->flashText, "COULD NOT SAVE");
    EXPECT_EQ (panel->flashTicks, 60);
}

TEST_F (PanelMenus, MidiSaveStartsInAFolderThatExists)
{
    proc->loadPreset (1);
    panel->midiClipChoice = 1;
    const juce::String name = "Tessaron Berlin Warehouse 1st.mid";
    const auto desktop = home.dir.getChildFile ("Desktop"), documents = home.dir.getChildFile ("Documents");
    const auto xdgDesktop = home.dir.getChildFile ("Schreibtisch");
    const auto userDirs = home.dir.getChildFile (".config/user-dirs.dirs");

    // Which folders the home has, and where the dialog then starts.
    struct Case { const char* what; bool desktop, documents, xdg; juce::File expected; };
    // The order of preference is the desktop, then the documents folder, then the home itself. A
    // desktop named in user-dirs.dirs counts as the desktop, even with no folder called "Desktop"
    // and with "Documents" present.
    const Case cases[] = {
        { "a home of nothing but dot folders", false, false, false, home.dir },
        { "documents only", false, true, false, documents },
        { "desktop and documents", true, true, false, desktop },
        { "the XDG desktop, named in user-dirs.dirs", false, true, true, xdgDesktop },
    };
    for (const auto& c : cases)
    {
        // The cases depend on which folders are absent, so leftovers must go first: a "Desktop"
        // kept from the third case would hide whether the fourth really reads user-dirs.dirs.
        for (auto f : { desktop, documents, xdgDesktop })
            f.deleteRecursively();
        userDirs.deleteFile();
        if (c.desktop) desktop.createDirectory();
        if (c.documents) documents.createDirectory();
        if (c.xdg)
        {
            xdgDesktop.createDirectory();
            // create() also makes the missing .config folder, which must exist before the text can
            // be written.
            userDirs.create();
            userDirs.replaceWithText ("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        }
        const auto suggested = panel->suggestedMidiFile();
        EXPECT_EQ (suggested, c.expected.getChildFile (name)) << c.what;
        EXPECT_TRUE (suggested.getParentDirectory().isDirectory()) << c.what;

        // Saving where the dialog starts works.
        panel->flashText = {};
        panel->finishMidiSave (suggested);
        EXPECT_EQ (panel->flashText, "MIDI FILE SAVED") << c.what;
        EXPECT_EQ (trackName (suggested), "Tessaron Berlin Warehouse 1st") << c.what;
        suggested.deleteFile();
    }

    // A write that fails reports it on the status line.
    const auto plainFile = home.dir.getChildFile ("not-a-folder");
    // A plain file used as the parent folder makes the write fail for every user, root included,
    // which a permission bit would not.
    plainFile.replaceWithText ("x");
    panel->flashText = {};
    panel->finishMidiSave (plainFile.getChildFile ("clip.mid"));
    EXPECT_EQ (panel->statusLine(), "COULD NOT SAVE");

    // And leaves a file already there alone (root writes anywhere).
    if (::geteuid() != 0)
    {
        const auto locked = home.dir.getChildFile ("locked");
        locked.createDirectory();
        const auto kept = locked.getChildFile ("clip.mid");
        kept.replaceWithText ("keep me");
        // Only the folder is locked; clip.mid itself stays writable. A save that wrote straight
        // into the old file would succeed and destroy its text, so this pins down that a failing
        // save leaves the existing file whole.
        locked.setReadOnly (true);
        panel->finishMidiSave (kept);
        // Unlocked before the checks, so that the folder can be deleted afterwards whatever they
        // find.
        locked.setReadOnly (false);
        EXPECT_EQ (panel->flashText, "COULD NOT SAVE");
        EXPECT_EQ (panel->statusLine(), "COULD NOT SAVE");
        EXPECT_EQ (kept.loadFileAsString(), "keep me");
    }
}

//==============================================================================
TEST_F (PanelMenus, OutputMenuShowsRoutingMutesAndRecall)
{
    // The number in a parameter's name counts the sounds from zero: out_3 is "Mid Tom-Conga",
    // shown with Output 5, and mute_5 is "Rim Shot-Claves".
    setNormalised ("out_3", 1.0f);
    setNormalised ("mute_5", 1.0f);
    proc->presetsRecallOutputs.store (true);
    const auto items = entriesOf (panel->buildOutputMenu());
    // The header, ten sounds, a separator, the two entries for all sounds, a separator, the mute
    // submenu and the recall entry: 17 in all.
    ASSERT_EQ (items.size(), 1u + 10u + 1u + 2u + 1u + 1u + 1u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "TICKED = OWN OUTPUT, UNTICKED = MAIN 1/2");
    const char* names[] = { "Bass Drum", "Snare Drum", "Low Tom-Conga", "Mid Tom-Conga", "Hi Tom-Conga",
                            "Rim Shot-Claves", "Hand Clap-Maracas", "Cowbell", "Cymbal", "Hi-Hat" };
    for (int i = 0; i < 10; ++i)
    {
        const auto& e = items[(size_t) (1 + i)];
        // The IDs carry the sound's index: 100 + i switches the routing and 200 + i in the submenu
        // the mute. The handler tells the two groups apart by that range alone.
        EXPECT_EQ (e.id, 100 + i);
        EXPECT_EQ (e.text, juce::String (names[i]) + "  ->  Output " + juce::String (i + 2));
        EXPECT_EQ (e.ticked, i == 3);
    }
    EXPECT_TRUE (items[11].separator);
    EXPECT_EQ (items[12].id, 98);
    EXPECT_EQ (items[12].text, "All sounds to their own outputs");
    EXPECT_EQ (items[13].id, 99);
    EXPECT_EQ (items[13].text, "All sounds to MAIN");
    EXPECT_TRUE (items[14].separator);
    EXPECT_EQ (items[15].text, "Mute");
    ASSERT_NE (items[15].sub, nullptr);
    const auto mutes = entriesOf (*items[15].sub);
    ASSERT_EQ (mutes.size(), 10u);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (mutes[(size_t) i].id, 200 + i);
        EXPECT_EQ (mutes[(size_t) i].text, names[i]);
        EXPECT_EQ (mutes[(size_t) i].ticked, i == 5);
    }
    EXPECT_EQ (items[16].id, 97);
    EXPECT_EQ (items[16].text, "Presets recall outputs");
    EXPECT_TRUE (items[16].ticked);
    proc->presetsRecallOutputs.store (false);
    // The tick comes from the setting at the moment of building, so a menu has to be built anew to
    // show a change.
    EXPECT_FALSE (entriesOf (panel->buildOutputMenu())[16].ticked);

    // The button opens it on release, wherever that is.
    press (896.0f, 125.0f);
    EXPECT_TRUE (panel->outputPressed);
    EXPECT_TRUE (menus.empty());
    release (0.0f, 0.0f);
    EXPECT_FALSE (panel->outputPressed);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (entriesOf (menus[0].menu).size(), items.size());
}

TEST_F (PanelMenus, OutputMenuAnswers)
{
    // The steps build on each other: an ID sent twice must switch on and then off again, so the
    // order cannot be changed. The last step leaves the bass drum muted, which the checks after
    // the loop count on.
    struct Step { int id; const char* message; const char* param; float after; };
    const Step steps[] = {
        { 101, "SNARE DRUM: OUT 3", "out_1", 1.0f },
        { 101, "SNARE DRUM: MAIN", "out_1", 0.0f },
        { 109, "HI-HAT: OUT 11", "out_9", 1.0f },
        { 205, "RIM SHOT-CLAVES: MUTED", "mute_5", 1.0f },
        { 205, "RIM SHOT-CLAVES: ON", "mute_5", 0.0f },
        { 200, "BASS DRUM: MUTED", "mute_0", 1.0f },
    };
    for (const auto& s : steps)
    {
        // A host records a change properly only between the begin and end of a gesture, so each
        // menu answer must make exactly one complete gesture and change nothing outside it.
        GestureCounter g (param (s.param));
        panel->handleOutputMenu (s.id);
        EXPECT_EQ (panel->flashText, s.message);
        EXPECT_EQ (panel->flashTicks, 60);
        EXPECT_EQ (rawValue (s.param), s.after) << s.id;
        EXPECT_EQ (g.begins, 1);
        EXPECT_EQ (g.ends, 1);
        EXPECT_EQ (g.changesOutsideGesture, 0);
    }

    // All at once, mutes untouched.
    panel->handleOutputMenu (98);
    EXPECT_EQ (panel->flashText, "ALL TO OWN OUTPUTS");
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (rawValue ("out_" + juce::String (i)), 1.0f);
        // Only mute_0 is still on, from the last step above. It shows that routing all the sounds
        // at once leaves both muted and unmuted sounds as they were.
        EXPECT_EQ (rawValue ("mute_" + juce::String (i)), i == 0 ? 1.0f : 0.0f);
    }
    panel->handleOutputMenu (99);
    EXPECT_EQ (panel->flashText, "ALL TO MAIN");
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (rawValue ("out_" + juce::String (i)), 0.0f);
        EXPECT_EQ (rawValue ("mute_" + juce::String (i)), i == 0 ? 1.0f : 0.0f);
    }

    // Recall outputs, twice: back where it started.
    const bool first = proc->presetsRecallOutputs.load();
    // Compared with the value read just before, so the test holds whichever way the setting
    // starts. Two answers must give two different messages and end at the first value.
    panel->handleOutputMenu (97);
    EXPECT_NE (proc->presetsRecallOutputs.load(), first);
    EXPECT_EQ (panel->flashText, first ? "PRESETS KEEP OUTPUTS" : "PRESETS RECALL OUTPUTS");
    panel->handleOutputMenu (97);
    EXPECT_EQ (proc->presetsRecallOutputs.load(), first);
    EXPECT_EQ (panel->flashText, first ? "PRESETS RECALL OUTPUTS" : "PRESETS KEEP OUTPUTS");

    // Dismissed or unknown: nothing.
    panel->flashText = {};
    panel->flashTicks = 0;
    // These lie just outside the known groups: 96 is below the recall entry at 97, 110 follows the
    // last routing ID 109, 150 lies between the groups and 210 follows the last mute ID 209.
    for (int id : { 0, 96, 110, 150, 210 })
        panel->handleOutputMenu (id);
    EXPECT_TRUE (panel->flashText.isEmpty());
    EXPECT_EQ (panel->flashTicks, 0);
}

//==============================================================================
TEST_F (PanelMenus, AnswersAfterTheEditorClosedAreIgnored)
{
    // The menus as the panel shows them, answered once the panel is gone.
    proc->loadPreset (1);
    // The order of the clicks fixes the indices used below: 0 is the preset menu, 1 the MIDI menu,
    // 2 the output menu and 3 the clear menu.
    click (556.0f, 125.0f);        // preset menu
    click (midiX, midiY);          // MIDI menu
    click (896.0f, 125.0f);        // output menu
    click (20.0f, 990.0f, right);  // clear menu
    ASSERT_EQ (menus.size(), 4u);
    // A recognisable bit pattern in the sequencer, checked at the end to show that the late answer
    // to the clear menu erased nothing.
    proc->sequencer.patterns[5][0].rows[2].store (7u);
    const float out1 = rawValue ("out_1");

    // Made while the panel lives and called after it is gone. It tests the weak callback directly,
    // apart from the menus that carry one.
    auto presetAnswer = TessaronPanel::weakCallback (*panel, &TessaronPanel::handlePresetMenu);
    // Only the panel goes; the processor stays, so its state can still be read to see whether an
    // answer got through.
    panel.reset();

    // Each answer would have a visible effect on a living panel: 30 would load preset 29, 101
    // would switch the snare drum's output and 97 the recall setting.
    menus[0].answer (30);
    presetAnswer (30);
    menus[0].answer (9001);
    menus[1].answer (10);
    menus[1].answer (3);
    menus[2].answer (101);
    menus[2].answer (97);
    menus[3].answer (1);
    EXPECT_EQ (proc->currentPreset.load(), 1);
    EXPECT_EQ (rawValue ("out_1"), out1);
    EXPECT_FALSE (proc->presetsRecallOutputs.load());
    EXPECT_EQ (proc->sequencer.patterns[5][0].row (2), 7u);
}

//==============================================================================
// Dialogs and menus in real windows. They run in a child process of their own:
// the framework sets Xlib up once, when it first opens the display, and only
// a process that presents itself as an application gets the error handling
// that a bare virtual display without a window manager needs.
namespace
{
// The value is always true; what counts is the side effect. As a namespace-level variable it is
// initialised before the tests run, so in the child the application hook is set before a fixture
// can open the display. The hook returns null because no application object is wanted, only a
// non-null function pointer.
const bool desktopChild = []
{
    if (std::getenv ("TESSARON_PANEL_DESKTOP_CHILD") != nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace

TEST (PanelOnDesktop, DialogsAndMenusInRealWindows)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv ("TESSARON_PANEL_DESKTOP_CHILD", "1", 1);
    const bool started = child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                          "--gtest_filter=PanelOnDesktopChild.DISABLED_*" });
    ::unsetenv ("TESSARON_PANEL_DESKTOP_CHILD");
    // Checked only after the variable is removed again: a failing ASSERT leaves the test at once
    // and would let the setting leak into child processes started later.
    ASSERT_TRUE (started);
    // The output is read to its end before waiting. The other way round, a child that filled the
    // pipe would block on writing while the parent waited for it to finish.
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // The exit code alone is not enough, as a filter that matches nothing can also end with 0. The
    // number must follow the count of DISABLED_ tests in PanelOnDesktopChild when one is added or
    // removed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 3 tests")) << output;
}

// The DISABLED_ prefix on its tests keeps them out of a normal run; the parent test above names
// this suite in its filter and enables them.
class PanelOnDesktopChild : public PanelTest
{
};

TEST_F (PanelOnDesktopChild, DISABLED_SaveDialogProposesANameAndClosesOnEveryAnswer)
{
    proc->loadPreset (0);
    panel->createSaveDialog();
    ASSERT_NE (panel->saveDialog, nullptr);
    auto* dialog = panel->saveDialog.get();
    EXPECT_EQ (dialog->getName(), "Save preset");
    // INIT has no rhythm of its own to name, so a general name is proposed; with a factory preset
    // loaded, as below, its own name is.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "My Rhythm");
    EXPECT_EQ (dialog->getNumButtons(), 2);
    ASSERT_NE (dialog->getButton ("Save"), nullptr);
    ASSERT_NE (dialog->getButton ("Cancel"), nullptr);
    EXPECT_TRUE (dialog->getButton ("Save")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (dialog->getButton ("Cancel")->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

    proc->loadPreset (1);
    // Puts a new dialog in place of the first, so the raw pointer taken above must not be used
    // from here on and the panel's own member is read instead.
    panel->createSaveDialog();
    EXPECT_EQ (panel->saveDialog->getTextEditorContents ("name"), "Berlin Warehouse");

    const auto folder = TessaronAudioProcessor::presetsFolder();
    for (auto [typed, result] : { std::pair { "Kept", 1 }, std::pair { "Dropped", 0 } })
    {
        panel->showSaveDialog();
        ASSERT_TRUE (panel->saveDialog->isCurrentlyModal());
        panel->saveDialog->getTextEditor ("name")->setText (typed);
        // Calls the answer directly in place of a button press, so the result can be checked at
        // once. The typed name has to be read before the dialog is destroyed, since the member is
        // null afterwards.
        panel->saveDialogCallback() (result);
        EXPECT_EQ (panel->saveDialog, nullptr) << typed;
    }
    EXPECT_TRUE (folder.getChildFile ("Kept.vxpreset").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Dropped.vxpreset").exists());
    // Still the message of the first answer, because cancelling the second dialog shows none.
    EXPECT_EQ (panel->flashText, "SAVED: KEPT");
}

TEST_F (PanelOnDesktopChild, DISABLED_ReplacedOrOrphanedSaveDialogAnswersAreIgnored)
{
    panel->showSaveDialog();
    panel->saveDialog->getTextEditor ("name")->setText ("Old");
    // Taken while the first dialog is open, so it belongs to that one. Called after the
    // replacement, it must notice that the open dialog is another, or it would save "New" and
    // close the wrong window.
    auto oldAnswer = panel->saveDialogCallback();
    panel->showSaveDialog(); // opening again replaces the first
    panel->saveDialog->getTextEditor ("name")->setText ("New");
    oldAnswer (1);
    pumpMessages(); // the replaced one's own late answer
    EXPECT_NE (panel->saveDialog, nullptr); // the new one stays open
    EXPECT_TRUE (panel->flashText.isEmpty());
    EXPECT_FALSE (TessaronAudioProcessor::presetsFolder().getChildFile ("Old.vxpreset").exists());

    auto answer = panel->saveDialogCallback();
    // The pending answer now refers to a panel and a dialog that are both gone, so it may touch
    // neither, not even to read the typed name.
    panel.reset(); // the editor closes with the dialog open
    answer (1);
    pumpMessages();
    EXPECT_FALSE (TessaronAudioProcessor::presetsFolder().getChildFile ("New.vxpreset").exists());
}

TEST_F (PanelOnDesktopChild, DISABLED_RealMenusAndChooserOutliveTheEditorSafely)
{
    ASSERT_TRUE (desktopChild);
    // The fixture's panel is dropped because the editor created next brings its own; both would
    // work on the same processor.
    panel.reset();
    auto editor = std::make_unique<TessaronAudioProcessorEditor> (*proc);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* modal = juce::ModalComponentManager::getInstance();

    // A real menu, dismissed: the answer 0 changes nothing.
    setNormalised ("out_2", 0.0f);
    editor->getPanel().showOutputMenu();
    pumpMessages();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Dismissing only starts the closing. The answer arrives as a message, so without this second
    // pump the checks would run before the handler had been called.
    pumpMessages();
    EXPECT_EQ (rawValue ("out_2"), 0.0f);
    EXPECT_TRUE (editor->getPanel().flashText.isEmpty());

    // Each menu open while the editor closes: the late answer is dropped.
    for (int which = 0; which < 3; ++which)
    {
        // This reference points into the editor and is dead after editor.reset() below, so it is
        // taken anew in each round.
        auto& p = editor->getPanel();
        if (which == 0) p.showPresetMenu();
        if (which == 1) p.showMidiMenu();
        if (which == 2) p.showOutputMenu();
        pumpMessages();
        // The editor must go before the menu is dismissed and the messages pumped, so that the
        // answer finds no panel. The other order would only repeat the ordinary dismissal tested
        // above.
        editor.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
        // Opens a fresh editor for the next round; the one from the last round is used by the
        // chooser test after the loop.
        editor = std::make_unique<TessaronAudioProcessorEditor> (*proc);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // The save flow's chooser: the framework's own dialog where no native
    // helper is installed, modal and asynchronous; closing the editor under it
    // takes it away without writing anything.
    editor->getPanel().handleMidiMenu (10);
    ASSERT_NE (editor->getPanel().midiChooser, nullptr);
    pumpMessages();
    // Only the framework's own chooser is a modal component that can be counted. A native dialog
    // runs outside the component system, so the count says nothing about it.
    if (! juce::FileChooser::isPlatformDialogAvailable())
        EXPECT_GT (modal->getNumModalComponents(), 0);
    editor.reset();
    pumpMessages();
    EXPECT_EQ (modal->getNumModalComponents(), 0);

    // The save dialog open while the editor closes goes with it.
    editor = std::make_unique<TessaronAudioProcessorEditor> (*proc);
    editor->getPanel().showSaveDialog();
    // Exactly one, which also shows that no menu or chooser from the steps before is still open.
    EXPECT_EQ (modal->getNumModalComponents(), 1);
    editor.reset();
    pumpMessages();
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    // The presets folder is created by a save at the latest, so its absence shows that none of the
    // interrupted dialogs wrote a preset.
    EXPECT_FALSE (TessaronAudioProcessor::presetsFolder().exists());
}
