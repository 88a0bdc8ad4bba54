// SPDX-License-Identifier: AGPL-3.0-or-later
// The display screens' text and the status messages that parameter changes
// flash on the main display, driven through the panel's timer tick.
#include "test_editor_support.h"

#include <thread>

// Checks the panel's display texts against exact strings, in two ways. Title, preset, tempo and
// mini-screen texts are built from the processor's state when asked for, so those tests store a
// value and read the text with no tick between. Messages take two steps: a change to a watched
// parameter leaves a code in pendingFlash, and the next tick turns it into flashText, which
// statusLine() shows until flashTicks runs down to zero. A test that needs the tempo line or a
// clean start therefore calls settle() first, so that no earlier message is still showing.
TEST_F (EditorTest, TitleLineShowsRhythmAndFill)
{
    auto& seq = proc->sequencer;
    seq.selectedBasic.store (0);
    // Fills are numbered on from the twelve rhythms, so 12 reads FILL 1 and 15 reads FILL 4, while
    // rhythm 0 reads RHY 01.
    seq.selectedFill.store (12);
    EXPECT_EQ (panel->titleLine(), "TESSARON-DOS 1.0  RHY 01  FILL 1");
    seq.selectedBasic.store (11);
    seq.selectedFill.store (15);
    EXPECT_EQ (panel->titleLine(), "TESSARON-DOS 1.0  RHY 12  FILL 4");
}

TEST_F (EditorTest, PresetCodes)
{
    struct Case { int number; const char* code; };
    // Numbers up to 400 keep their value, padded to three digits; from 401 on, 400 is taken off
    // and two digits are the least shown, so 401 gives U01 and 523 gives U123.
    for (auto c : { Case { 0, "P000" }, Case { 7, "P007" }, Case { 121, "P121" }, Case { 400, "P400" },
                    Case { 401, "U01" }, Case { 403, "U03" }, Case { 499, "U99" }, Case { 523, "U123" } })
        EXPECT_EQ (TessaronPanel::presetCode (c.number), juce::String (c.code)) << c.number;
}

TEST_F (EditorTest, PresetLineIsCodeAndUpperCaseNameCutTo19)
{
    proc->currentPreset.store (0);
    EXPECT_EQ (panel->presetLine(), "P000 INIT");

    proc->currentPreset.store (121);
    // The expected text is not cut, so this holds only while the name of preset 121 has at most 19
    // characters.
    EXPECT_EQ (panel->presetLine(), "P121 " + proc->presetName (121).toUpperCase());

    {
        // The inner block releases the lock before presetLine() is called: std::mutex is not
        // recursive, so locking it twice on one thread must not happen.
        const std::lock_guard<std::mutex> lock (proc->userPresetsLock);
        proc->userPresets.push_back ({ "Sunday Night Shuffle Deluxe", juce::File() });
    }
    // 401 stands for the first entry of userPresets, the one just added.
    proc->currentPreset.store (401);
    EXPECT_EQ (panel->presetLine(), "U01 SUNDAY NIGHT SHUFFL");
}

TEST_F (EditorTest, PresetKinds)
{
    EXPECT_EQ (panel->presetKind (0), "EMPTY");
    EXPECT_EQ (panel->presetKind (1), "TECHNO");
    EXPECT_EQ (panel->presetKind (121), "MIAMI BASS");
    EXPECT_EQ (panel->presetKind (140), "MIAMI BASS");
    EXPECT_EQ (panel->presetKind (101), "R&B");
    // 400 and 401 lie on either side of the border that presetCode() also draws between P and U
    // numbers.
    EXPECT_EQ (panel->presetKind (400), "SOUL");
    EXPECT_EQ (panel->presetKind (401), "USER");
}

TEST_F (EditorTest, TempoLinesAreAlways21Characters)
{
    struct Case { const char* kind; bool daw; float host, tempo; const char* line; };
    // The tempo is rounded and set flush right, and the kind is padded or cut to fill the rest.
    // "DAW 128 BPM" takes 11 of the 21 characters and two spaces stay free before it, so MIAMI
    // BASS is cut to 8. The DAW form needs both sync on and a host tempo above zero.
    const Case cases[] = {
        { "MIAMI BASS", false, 0.0f, 120.0f, "MIAMI BASS    120 BPM" },
        { "MIAMI BASS", true, 128.0f, 120.0f, "MIAMI BA  DAW 128 BPM" },
        { "MIAMI BASS", true, 0.0f, 120.0f, "MIAMI BASS    120 BPM" }, // no host tempo yet
        { "MIAMI BASS", false, 128.0f, 120.0f, "MIAMI BASS    120 BPM" }, // sync off: the host's tempo is not shown
        { "EMPTY", false, 0.0f, 95.4f, "EMPTY          95 BPM" },
        { "USER", true, 99.6f, 120.0f, "USER      DAW 100 BPM" },
        { "BREAKBEAT", false, 0.0f, 200.0f, "BREAKBEAT     200 BPM" },
        { "AMBIENT", false, 0.0f, 20.0f, "AMBIENT        20 BPM" },
    };
    for (const auto& c : cases)
    {
        const auto line = TessaronPanel::tempoLine (c.kind, c.daw, c.host, c.tempo);
        EXPECT_EQ (line, juce::String (c.line));
        EXPECT_EQ (line.length(), 21) << c.line;
    }
}

TEST_F (EditorTest, StatusLineShowsTheTempoLineFromTheProcessor)
{
    settle();
    proc->currentPreset.store (121);
    setPlain ("tempo", 120.0f);
    // The tempo change flashes a message of its own, which would hide the tempo line until it has
    // run out.
    settle();
    EXPECT_EQ (panel->statusLine(), "MIAMI BASS    120 BPM");

    proc->dawSync.store (true);
    proc->hostTempo.store (128.0f);
    EXPECT_EQ (panel->statusLine(), "MIAMI BA  DAW 128 BPM");
    proc->hostTempo.store (0.0f);
    EXPECT_EQ (panel->statusLine(), "MIAMI BASS    120 BPM");
}

TEST_F (EditorTest, MiniScreenTexts)
{
    setPlain ("sd_tuning", 3.0f);
    setPlain ("lt_tuning", 0.0f);
    setPlain ("mt_tuning", -12.0f);
    setPlain ("ht_tuning", 24.0f);
    setPlain ("global_tune", -24.0f);
    setPlain ("bd_tuning", 1.0f);
    setPlain ("cb_tuning", -1.0f);
    setPlain ("tempo", 133.3f);
    // In screen order, which is not quite the order set above: screen 4 is the tempo, between the
    // high tom and the global tuning.
    const char* expected[8] = { "+3 ST", "0 ST", "-12 ST", "+24 ST", "133.3", "-24 ST", "+1 ST", "-1 ST" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (panel->miniScreenText (i), juce::String (expected[i])) << "screen " << i;

    proc->dawSync.store (true);
    EXPECT_EQ (panel->miniScreenText (4), "133.3") << "no host tempo yet";
    proc->hostTempo.store (127.6f);
    EXPECT_EQ (panel->miniScreenText (4), "DAW 128");
    // The host tempo stays at 127.6 here; turning sync off is enough to bring back the panel's own
    // tempo.
    proc->dawSync.store (false);
    EXPECT_EQ (panel->miniScreenText (4), "133.3");

    // Tunings are rounded to whole semitones before the sign is chosen, so 0.4 reads as a plain 0
    // without a plus.
    EXPECT_EQ (TessaronPanel::tuningText (0.4f), "0 ST");
    EXPECT_EQ (TessaronPanel::tuningText (0.6f), "+1 ST");
    EXPECT_EQ (TessaronPanel::tuningText (-2.6f), "-3 ST");
}

//==============================================================================
namespace
{
// One row: setting `id` to `value` must flash `message`. Where the wording also depends on a
// second parameter, `before` sets that one first, as sw_LT does to choose between LOW TOM and LOW
// CONGA.
struct MessageCase
{
    const char* id;
    float value;          // plain value
    // The whole text as flashText holds it, before the status line cuts it to 23 characters.
    const char* message;
    const char* before;   // a switch set first (not watched), or nullptr
    float beforeValue;
};

// The rows run in turn on one processor and leave their values behind, so a row whose wording
// depends on another parameter sets it itself. Shuffle does: pre-scales 0 and 3 are the triplet
// ones and add the note, 1 and 2 do not.
const MessageCase messageCases[] = {
    { "tempo", 121.0f, "TEMPO 121.0 BPM", nullptr, 0 },
    { "tempo", 87.5f, "TEMPO 87.5 BPM", nullptr, 0 },
    { "autofill", 0.0f, "FILL: MANUAL (TAP ONLY)", nullptr, 0 },
    { "autofill", 1.0f, "FILL: EVERY 16 BARS", nullptr, 0 },
    { "autofill", 2.0f, "FILL: EVERY 12 BARS", nullptr, 0 },
    { "autofill", 3.0f, "FILL: EVERY 8 BARS", nullptr, 0 },
    { "autofill", 4.0f, "FILL: EVERY 4 BARS", nullptr, 0 },
    { "autofill", 5.0f, "FILL: EVERY 2 BARS", nullptr, 0 },
    { "mode", 0.0f, "MODE: PLAY", nullptr, 0 },
    { "mode", 2.0f, "MODE: 2ND", nullptr, 0 },
    { "instr", 1.0f, "INST: BASS DRUM", nullptr, 0 },
    { "instr", 11.0f, "INST: CLOSED HI-HAT", nullptr, 0 },
    { "prescale", 0.0f, "PRE-SCALE 1 (1/16 TRIPLET)", nullptr, 0 },
    { "prescale", 3.0f, "PRE-SCALE 4 (1/8 TRIPLET)", nullptr, 0 },
    { "basicVar", 1.0f, "BASIC VARIATION B", nullptr, 0 },
    { "ifVar", 1.0f, "I/F VARIATION B", nullptr, 0 },
    { "sd_tuning", 3.0f, "SNARE TUNE +3 ST", nullptr, 0 },
    { "lt_tuning", -2.0f, "LOW TOM TUNE -2 ST", "sw_LT", 0.0f },
    { "lt_tuning", 5.0f, "LOW CONGA TUNE +5 ST", "sw_LT", 1.0f },
    { "mt_tuning", 1.0f, "MID TOM TUNE +1 ST", "sw_MT", 0.0f },
    { "mt_tuning", -1.0f, "MID CONGA TUNE -1 ST", "sw_MT", 1.0f },
    { "ht_tuning", 7.0f, "HI TOM TUNE +7 ST", "sw_HT", 0.0f },
    { "ht_tuning", -7.0f, "HI CONGA TUNE -7 ST", "sw_HT", 1.0f },
    { "global_tune", -12.0f, "GLOBAL TUNE -12 ST", nullptr, 0 },
    { "bd_tuning", 5.0f, "BASS DRUM TUNE +5 ST", nullptr, 0 },
    { "bd_boom", 1.0f, "BASS DRUM: BOOM ON", nullptr, 0 },
    { "shuffle", 4.0f, "SHUFFLE 4", "prescale", 2.0f },
    { "shuffle", 6.0f, "SHUFFLE 6", "prescale", 1.0f },
    { "shuffle", 0.0f, "SHUFFLE 0", "prescale", 2.0f },
    { "shuffle", 3.0f, "SHUFFLE 3 (NOT TRIPLET)", "prescale", 0.0f },
    { "shuffle", 5.0f, "SHUFFLE 5 (NOT TRIPLET)", "prescale", 3.0f },
    { "bd_boom", 0.0f, "BASS DRUM: BOOM OFF", nullptr, 0 },
    { "cb_tuning", -24.0f, "COWBELL TUNE -24 ST", nullptr, 0 },
};
} // namespace

TEST_F (EditorTest, EveryWatchedParameterFlashesItsMessage)
{
    for (const auto& c : messageCases)
    {
        // Done before the tick and settle() below, so that a message this change flashes itself,
        // as prescale does, is gone before the case is checked.
        if (c.before != nullptr)
            setPlain (c.before, c.beforeValue);
        // Move away first, so that setting the case's value is a change.
        auto& p = param (c.id);
        const float target = p.convertTo0to1 (c.value);
        // Starts from the end of the range farther from the target, at least half the range away:
        // a target of 0.0 is reached from 1.0, and one of 1.0 from 0.0.
        p.setValueNotifyingHost (target > 0.5f ? 0.0f : 1.0f);
        tick();
        settle();

        p.setValueNotifyingHost (target);
        // Read before the tick, because the change only leaves a code; zero means that nothing is
        // waiting.
        EXPECT_NE (panel->pendingFlash.load(), 0) << c.id << " is watched";
        tick();
        EXPECT_EQ (panel->pendingFlash.load(), 0) << "the tick takes the code";
        EXPECT_EQ (panel->flashText, juce::String (c.message)) << c.id;
        EXPECT_EQ (panel->statusLine(), juce::String (c.message).substring (0, 23)) << c.id;
    }
}

TEST_F (EditorTest, LongMessagesAreCutOnTheStatusLine)
{
    // Moves to another pre-scale first, so that setting 0 is a change whatever the value was.
    setPlain ("prescale", 2.0f);
    tick();
    setPlain ("prescale", 0.0f);
    tick();
    EXPECT_EQ (panel->statusLine(), "PRE-SCALE 1 (1/16 TRIPL");
    // Written straight into the text while the message of the last tick is still running, which is
    // why statusLine() shows it without another tick.
    panel->flashText = "SYNC OFF: PRESET TEMPO";
    EXPECT_EQ (panel->statusLine(), "SYNC OFF: PRESET TEMPO") << "22 characters fit";
}

TEST_F (EditorTest, UnwatchedParametersFlashNothing)
{
    settle();
    for (const char* id : { "level_BD", "sw_LT", "master", "power", "cy_decay", "bd_tone", "out_3", "mute_3" })
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.0f : 1.0f);
        // Checked after each change rather than once at the end, so that a failure names the
        // parameter.
        EXPECT_EQ (panel->pendingFlash.load(), 0) << id;
    }
    tick();
    EXPECT_EQ (panel->flashTicks, 0);
}

TEST_F (EditorTest, FlashCodes)
{
    const auto& watched = TessaronPanel::watchedParameters();
    EXPECT_EQ (watched.size(), 16);
    // Codes do not follow the list's order, but each of 1 to 16 occurs once and none is 0, which
    // pendingFlash keeps for "nothing waiting". A parameter added to the list needs its code here
    // too, as the loop runs over the whole list.
    const int codes[16] = { 1, 12, 2, 3, 4, 5, 6, 7, 8, 13, 9, 10, 11, 14, 15, 16 };
    for (int i = 0; i < watched.size(); ++i)
        EXPECT_EQ (TessaronPanel::flashCode (watched[i]), codes[i]) << watched[i];
}

TEST_F (EditorTest, OnlyTheLastChangeInATickShows)
{
    // pendingFlash holds a single code, so each change overwrites the one before it.
    settle();
    setPlain ("tempo", 140.0f);
    setPlain ("sd_tuning", 4.0f);
    setPlain ("instr", 3.0f);
    tick();
    EXPECT_EQ (panel->flashText, "INST: LOW TOM");

    // The same two parameters in the opposite order, to show that the latest change wins and not a
    // particular code.
    setPlain ("instr", 4.0f);
    setPlain ("tempo", 141.0f);
    tick();
    EXPECT_EQ (panel->flashText, "TEMPO 141.0 BPM");
}

TEST_F (EditorTest, ChangesFromAnotherThreadReachTheDisplay)
{
    settle();
    std::thread automation ([this] { setPlain ("tempo", 99.0f); });
    // Joining before the tick makes sure the change has arrived; the text itself is then made on
    // the test's thread, by the tick.
    automation.join();
    tick();
    EXPECT_EQ (panel->flashText, "TEMPO 99.0 BPM");
}

TEST_F (EditorTest, MessageShowsFor45TicksThenTheTempoLineReturns)
{
    proc->currentPreset.store (0);
    settle();
    setPlain ("tempo", 150.0f);
    tick();
    EXPECT_EQ (panel->statusLine(), "TEMPO 150.0 BPM");
    // The tick that took the code counts as the first: 1 + 43 makes 44 with the message still up,
    // and the 45th ends it.
    tick (43);
    EXPECT_EQ (panel->statusLine(), "TEMPO 150.0 BPM") << "44 ticks in";
    tick();
    EXPECT_EQ (panel->flashTicks, 0);
    EXPECT_EQ (panel->statusLine(), "EMPTY         150 BPM");

    // A new change restarts the count.
    setPlain ("tempo", 151.0f);
    tick (30);
    setPlain ("tempo", 152.0f);
    // 60 ticks after the first change but only 30 after the second, so the message is still up
    // only if the count began again.
    tick (30);
    EXPECT_EQ (panel->statusLine(), "TEMPO 152.0 BPM");
}

TEST_F (EditorTest, TimerCountsFramesAndFadesTheClearKey)
{
    // Compared with the starting count, since the frame counter need not be zero here.
    const int start = panel->frameCounter;
    panel->clearFlashTicks = 3;
    tick();
    EXPECT_EQ (panel->frameCounter, start + 1);
    EXPECT_EQ (panel->clearFlashTicks, 2);
    // Five ticks against the two left, so a count that went on below zero would show as -3.
    tick (5);
    EXPECT_EQ (panel->clearFlashTicks, 0) << "stops at zero";
}

TEST_F (EditorTest, CursorBlinksTwelveTicksOnTwelveOff)
{
    // 48 frames cover two whole blinks: shown for 0 to 11, hidden for 12 to 23, then the same
    // again. The counter is set directly, so no ticks are needed.
    for (int f = 0; f < 48; ++f)
    {
        panel->frameCounter = f;
        EXPECT_EQ (panel->cursorShown(), (f / 12) % 2 == 0) << f;
    }
}
