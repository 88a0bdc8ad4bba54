// SPDX-License-Identifier: AGPL-3.0-or-later
// MIDI clips: the events of a clip read back from its file bytes, the exact
// byte layout of a small clip, and the private folder the drag files go to.
#include "ProcessorFixture.h"
#include "midi/MidiClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace tessaron;

namespace
{

// One note event read back from a clip. The tick is absolute, counted from the start of the track
// at 960 per beat. The raw status byte holds message kind and channel together, 0x99 being note-on
// and 0x89 note-off on channel 10, so one compare checks both.
struct Note
{
    int tick, note, velocity, status;
};

// What a test can ask about a clip after parse() has read its first track. The defaults are values
// no good clip has, such as -1 for the type and the end tick, so bytes that could not be read fail
// the comparisons instead of passing by chance.
struct Parsed
{
    int fileType = -1;
    int timeFormat = 0;
    int numTracks = 0;
    std::vector<Note> ons, offs;
    // The name is kept with a count, since a second name event would overwrite the first and go
    // unseen.
    juce::String trackName;
    int trackNameCount = 0;
    std::vector<int> tempoBytes;
    int endTick = -1;
    bool endIsLast = false;
};

// Reads the written bytes back the way a host would.
Parsed parse (const juce::MemoryBlock& bytes)
{
    Parsed p;
    juce::MidiFile file;
    // With false the stream reads straight from the block instead of copying it; the caller's
    // block outlives this call, so that holds.
    juce::MemoryInputStream in (bytes, false);
    // On bytes JUCE cannot read, the result goes back with no notes and endTick still -1. The true
    // asks JUCE to pair each note-on with its note-off while reading.
    if (! file.readFrom (in, true, &p.fileType))
        return p;
    p.timeFormat = file.getTimeFormat();
    p.numTracks = file.getNumTracks();
    // getTrack() gives a null pointer for a track that is not there, so the reference below needs
    // at least one track.
    if (p.numTracks < 1)
        return p;

    const auto& seq = *file.getTrack (0);
    for (int i = 0; i < seq.getNumEvents(); ++i)
    {
        const auto& m = seq.getEventPointer (i)->message;
        // Nothing converts the file's times to seconds, so the time stamps are still ticks, held
        // as doubles.
        const int tick = juce::roundToInt (m.getTimeStamp());
        // JUCE counts a note-on of velocity 0 as a note-off. Such an event would land in offs with
        // status 0x99, which is why the tests look at the status byte of the offs too and expect
        // 0x89.
        if (m.isNoteOn())
            p.ons.push_back ({ tick, m.getNoteNumber(), m.getVelocity(), m.getRawData()[0] });
        else if (m.isNoteOff())
            p.offs.push_back ({ tick, m.getNoteNumber(), m.getVelocity(), m.getRawData()[0] });
        else if (m.isTextMetaEvent() && m.getMetaEventType() == 3)
        {
            // Meta type 3 is the track name in a Standard MIDI File; text events of other types
            // are passed over.
            p.trackName = m.getTextFromTextMetaEvent();
            ++p.trackNameCount;
        }
        else if (m.isTempoMetaEvent())
            for (int b = 0; b < m.getMetaEventLength(); ++b)
                p.tempoBytes.push_back (m.getMetaEventData()[b]);
        else if (m.isEndOfTrackMetaEvent())
        {
            p.endTick = tick;
            // True only if the end-of-track event is also the last in the sequence, so that no
            // event comes after it.
            p.endIsLast = i == seq.getNumEvents() - 1;
        }
    }
    return p;
}

// Goes through the file bytes on purpose: what is checked is what a host would read, not the
// sequence in memory.
Parsed parse (const juce::MidiFile& file) { return parse (midiFileBytes (file)); }

// Start or end ticks of one note number, in the order of the track. The tests compare the whole
// list, so an extra, missing or doubled note fails as surely as a moved one. A note that does not
// occur gives an empty list.
std::vector<int> ticksOf (const std::vector<Note>& notes, int note)
{
    std::vector<int> t;
    for (const auto& n : notes)
        if (n.note == note)
            t.push_back (n.tick);
    return t;
}

// Writes the three fields as they are, without limiting them. Setting a bit of the second part
// switches part2 on, so a test that wants part2 off with such bits set has to call this after
// set().
void setShape (vx::Variation& v, int last1, int last2, bool part2)
{
    v.last1 = last1;
    v.last2 = last2;
    v.part2 = part2;
}

// Three patterns and the settings of a clip, as the processor would hand them over.
struct ClipBench : ::testing::Test
{
    // The source points at these members, so a test can change a pattern after construction and
    // the next clip() sees it. GoogleTest builds a new fixture for each test, so no pattern
    // carries over from one to the next.
    vx::Variation basic, first, second;
    ClipSource source;

    // Tempo, pre-scale, shuffle and switches stay at the defaults of ClipSource. Tests that leave
    // them alone count on 120 BPM, pre-scale 2 (240 ticks a step), no shuffle and the plain notes.
    ClipBench()
    {
        source.presetName = "Test Rhythm";
        source.basic = &basic;
        source.versions[0] = &first;
        source.versions[1] = &second;
    }

    // Builds the clip anew from the present state of source and patterns, writes it to bytes and
    // reads it back, so it can be called again after each change.
    Parsed clip (int kind) const { return parse (makeMidi (source, kind)); }
};

// The notes of instruments 1, 2 and 11, the rows most tests write to.
constexpr int BD = 36, SD = 38, CH = 42;

} // namespace

//==============================================================================
TEST (MidiClipNames, TagsAndNames)
{
    // Kinds run from 0 to 3. Anything below is taken as 0 and anything above as 3, so -100 still
    // gives PLAY and 99 the combined clip.
    struct Case { int kind; const char* tag; };
    const Case cases[] = { { 0, "PLAY" }, { 1, "1st" }, { 2, "2nd" }, { 3, "PLAY-1st-2nd" },
                           { -1, "PLAY" }, { -100, "PLAY" }, { 4, "PLAY-1st-2nd" }, { 99, "PLAY-1st-2nd" } };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (clipTag (c.kind), c.tag) << c.kind;
        EXPECT_EQ (midiClipName ("Berlin Warehouse", c.kind), juce::String ("Tessaron Berlin Warehouse ") + c.tag);
    }
    EXPECT_EQ (midiClipName ("INIT", 0), "Tessaron INIT PLAY");
}

TEST (MidiClipNotes, GeneralMidiDrumNotesBySwitch)
{
    // Only instruments 3 to 7 have a second note behind a switch; the others give the same note
    // either way. Row 0 is the accent and has no note, and 0 is also the answer for numbers
    // outside 1..11.
    struct Case { int instrument, plain, alternate; };
    const Case cases[] = { { 0, 0, 0 },   { 1, 36, 36 }, { 2, 38, 38 }, { 3, 41, 64 },  { 4, 45, 63 },
                           { 5, 48, 62 }, { 6, 37, 75 }, { 7, 39, 70 }, { 8, 56, 56 },  { 9, 49, 49 },
                           { 10, 46, 46 }, { 11, 42, 42 }, { 12, 0, 0 }, { -1, 0, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (clipNote (c.instrument, false), c.plain) << c.instrument;
        EXPECT_EQ (clipNote (c.instrument, true), c.alternate) << c.instrument;
    }
}

TEST (MidiClipTiming, StepTicksAndTempoValues)
{
    // A beat is 960 ticks, so the pre-scales 0 to 3 give 6, 8, 4 and 3 steps to the beat. Settings
    // out of range take the nearest end: -5 counts as 0 and 9 as 3.
    EXPECT_EQ (clipStepTicks (0), 160);
    EXPECT_EQ (clipStepTicks (1), 120);
    EXPECT_EQ (clipStepTicks (2), 240);
    EXPECT_EQ (clipStepTicks (3), 320);
    EXPECT_EQ (clipStepTicks (-5), 160);
    EXPECT_EQ (clipStepTicks (9), 320);

    // The file stores microseconds per beat, 60000000 / bpm rounded: 133.3 gives 450112.5...,
    // stored as 450113. Tempos below 20 BPM count as 20. That covers zero, which cannot be divided
    // by, and NaN, which fails every comparison and so needs a limit written with it in mind.
    struct Case { double bpm; int micros; };
    const Case cases[] = { { 120.0, 500000 }, { 200.0, 300000 }, { 133.3, 450113 }, { 20.1, 2985075 },
                           { 20.0, 3000000 }, { 5.0, 3000000 }, { 0.0, 3000000 }, { -80.0, 3000000 },
                           { std::nan (""), 3000000 } };
    for (const auto& c : cases)
        EXPECT_EQ (clipTempoMicroseconds (c.bpm), c.micros) << c.bpm;
}

//==============================================================================
// The whole file of a small clip, byte by byte: header, meta events at tick 0
// in order, running status, delta times as variable-length numbers.
TEST_F (ClipBench, ByteLayoutOfASmallClip)
{
    source.presetName = "X";
    setShape (basic, 4, 16, false); // 4 steps of 240 ticks: exactly one beat
    basic.set (0, 0, true);         // accent on step 1
    basic.set (1, 0, true);         // bass drum
    basic.set (11, 0, true);        // closed hi-hat
    basic.set (2, 1, true);         // snare drum, step 2, unaccented
    basic.set (0, 3, true);         // accent alone on step 4: no note

    const auto bytes = midiFileBytes (makeMidi (source, 0));
    // Delta time 0, then meta event 3 with its length: "Tessaron X PLAY" has 15 characters.
    std::vector<std::uint8_t> track = { 0x00, 0xFF, 0x03, 15 };
    for (char c : std::string ("Tessaron X PLAY"))
        track.push_back ((std::uint8_t) c);
    // Delta times carry seven bits per byte, with the top bit set on all but the last: 0x81 0x6F
    // is 1 x 128 + 111 = 239, and 0x83 0x61 is 3 x 128 + 97 = 481. The status byte is left out
    // only while it repeats, so it returns at each change between on and off.
    const std::uint8_t events[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo 500000 us
        0x00, 0x99, 36, 127,                      // BD on, accented
        0x00, 42, 127,                            // CH on, running status
        0x81, 0x6F, 0x89, 36, 0,                  // +239: BD off
        0x00, 42, 0,                              // CH off, running status
        0x01, 0x99, 38, 90,                       // +1 = 240: SD on
        0x81, 0x6F, 0x89, 38, 0,                  // +239 = 479: SD off
        0x83, 0x61, 0xFF, 0x2F, 0x00,             // +481 = 960: end of track
    };
    track.insert (track.end(), std::begin (events), std::end (events));

    // The header says format 1, one track and 0x03C0 = 960 ticks per beat. The track length is a
    // four-byte number whose upper three bytes are written as 0, which works as long as the track
    // stays under 256 bytes; here it is 55.
    std::vector<std::uint8_t> expected = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0,
                                           'M', 'T', 'r', 'k', 0, 0, 0, (std::uint8_t) track.size() };
    expected.insert (expected.end(), track.begin(), track.end());

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const std::vector<std::uint8_t> actual (data, data + bytes.getSize());
    EXPECT_EQ (actual, expected);
}

// The same clip at shuffle 3: the snare of step 2 starts 60 ticks late and
// ends where it did; nothing else in the file changes.
TEST_F (ClipBench, ByteLayoutOfASwungClip)
{
    source.presetName = "X";
    setShape (basic, 4, 16, false);
    basic.set (0, 0, true);
    basic.set (1, 0, true);
    basic.set (11, 0, true);
    basic.set (2, 1, true);
    basic.set (0, 3, true);
    // At pre-scale 2 each shuffle setting is worth 20 ticks, so 3 x 20 = 60: the snare moves from
    // 240 to 300.
    source.shuffle = 3;

    const auto bytes = midiFileBytes (makeMidi (source, 0));
    std::vector<std::uint8_t> track = { 0x00, 0xFF, 0x03, 15 };
    for (char c : std::string ("Tessaron X PLAY"))
        track.push_back ((std::uint8_t) c);
    // Only two delta times differ from the straight clip. The wait before the snare grows from 1
    // to 61 (0x3D), and its length shrinks from 239 to 179 (0x81 0x33, 128 + 51). Their sum stays
    // 240, so the end of track does not move.
    const std::uint8_t events[] = {
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // tempo 500000 us
        0x00, 0x99, 36, 127,                      // BD on, accented
        0x00, 42, 127,                            // CH on, running status
        0x81, 0x6F, 0x89, 36, 0,                  // +239: BD off
        0x00, 42, 0,                              // CH off, running status
        0x3D, 0x99, 38, 90,                       // +61 = 300: SD on, late
        0x81, 0x33, 0x89, 38, 0,                  // +179 = 479: SD off
        0x83, 0x61, 0xFF, 0x2F, 0x00,             // +481 = 960: end of track
    };
    track.insert (track.end(), std::begin (events), std::end (events));

    std::vector<std::uint8_t> expected = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0,
                                           'M', 'T', 'r', 'k', 0, 0, 0, (std::uint8_t) track.size() };
    expected.insert (expected.end(), track.begin(), track.end());

    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    EXPECT_EQ (std::vector<std::uint8_t> (data, data + bytes.getSize()), expected);
}

TEST_F (ClipBench, HeaderMetaEventsAndEndOfTrack)
{
    // A tempo whose three bytes all differ, so bytes written in the wrong order would show.
    source.tempo = 97.5;
    basic.set (1, 0, true);
    const auto p = clip (0);
    EXPECT_EQ (p.fileType, 1);
    EXPECT_EQ (p.timeFormat, 960);
    EXPECT_EQ (p.numTracks, 1);
    EXPECT_EQ (p.trackNameCount, 1);
    EXPECT_EQ (p.trackName, "Tessaron Test Rhythm PLAY");
    // round (60000000 / 97.5) = 615385 = 0x09 0x63 0xD9, big-endian.
    EXPECT_EQ (p.tempoBytes, (std::vector<int> { 0x09, 0x63, 0xD9 }));
    // The default pattern is one part of 16 steps: 16 x 240 = 3840, four whole beats, with no
    // padding.
    EXPECT_EQ (p.endTick, 3840);
    EXPECT_TRUE (p.endIsLast);
}

// Every note-on has its note-off on channel 10 with velocity 0 one tick
// before the next step, for every pre-scale.
TEST_F (ClipBench, NoteLengthsAndStepPositionsForEachPrescale)
{
    for (int i = 0; i < 16; ++i)
        basic.set (1, i, true);
    // One low tom on step 3 among sixteen bass drums makes 17 notes and shows that two notes on
    // one step get the same start and end.
    basic.set (3, 2, true);

    for (int prescale = 0; prescale < 4; ++prescale)
    {
        SCOPED_TRACE (prescale);
        source.prescale = prescale;
        const int s = clipStepTicks (prescale);
        const auto p = clip (0);
        ASSERT_EQ (p.ons.size(), 17u);
        ASSERT_EQ (p.offs.size(), 17u);

        std::vector<int> expectedOn, expectedOff;
        for (int i = 0; i < 16; ++i)
        {
            expectedOn.push_back (i * s);
            // Ending one tick early puts the note-off ahead of the next note-on of the same drum.
            // At pre-scale 2 the first bass drum ends at 239 and the second starts at 240, so the
            // order of events on a shared tick never matters here.
            expectedOff.push_back (i * s + s - 1);
        }
        EXPECT_EQ (ticksOf (p.ons, BD), expectedOn);
        EXPECT_EQ (ticksOf (p.offs, BD), expectedOff);
        EXPECT_EQ (ticksOf (p.ons, 41), (std::vector<int> { 2 * s }));
        EXPECT_EQ (ticksOf (p.offs, 41), (std::vector<int> { 3 * s - 1 }));
        for (const auto& n : p.ons)
            EXPECT_EQ (n.status, 0x99);
        for (const auto& n : p.offs)
        {
            EXPECT_EQ (n.status, 0x89);
            EXPECT_EQ (n.velocity, 0);
        }
        // 16 steps: whole beats at every pre-scale (16 x 160 = 2560 pads to 2880).
        EXPECT_EQ (p.endTick, (16 * s + 959) / 960 * 960);
    }
}

//==============================================================================
// Shuffle: every odd step of the pattern starts late by a share of the step
// (none at the triplet pre-scales) and still ends one tick before the next.
TEST (MidiClipTiming, SwingTicksBySettingAndPrescale)
{
    // Ticks late per shuffle setting, by pre-scale: triplets never move.
    const int perSetting[4] = { 0, 10, 20, 0 };
    for (int prescale = 0; prescale < 4; ++prescale)
        for (int shuffle = 0; shuffle <= 6; ++shuffle)
            EXPECT_EQ (clipSwingTicks (prescale, shuffle), perSetting[prescale] * shuffle)
                << "prescale " << prescale << " shuffle " << shuffle;
    // Out-of-range settings take the nearest one.
    EXPECT_EQ (clipSwingTicks (2, -3), 0);
    // Setting 9 counts as 6, and 6 x 20 = 120 is half of a 240-tick step. Even the strongest
    // shuffle leaves a late note the second half of its step.
    EXPECT_EQ (clipSwingTicks (2, 9), 120);
    // Pre-scale 7 counts as 3, a triplet setting, so both sides are 0.
    EXPECT_EQ (clipSwingTicks (7, 4), clipSwingTicks (3, 4));
}

TEST_F (ClipBench, ShuffleMovesOddStepsForEachSettingAndPrescale)
{
    for (int i = 0; i < 16; ++i)
        basic.set (1, i, true);
    basic.set (0, 5, true); // the accent follows its step
    basic.set (3, 5, true);

    // The ticks of lateness per shuffle setting are written out here rather than taken from
    // clipSwingTicks(), so a mistake in that function cannot hide in the expected values.
    struct Case { int prescale, step, lateBySetting; };
    const Case cases[] = { { 0, 160, 0 }, { 1, 120, 10 }, { 2, 240, 20 }, { 3, 320, 0 } };
    for (const auto& c : cases)
        for (int shuffle = 0; shuffle <= 6; ++shuffle)
        {
            SCOPED_TRACE ("prescale " + std::to_string (c.prescale) + " shuffle " + std::to_string (shuffle));
            source.prescale = c.prescale;
            source.shuffle = shuffle;
            const auto p = clip (0);

            std::vector<int> on, off;
            for (int i = 0; i < 16; ++i)
            {
                // Only the start moves, the end does not: at pre-scale 2 and shuffle 6, step 1
                // starts at 240 + 120 = 360 and still ends at 479.
                on.push_back (i * c.step + (i % 2 == 1 ? c.lateBySetting * shuffle : 0));
                off.push_back (i * c.step + c.step - 1);
            }
            EXPECT_EQ (ticksOf (p.ons, BD), on);
            EXPECT_EQ (ticksOf (p.offs, BD), off);
            EXPECT_EQ (ticksOf (p.ons, 41), (std::vector<int> { on[5] }));
            EXPECT_EQ (ticksOf (p.offs, 41), (std::vector<int> { off[5] }));
            // Bass drum and low tom both sit on step 5, the accented one. Both must have the
            // accent velocity at the shifted tick, and the other fifteen bass drums the plain one.
            for (const auto& n : p.ons)
                EXPECT_EQ (n.velocity, n.tick == on[5] ? kAccentVelocity : kPlainVelocity) << n.tick;
            // The length of the clip does not change.
            EXPECT_EQ (p.endTick, (16 * c.step + 959) / 960 * 960);
        }
}

// The step count runs on across the second part: after an odd first part its
// first step is odd and late, after an even one it is on time.
TEST_F (ClipBench, ShuffleCountsStepsAcrossTheSecondPart)
{
    source.shuffle = 6;
    struct Case { int last1; std::vector<int> bd; };
    // Bits 16, 17 and 19 follow directly on the first part. After 5 steps they are steps 5, 6 and
    // 8, so only the first is late; after 4 steps they are 4, 5 and 7, so the last two are.
    const Case cases[] = {
        { 5, { 0, 240 + 120, 5 * 240 + 120, 6 * 240, 8 * 240 } },
        { 4, { 0, 240 + 120, 4 * 240, 5 * 240 + 120, 7 * 240 + 120 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.last1);
        // The same pattern serves both cases, so the bits of the one before have to go first.
        basic.clear();
        setShape (basic, c.last1, 4, true);
        basic.set (1, 0, true);
        basic.set (1, 1, true);
        basic.set (1, 16, true); // first step of the second part
        basic.set (1, 17, true);
        basic.set (1, 19, true); // last step of the second part
        const auto p = clip (0);
        EXPECT_EQ (ticksOf (p.ons, BD), c.bd);
    }

    // A version plays its first part only: its steps count from 0 again.
    first.set (2, 1, true);
    const auto v = clip (kClipFirst);
    EXPECT_EQ (ticksOf (v.ons, SD), (std::vector<int> { 240 + 120 }));
}

// Each pattern of a combined clip starts on a beat and counts its own steps.
TEST_F (ClipBench, ShuffleInEveryPatternOfACombinedClip)
{
    source.shuffle = 2;
    setShape (basic, 3, 16, false); // 3 steps: padded to one beat
    basic.set (1, 1, true);
    // If the count ran on from the basic pattern's three steps, this note would be step 4, even
    // and on time. Expecting it late shows that the count starts again with each pattern.
    first.set (1, 1, true);
    setShape (second, 1, 16, false);
    second.set (1, 0, true);
    const auto p = clip (kClipAll);
    // Shuffle 2 is 40 ticks. The first version starts at 960 after padding and the second at 960 +
    // 3840 = 4800, where its step 0 is on time.
    EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 240 + 40, 960 + 240 + 40, 960 + 3840 }));
}

// At shuffle 0, and at the triplet pre-scales whatever the setting, a clip is
// the very same file as without shuffle.
TEST_F (ClipBench, UnswungClipsAreByteIdentical)
{
    for (int i = 0; i < 16; ++i)
    {
        // Walks through all eleven instruments along a diagonal, with the accent on every third
        // step, so the files compared hold plenty of different events.
        basic.set (1 + i % 11, i, true);
        basic.set (0, i, i % 3 == 0);
    }
    // 13 + 7 = 20 steps: the odd first part makes the second one start on an odd step, and bits 16
    // to 22 filled below are just its seven steps.
    setShape (basic, 13, 7, true);
    for (int i = 16; i < 23; ++i)
        basic.set (11, i, true);
    // Each version needs a note on an odd step. Without one, its clip would be the same file with
    // shuffle on, and the check below that it differs would fail.
    first.set (2, 3, true);
    second.set (7, 1, true);

    for (int prescale = 0; prescale < 4; ++prescale)
        for (int kind = kClipPlay; kind <= kClipAll; ++kind)
        {
            SCOPED_TRACE ("prescale " + std::to_string (prescale) + " kind " + std::to_string (kind));
            // The copy points at the same patterns; only its settings are its own, so any
            // difference in the bytes comes from pre-scale or shuffle.
            ClipSource plain = source;
            plain.prescale = prescale;
            const auto reference = midiFileBytes (makeMidi (plain, kind));
            for (int shuffle = 0; shuffle <= 6; ++shuffle)
            {
                ClipSource s = plain;
                s.shuffle = shuffle;
                // The check works both ways: the file must equal the straight one where nothing
                // may move, and must differ where shuffle applies.
                const bool moves = shuffle > 0 && (prescale == 1 || prescale == 2);
                EXPECT_EQ (midiFileBytes (makeMidi (s, kind)) == reference, ! moves) << "shuffle " << shuffle;
            }
        }
}

TEST_F (ClipBench, AccentSetsVelocityAndMakesNoNoteOfItsOwn)
{
    basic.set (0, 0, true);
    basic.set (1, 0, true);
    basic.set (2, 0, true);
    basic.set (1, 1, true);
    basic.set (0, 5, true); // accent alone
    basic.set (0, 9, true); // accent alone
    const auto p = clip (0);
    ASSERT_EQ (p.ons.size(), 3u);
    // Notes on the same tick come in the order of the instruments, bass drum before snare, and
    // these index checks rely on it.
    EXPECT_EQ (p.ons[0].tick, 0);   EXPECT_EQ (p.ons[0].note, BD); EXPECT_EQ (p.ons[0].velocity, 127);
    EXPECT_EQ (p.ons[1].tick, 0);   EXPECT_EQ (p.ons[1].note, SD); EXPECT_EQ (p.ons[1].velocity, 127);
    EXPECT_EQ (p.ons[2].tick, 240); EXPECT_EQ (p.ons[2].note, BD); EXPECT_EQ (p.ons[2].velocity, 90);
}

TEST_F (ClipBench, AccentOnlyPatternStillTakesItsLength)
{
    // The basic pattern makes no note at all but still takes 16 x 240 = 3840 ticks, so the first
    // version's bass drum lands there and not at 0.
    for (int i = 0; i < 16; ++i)
        basic.set (0, i, true);
    first.set (1, 0, true);
    const auto p = clip (3);
    EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 3840 }));
}

TEST_F (ClipBench, SwitchesChooseTheNotesWhenTheClipIsBuilt)
{
    // Instrument n goes on step n - 1, one note to a step, so the index into p.ons is also the
    // instrument number less one.
    for (int inst = 1; inst <= 11; ++inst)
        basic.set (inst, inst - 1, true);

    // Switch i belongs to instrument i + 3: setting only the first turns 41 into 64, and setting
    // the second and fourth changes instruments 4 and 6 to 63 and 75.
    struct Case { std::array<bool, 5> sw; std::array<int, 11> notes; };
    const Case cases[] = {
        { { false, false, false, false, false }, { 36, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42 } },
        { { true, false, false, false, false }, { 36, 38, 64, 45, 48, 37, 39, 56, 49, 46, 42 } },
        { { false, true, false, true, false }, { 36, 38, 41, 63, 48, 75, 39, 56, 49, 46, 42 } },
        { { true, true, true, true, true }, { 36, 38, 64, 63, 62, 75, 70, 56, 49, 46, 42 } },
    };
    for (const auto& c : cases)
    {
        source.alternate = c.sw;
        const auto p = clip (0);
        ASSERT_EQ (p.ons.size(), 11u);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ (p.ons[(size_t) i].tick, i * 240);
            EXPECT_EQ (p.ons[(size_t) i].note, c.notes[(size_t) i]) << "instrument " << i + 1;
            // The note-off has to carry the same switched note; an off for the plain note would
            // leave the alternate one sounding.
            EXPECT_EQ (p.offs[(size_t) i].note, c.notes[(size_t) i]);
        }
    }
}

// Kind 3 puts a marker note of the first version right where the basic
// pattern's padded length ends.
TEST_F (ClipBench, PatternLengthsArePaddedToWholeBeats)
{
    // Expected length is steps x ticks, rounded up to the next multiple of 960. With 13 steps at
    // pre-scale 1, 1560 becomes 1920; with 32 steps at pre-scale 3, 10240 becomes 10560.
    struct Case { int last1, last2; bool part2; int prescale, length; };
    const Case cases[] = {
        { 16, 16, false, 2, 3840 }, // 16 x 240
        { 12, 16, false, 3, 3840 }, // 12 x 320
        { 13, 16, false, 1, 1920 }, // 13 x 120 = 1560, padded
        { 12, 16, false, 2, 2880 }, // 12 x 240
        { 12, 4, true, 2, 3840 },   // 16 steps over two parts
        { 16, 8, true, 2, 5760 },   // 24 x 240
        { 16, 8, true, 0, 3840 },   // 24 x 160
        { 3, 1, true, 0, 960 },     // 4 x 160 = 640, padded
        { 1, 16, false, 1, 960 },   // one step still takes a beat
        { 16, 16, true, 3, 10560 }, // 32 x 320 = 10240, padded
    };
    first.set (1, 0, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.last1 << "+" << c.last2 << (c.part2 ? " 2 parts" : "")
                                           << " prescale " << c.prescale);
        // The basic pattern has no notes in this test, so its length can come only from the shape
        // and the pre-scale.
        setShape (basic, c.last1, c.last2, c.part2);
        source.prescale = c.prescale;
        EXPECT_EQ (clip (0).endTick, c.length);
        const auto all = clip (3);
        EXPECT_EQ (ticksOf (all.ons, BD), (std::vector<int> { c.length }));
        // Both versions are 16 steps with nothing after the first part.
        const int version = (16 * clipStepTicks (c.prescale) + 959) / 960 * 960;
        // The pre-scale applies to all three patterns: at pre-scale 0 each version is 16 x 160 =
        // 2560, padded to 2880.
        EXPECT_EQ (all.endTick, c.length + 2 * version);
    }
}

TEST_F (ClipBench, SecondPartFollowsTheFirstFromBit16)
{
    setShape (basic, 16, 8, true);
    basic.set (1, 0, true);   // step 1
    basic.set (2, 15, true);  // step 16
    basic.set (1, 16, true);  // second part step 1 -> step 17
    basic.set (11, 23, true); // second part step 8 -> step 24
    basic.set (2, 24, true);  // beyond last2: kept, not played
    basic.set (2, 31, true);
    const auto p = clip (0);
    EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 0, 16 * 240 }));
    EXPECT_EQ (ticksOf (p.ons, SD), (std::vector<int> { 15 * 240 }));
    EXPECT_EQ (ticksOf (p.ons, CH), (std::vector<int> { 23 * 240 }));
    EXPECT_EQ (p.endTick, 24 * 240);

    // A 12-step first part skips its bits 12..15 and goes on with bit 16.
    setShape (basic, 12, 4, true);
    basic.set (1, 12, true);
    basic.set (1, 13, true);
    const auto q = clip (0);
    // Bit 16 is now step 12, at tick 2880, and bits 12 and 13 are not played. The hi-hat at bit 23
    // is still set but lies past the four steps of the second part, bits 16 to 19, so no hi-hat is
    // left.
    EXPECT_EQ (ticksOf (q.ons, BD), (std::vector<int> { 0, 12 * 240 }));
    EXPECT_TRUE (ticksOf (q.ons, CH).empty());
    EXPECT_EQ (q.endTick, 3840);
}

TEST_F (ClipBench, FirstPartOnlyWithoutPart2)
{
    basic.set (1, 11, true);
    basic.set (1, 12, true); // beyond last1
    basic.set (1, 16, true); // second part (setting it switches part2 on) ...
    setShape (basic, 12, 16, false); // ... and off again
    const auto p = clip (0);
    // Step 12, bit 11, is the last one played. Bits 12 and 16 stay set in the pattern but give no
    // notes.
    EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 11 * 240 }));
}

TEST_F (ClipBench, VersionsExportOnlyTheirFirstPart)
{
    setShape (first, 8, 16, true); // a stray second part is not a version's
    first.set (1, 7, true);
    first.set (1, 8, true);
    first.set (1, 16, true);
    const auto p = clip (1);
    EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 7 * 240 }));
    // Eight steps of 240 are 1920; had the second part counted, the clip would have 24 steps and
    // last 5760.
    EXPECT_EQ (p.endTick, 1920);
}

TEST_F (ClipBench, ClipKindsSelectAndChainThePatterns)
{
    setShape (basic, 12, 16, false); // 2880 ticks
    setShape (first, 5, 16, false);  // 1200 -> 1920
    basic.set (1, 0, true);
    first.set (2, 1, true);
    // The last step of the second version, 15 x 240 = 3600, so the combined clip is checked close
    // to its very end.
    second.set (11, 15, true);

    // The three lists hold the ticks per drum, and each drum is used by one pattern alone, so they
    // tell which pattern a note came from. In the combined clip the versions start at 2880 and at
    // 2880 + 1920 = 4800.
    struct Case { int kind; const char* tag; std::vector<int> bd, sd, ch; int end; };
    const Case cases[] = {
        { 0, "PLAY", { 0 }, {}, {}, 2880 },
        { 1, "1st", {}, { 240 }, {}, 1920 },
        { 2, "2nd", {}, {}, { 3600 }, 3840 },
        { 3, "PLAY-1st-2nd", { 0 }, { 2880 + 240 }, { 2880 + 1920 + 3600 }, 2880 + 1920 + 3840 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto p = clip (c.kind);
        EXPECT_EQ (p.trackName, juce::String ("Tessaron Test Rhythm ") + c.tag);
        EXPECT_EQ (ticksOf (p.ons, BD), c.bd);
        EXPECT_EQ (ticksOf (p.ons, SD), c.sd);
        EXPECT_EQ (ticksOf (p.ons, CH), c.ch);
        EXPECT_EQ (p.endTick, c.end);
    }
}

TEST_F (ClipBench, OddLengthWordsStayWithinTwoParts)
{
    // Lengths are 1..16 wherever they are written; words put there by other
    // means must not make a huge clip or shift past bit 31.
    for (int r = 0; r < 12; ++r)
        basic.rows[r] = 0xFFFFFFFFu;
    // 1000000 counts as 16 and -7 as 1, so 17 steps remain.
    setShape (basic, 1000000, -7, true);
    const auto p = clip (0);
    EXPECT_EQ (p.endTick, 4800); // 16 + 1 steps of 240 = 4080, padded
    // Rows 1 to 11 sound on each of the 17 steps, 187 notes in all; row 0 is the accent and adds
    // none.
    EXPECT_EQ (p.ons.size(), 17u * 11u);
}

//==============================================================================
#if ! JUCE_WINDOWS

namespace
{
// A file that cannot be read gives an empty string, which differs from the texts the tests expect.
std::string readAll (const std::string& path)
{
    juce::MemoryBlock mb;
    juce::File (path).loadFileAsData (mb);
    return mb.toString().toStdString();
}

// lstat looks at the link itself where stat would follow it, so a dangling link is seen as well. A
// path that does not exist gives false.
bool isLink (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0 && S_ISLNK (st.st_mode);
}

// All permission bits, the sticky, setuid and setgid bits included; -1 if there is nothing at the
// path, which equals no mode.
int modeOf (const std::string& path)
{
    struct stat st {};
    return ::lstat (path.c_str(), &st) == 0 ? (int) (st.st_mode & 07777) : -1;
}

// Hidden entries are listed too, so a temporary file with a leading dot would not be missed. The
// names are sorted because a directory has no order of its own, and a missing folder gives an
// empty list.
std::vector<juce::String> namesIn (const std::string& dir)
{
    std::vector<juce::String> names;
    for (const auto& e : juce::RangedDirectoryIterator (juce::File (dir), false, "*",
                                                        juce::File::findFilesAndDirectories))
        names.push_back (e.getFile().getFileName());
    std::sort (names.begin(), names.end());
    return names;
}

// A throw-away home and runtime folder for the process, so drag files land in
// known places; the previous environment comes back afterwards.
struct DragFolders : ClipBench
{
    std::string root, run, home;
    // An optional, since a variable that was not set has to be unset again afterwards and not left
    // as an empty string.
    std::optional<std::string> oldRun, oldHome;
    mode_t oldMask = 0;

    static std::optional<std::string> getenvOpt (const char* name)
    {
        // The text is copied at once, because the pointer from getenv may no longer hold after a
        // later setenv.
        const char* v = std::getenv (name);
        return v != nullptr ? std::optional<std::string> (v) : std::nullopt;
    }
    // Puts a variable into a given state, where no value means unset. It is static so that tests
    // can also use it to try out other values, and so that the processor test below can share it.
    static void restore (const char* name, const std::optional<std::string>& v)
    {
        if (v) ::setenv (name, v->c_str(), 1);
        else ::unsetenv (name);
    }

    void SetUp() override
    {
        // A known umask makes the modes of files and folders the same on each machine. It belongs
        // to the whole process, so the old one is kept for TearDown.
        oldMask = ::umask (022);
        // mkdtemp writes the real name over the X's, so this must be a writable array and not a
        // string constant.
        char tmpl[] = "/tmp/tessaron-midi-test-XXXXXX";
        ASSERT_NE (::mkdtemp (tmpl), nullptr);
        root = tmpl;
        run = root + "/run";
        home = root + "/home";
        ASSERT_EQ (::mkdir (run.c_str(), 0700), 0);
        ASSERT_EQ (::mkdir (home.c_str(), 0700), 0);
        // The old values have to be read before the variables are set below, or TearDown would put
        // the test's own folders back.
        oldRun = getenvOpt ("XDG_RUNTIME_DIR");
        oldHome = getenvOpt ("HOME");
        ::setenv ("XDG_RUNTIME_DIR", run.c_str(), 1);
        ::setenv ("HOME", home.c_str(), 1);
        basic.set (1, 0, true);
    }

    void TearDown() override
    {
        restore ("XDG_RUNTIME_DIR", oldRun);
        restore ("HOME", oldHome);
        ::umask (oldMask);
        // With false links are removed and not followed, so clearing up stays inside the test's
        // own folder, whatever links a test has made there.
        juce::File (root).deleteRecursively (false);
    }

    std::string runFolder() const { return run + "/Tessaron MIDI"; }
    // The second choice when the runtime folder cannot be used. SetUp makes only the home folder,
    // so .cache has to be created by the code under test.
    std::string cacheFolder() const { return home + "/.cache/Tessaron MIDI"; }
    static std::string clipName() { return "Tessaron Test Rhythm PLAY.mid"; }

    // The file holds exactly the clip of `kind` with this source.
    void expectClip (const juce::File& f, int kind) const
    {
        // An ASSERT in a helper leaves only the helper; the calling test goes on, with the failure
        // recorded.
        juce::MemoryBlock written;
        ASSERT_TRUE (f.loadFileAsData (written)) << f.getFullPathName();
        EXPECT_EQ (written, midiFileBytes (makeMidi (source, kind)));
    }
};
} // namespace

TEST_F (DragFolders, WritesIntoAPrivateRuntimeFolder)
{
    ::umask (0); // the folder must not inherit a lax umask
    for (int kind = 0; kind < 4; ++kind)
    {
        // The first round has to create the folder, and the later ones find it there and must go
        // on using it.
        const auto f = writeMidiForDrag (source, kind);
        EXPECT_EQ (f.getFullPathName().toStdString(),
                   runFolder() + "/Tessaron Test Rhythm " + clipTag (kind) + ".mid");
        expectClip (f, kind);
    }
    EXPECT_EQ (modeOf (runFolder()), 0700);
    EXPECT_EQ (midiDragFolder().getFullPathName().toStdString(), runFolder());
    // Nothing left behind but the four clips.
    EXPECT_EQ (namesIn (runFolder()), (std::vector<juce::String> { "Tessaron Test Rhythm 1st.mid",
                                                                   "Tessaron Test Rhythm 2nd.mid",
                                                                   "Tessaron Test Rhythm PLAY-1st-2nd.mid",
                                                                   "Tessaron Test Rhythm PLAY.mid" }));
}

TEST_F (DragFolders, ReplacesAnOlderClipAndTightensAnOlderFolder)
{
    // A folder that is there already, ours but readable by others. It must be kept and brought to
    // 0700, not passed over for the cache.
    ASSERT_EQ (::mkdir (runFolder().c_str(), 0755), 0);
    ASSERT_TRUE (juce::File (runFolder() + "/" + clipName()).replaceWithText ("older clip"));
    const auto f = writeMidiForDrag (source, 0);
    expectClip (f, 0);
    EXPECT_EQ (modeOf (runFolder()), 0700);
}

TEST_F (DragFolders, FileNameIsCleanedWhileTrackNameKeepsThePresetName)
{
    source.presetName = "Rock/Roll: \"Live\"?";
    const auto f = writeMidiForDrag (source, 0);
    EXPECT_EQ (f.getFileName(), "Tessaron RockRoll Live PLAY.mid");
    // A slash left in the name would have put the file into a subfolder, so the parent is checked
    // as well as the name.
    EXPECT_EQ (f.getParentDirectory().getFullPathName().toStdString(), runFolder());
    juce::MemoryBlock written;
    ASSERT_TRUE (f.loadFileAsData (written));
    EXPECT_EQ (parse (written).trackName, "Tessaron Rock/Roll: \"Live\"? PLAY");
}

TEST_F (DragFolders, LinkAtTheTargetNameIsReplacedNotFollowed)
{
    ASSERT_EQ (::mkdir (runFolder().c_str(), 0700), 0);
    const auto victim = root + "/victim.txt";
    ASSERT_TRUE (juce::File (victim).replaceWithText ("someone else's file"));
    const auto target = runFolder() + "/" + clipName();
    // Opening the target name for writing would go through this link and overwrite the other file.
    ASSERT_EQ (::symlink (victim.c_str(), target.c_str()), 0);

    const auto f = writeMidiForDrag (source, 0);
    EXPECT_EQ (f.getFullPathName().toStdString(), target);
    EXPECT_EQ (readAll (victim), "someone else's file");
    EXPECT_FALSE (isLink (target));
    expectClip (f, 0);

    // A dangling link is no different.
    ASSERT_EQ (::unlink (target.c_str()), 0);
    // Nothing exists at the far end of this link, so a write that followed it would create
    // planted.mid; the checks below make sure it did not.
    const auto planted = root + "/planted.mid";
    ASSERT_EQ (::symlink (planted.c_str(), target.c_str()), 0);
    expectClip (writeMidiForDrag (source, 0), 0);
    EXPECT_FALSE (juce::File (planted).exists());
    EXPECT_FALSE (isLink (target));
}

TEST_F (DragFolders, LinkedFolderIsRefusedForTheCacheFolder)
{
    const auto elsewhere = root + "/elsewhere";
    ASSERT_EQ (::mkdir (elsewhere.c_str(), 0700), 0);
    ASSERT_EQ (::symlink (elsewhere.c_str(), runFolder().c_str()), 0);

    const auto f = writeMidiForDrag (source, 0);
    EXPECT_TRUE (namesIn (elsewhere).empty());
    EXPECT_EQ (f.getFullPathName().toStdString(), cacheFolder() + "/" + clipName());
    expectClip (f, 0);
    EXPECT_EQ (modeOf (cacheFolder()), 0700);
    // The link is left as it was: refusing the folder must not mean clearing it out of the way.
    EXPECT_TRUE (isLink (runFolder()));

    // With both candidates planted there is no folder at all, and no path is
    // handed out that could lead into one.
    ASSERT_TRUE (juce::File (cacheFolder()).deleteRecursively());
    ASSERT_EQ (::symlink (elsewhere.c_str(), cacheFolder().c_str()), 0);
    // An empty File is the sign that no folder could be used, so a caller has to check for it
    // before starting a drag.
    EXPECT_EQ (writeMidiForDrag (source, 0), juce::File());
    EXPECT_EQ (midiDragFolder(), juce::File());
    EXPECT_TRUE (namesIn (elsewhere).empty());
}

TEST_F (DragFolders, UnusableRuntimeFolderFallsBackToTheCache)
{
    const auto shared = root + "/shared";
    ASSERT_EQ (::mkdir (shared.c_str(), 0700), 0);
    // The mode passed to mkdir is cut by the umask of 022, which would take away the write bits
    // for others, so it is set in a second step.
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0); // like /tmp
    const auto plainFile = root + "/plain";
    ASSERT_TRUE (juce::File (plainFile).replaceWithText ("x"));

    // In order: unset, empty, a relative path, a folder that does not exist, one that others can
    // write to, and a plain file. None of them may serve as the base folder.
    const std::optional<std::string> runtimes[] = { std::nullopt, std::string(), std::string ("relative/run"),
                                                    root + "/missing", shared, plainFile };
    for (const auto& r : runtimes)
    {
        SCOPED_TRACE (r ? *r : "(unset)");
        DragFolders::restore ("XDG_RUNTIME_DIR", r);
        const auto f = writeMidiForDrag (source, 0);
        EXPECT_EQ (f.getFullPathName().toStdString(), cacheFolder() + "/" + clipName());
        expectClip (f, 0);
    }
    EXPECT_TRUE (namesIn (shared).empty());
    // A missing runtime folder is not created; the cache is used instead.
    EXPECT_FALSE (juce::File (root + "/missing").exists());
}

TEST_F (DragFolders, FolderOfAnotherUserIsRefused)
{
    // Only root may give a folder to another user, so the test is skipped for anyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand a folder to another user";
    // chown takes a bare number, so no account with this one has to exist.
    constexpr uid_t other = 54321;
    ASSERT_EQ (::mkdir (runFolder().c_str(), 0700), 0);
    // The mode is still 0700, so the owner is all that is wrong. Root could write here in spite of
    // it, so the folder stays empty only if the owner is really looked at.
    ASSERT_EQ (::chown (runFolder().c_str(), other, other), 0);

    const auto f = writeMidiForDrag (source, 0);
    EXPECT_TRUE (namesIn (runFolder()).empty());
    EXPECT_EQ (f.getFullPathName().toStdString(), cacheFolder() + "/" + clipName());

    // A runtime base folder that is someone else's is not ours to use either.
    const auto theirs = root + "/theirs";
    ASSERT_EQ (::mkdir (theirs.c_str(), 0700), 0);
    ASSERT_EQ (::chown (theirs.c_str(), other, other), 0);
    ::setenv ("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    EXPECT_EQ (writeMidiForDrag (source, 0).getFullPathName().toStdString(), cacheFolder() + "/" + clipName());
    EXPECT_TRUE (namesIn (theirs).empty());
}

TEST_F (DragFolders, FailedWriteLeavesNoOlderClipBehind)
{
    ASSERT_EQ (::mkdir (runFolder().c_str(), 0700), 0);
    const auto target = runFolder() + "/" + clipName();
    ASSERT_TRUE (juce::File (target).replaceWithText ("older clip"));

    // A file size limit makes the write itself fail, as a full disk would.
    rlimit old {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back
    // afterwards without special rights.
    rlimit tiny = old;
    // 16 bytes are fewer than the 14-byte file header and the 8-byte track header together, so no
    // clip fits.
    tiny.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);
    // Nothing else is written while the limit holds, since it counts for the whole process.
    const auto f = writeMidiForDrag (source, 0);
    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    // The target path comes back even though the write failed, so a caller can tell only by
    // whether the file exists. The older clip is gone too, so it cannot be dragged in place of the
    // new one.
    EXPECT_EQ (f.getFullPathName().toStdString(), target);
    EXPECT_FALSE (f.exists());
    EXPECT_TRUE (namesIn (runFolder()).empty());
}

TEST_F (DragFolders, FailedWriteLeavesNoTemporaryFiles)
{
    // A folder in the target's place cannot be replaced by a file.
    const auto target = runFolder() + "/" + clipName();
    ASSERT_EQ (::mkdir (runFolder().c_str(), 0700), 0);
    ASSERT_EQ (::mkdir (target.c_str(), 0700), 0);
    // Something inside makes sure the folder cannot simply be removed or replaced as an empty one
    // could be.
    ASSERT_TRUE (juce::File (target + "/inside").replaceWithText ("x"));

    const auto f = writeMidiForDrag (source, 0);
    EXPECT_EQ (f.getFullPathName().toStdString(), target);
    // Only the folder is listed, so whatever was written on the way to the target has been taken
    // away again.
    EXPECT_EQ (namesIn (runFolder()), (std::vector<juce::String> { clipName() }));
    EXPECT_EQ (readAll (target + "/inside"), "x");
}

#endif // ! JUCE_WINDOWS

//==============================================================================
// Read from the processor: its settings, the selected rhythm's variation and
// its current preset's name.
using MidiFromProcessor = ProcessorFixture;

TEST_F (MidiFromProcessor, ReadsSettingsPatternsAndSelection)
{
    auto& seq = proc->sequencer;
    // All rhythms and variations are emptied first, so that the clip can hold only the notes set
    // below.
    for (auto& slot : seq.patterns)
        for (auto& v : slot)
            v.clear();
    seq.versions[0].clear();
    seq.versions[1].clear();

    seq.selectedBasic = 5;
    seq.patterns[5][0].set (1, 0, true); // variation A: bass drum
    seq.patterns[5][1].set (3, 1, true); // variation B: low tom, step 2
    seq.patterns[4][1].set (11, 0, true); // another rhythm: never exported
    seq.versions[0].set (2, 0, true);
    // The accent on step 1 of the second version gives its note velocity 127, while the unaccented
    // tom of the basic pattern gets 90.
    seq.versions[1].set (0, 0, true);
    seq.versions[1].set (7, 0, true);

    setParam ("prescale", 3);
    setParam ("tempo", 100.0f);
    setParam ("sw_LT", 1.0f);
    setParam ("sw_CP", 1.0f);
    // Chooses variation B, so the low tom has to appear and the bass drum of variation A must not.
    setParam ("basicVar", 1.0f);

    auto p = parse (makeMidi (*proc, 3));
    EXPECT_EQ (p.tempoBytes, (std::vector<int> { 0x09, 0x27, 0xC0 })); // 600000 us
    EXPECT_TRUE (p.trackName.endsWith (" PLAY-1st-2nd"));
    EXPECT_EQ (p.trackName, midiClipName (*proc, 3));
    ASSERT_EQ (p.ons.size(), 3u);
    // 16 steps of 320 ticks per pattern: 5120, padded to 5760.
    EXPECT_EQ (p.ons[0].tick, 320); EXPECT_EQ (p.ons[0].note, 64); EXPECT_EQ (p.ons[0].velocity, 90);
    EXPECT_EQ (p.ons[1].tick, 5760); EXPECT_EQ (p.ons[1].note, SD);
    // Instrument 7 with its switch on is note 70. The second version starts after two padded
    // patterns, 2 x 5760 = 11520.
    EXPECT_EQ (p.ons[2].tick, 11520); EXPECT_EQ (p.ons[2].note, 70); EXPECT_EQ (p.ons[2].velocity, 127);
    EXPECT_EQ (p.endTick, 3 * 5760);

    setParam ("basicVar", 0.0f);
    setParam ("sw_LT", 0.0f);
    // The same processor with two parameters changed: the clip follows them at once and now holds
    // only variation A's bass drum.
    p = parse (makeMidi (*proc, 0));
    ASSERT_EQ (p.ons.size(), 1u);
    EXPECT_EQ (p.ons[0].note, BD);
    EXPECT_EQ (p.ons[0].tick, 0);
}

TEST_F (MidiFromProcessor, ShuffleParameterReachesTheClip)
{
    auto& seq = proc->sequencer;
    seq.selectedBasic = 0;
    auto& v = seq.patterns[0][0];
    v.clear();
    v.set (1, 0, true);
    v.set (2, 1, true);
    v.set (2, 3, true);
    setParam ("basicVar", 0.0f);

    // The snares are on steps 1 and 3, both odd. At pre-scale 1 and shuffle 5 they come 50 ticks
    // late, 120 + 50 = 170 and 360 + 50 = 410; at the pre-scales 0 and 3 they stay at one and
    // three plain steps.
    struct Case { int prescale, shuffle, snare1, snare3; };
    const Case cases[] = { { 2, 0, 240, 720 }, { 2, 4, 320, 800 }, { 2, 6, 360, 840 },
                           { 1, 5, 170, 410 }, { 3, 6, 320, 960 }, { 0, 6, 160, 480 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("prescale " + std::to_string (c.prescale) + " shuffle " + std::to_string (c.shuffle));
        setParam ("prescale", (float) c.prescale);
        setParam ("shuffle", (float) c.shuffle);
        EXPECT_EQ (clipSourceOf (*proc).shuffle, c.shuffle);
        const auto p = parse (makeMidi (*proc, 0));
        EXPECT_EQ (ticksOf (p.ons, BD), (std::vector<int> { 0 }));
        EXPECT_EQ (ticksOf (p.ons, SD), (std::vector<int> { c.snare1, c.snare3 }));
    }
}

TEST_F (MidiFromProcessor, NamesFollowTheCurrentPreset)
{
    proc->loadPreset (0);
    EXPECT_EQ (midiClipName (*proc, 0), "Tessaron INIT PLAY");
    EXPECT_EQ (midiClipName (*proc, 2), "Tessaron INIT 2nd");

    proc->loadPreset (1);
    const auto name = proc->presetName (1);
    // Guards the checks below: if preset 1 were called INIT as well, they could not tell whether
    // the name had followed the change.
    EXPECT_NE (name, "INIT");
    EXPECT_EQ (midiClipName (*proc, 1), "Tessaron " + name + " 1st");
    EXPECT_EQ (parse (makeMidi (*proc, 0)).trackName, "Tessaron " + name + " PLAY");

    // A user preset number beyond the list names nothing.
    proc->currentPreset = TessaronAudioProcessor::kNumFactoryPresets + 1
                          + (int) proc->userPresets.size();
    // With no preset to take a name from, the clip is named as for INIT.
    EXPECT_EQ (midiClipName (*proc, 0), "Tessaron INIT PLAY");
}

#if ! JUCE_WINDOWS
TEST_F (MidiFromProcessor, DragFileAfterInit)
{
    char tmpl[] = "/tmp/tessaron-midi-proc-XXXXXX";
    ASSERT_NE (::mkdtemp (tmpl), nullptr);
    const std::string run = tmpl;
    // This test runs on the processor fixture, so it has to set and restore the variable itself.
    // Once it is changed only EXPECT checks follow, since a failing ASSERT would leave the
    // function before the old value is put back.
    const auto old = DragFolders::getenvOpt ("XDG_RUNTIME_DIR");
    ::setenv ("XDG_RUNTIME_DIR", run.c_str(), 1);

    proc->loadPreset (0);
    const auto f = writeMidiForDrag (*proc, 0);
    EXPECT_EQ (f.getFileName(), "Tessaron INIT PLAY.mid");
    EXPECT_EQ (f.getParentDirectory().getFullPathName().toStdString(), run + "/Tessaron MIDI");
    juce::MemoryBlock written;
    EXPECT_TRUE (f.loadFileAsData (written));
    EXPECT_EQ (written, midiFileBytes (makeMidi (*proc, 0)));

    DragFolders::restore ("XDG_RUNTIME_DIR", old);
    juce::File (run).deleteRecursively (false);
}
#endif
