// SPDX-License-Identifier: AGPL-3.0-or-later
// MIDI clips of the machine's rhythms: the name of a clip, the clip itself as
// a one-track MIDI file, and the drag file that the panel's MIDI key hands to
// the host.
//
// A clip is built from whatever the machine would play now (the patterns, the
// pre-scale, the tempo and the sound switches), so nothing is cached. Notes
// are General MIDI drum notes on channel 10, so any drum sampler in a host
// plays a dropped clip sensibly. Everything here runs on the message thread;
// patterns and parameters are read one atomic word at a time and no lock is
// taken, so a clip built while a pattern is being edited may mix steps from
// before and after the edit but never holds a torn value.
#pragma once

#include "sequencer/Variation.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

class TessaronAudioProcessor;

namespace tessaron
{

// Clip kinds: 0 the selected basic rhythm ("PLAY"), 1 and 2 the pattern
// versions of the PATTERN WRITE dial ("1st", "2nd"), 3 all three in a row.
enum ClipKind : int
{
    kClipPlay = 0,
    kClipFirst = 1,
    kClipSecond = 2,
    kClipAll = 3
};

constexpr int kMidiTicksPerQuarter = 960;
constexpr int kMidiDrumChannel = 10;
constexpr int kAccentVelocity = 127;
constexpr int kPlainVelocity = 90;

// The folder the drag files go into, below a per-user base folder.
extern const char* const kMidiDragFolderName; // "Tessaron MIDI"

// "PLAY", "1st", "2nd", "PLAY-1st-2nd"; kinds below 0 give the first, above 3 the last.
const char* clipTag (int kind);

// "Tessaron " + preset name + " " + tag. Used as the track name as it is and,
// made legal, as the drag file's name.
juce::String midiClipName (const juce::String& presetName, int kind);

// GM drum note of instrument 1..11 (0 for the accent and anything else).
// `alternate` is the sound switch of the toms/congas, rim shot/claves and
// hand clap/maracas; the other instruments have a single note.
int clipNote (int instrument, bool alternate);

// Everything a clip is made from, as the caller reads it. Patterns are read,
// never written; a null pattern is left out of the clip.
struct ClipSource
{
    juce::String presetName { "INIT" };
    const vx::Variation* basic = nullptr;           // the selected rhythm, variation A or B
    const vx::Variation* versions[2] { nullptr, nullptr }; // "1st" and "2nd"
    int prescale = 2;                                // "prescale" choice index, 0..3
    double tempo = 120.0;                            // BPM
    std::array<bool, 5> alternate {};                // "sw_LT", "sw_MT", "sw_HT", "sw_RS", "sw_CP"
    int shuffle = 0;                                 // "shuffle" choice index, 0..6
};

// Ticks of one step for a "prescale" choice: 160, 120, 240 or 320.
int clipStepTicks (int prescale);

// How many ticks late every second step of a pattern sounds: shuffle / 12 of
// a step at the straight pre-scales (20 x shuffle at 1/16, 10 x shuffle at
// 1/32), none at the triplet ones. Settings outside 0..6 take the nearest.
int clipSwingTicks (int prescale, int shuffle);

// Microseconds per quarter note written into the tempo event; at most the
// 20 BPM value, which is also what a tempo of 20 or less (or no number) gives.
int clipTempoMicroseconds (double bpm);

// The clip as a one-track MIDI file at 960 ticks per quarter: track name and
// tempo at tick 0, then the patterns of the kind, each starting on a beat,
// then the end of track. A basic pattern plays its first part and, when it has
// one, its second; a version plays only its first part. With shuffle, the
// notes of every odd step of a pattern (counted from 0 across both parts, as
// the sequencer counts them) start clipSwingTicks later and still end one
// tick before the next step.
juce::MidiFile makeMidi (const ClipSource& source, int kind);

// The clip as the bytes of a format 1 Standard MIDI File.
juce::MemoryBlock midiFileBytes (const juce::MidiFile& file);

// The folder for drag files, private to this user: "Tessaron MIDI" under
// $XDG_RUNTIME_DIR or, when that is unset or unsafe, under the user's cache
// folder (~/.cache); created with mode 0700 if missing. The shared temporary
// folder is not used: another local user could create the folder there first,
// or plant links in it, and have our replace-and-rewrite hit a file of their
// choosing. A folder that is a link, is not a folder, or belongs to someone
// else is refused; the result is then a default juce::File (no path).
// On Windows the framework's temporary folder is per-user already.
juce::File midiDragFolder();

// Writes the clip to the drag folder as createLegalFileName (name) + ".mid"
// and returns that file. The bytes go to a fresh file of its own in the same
// folder that then replaces the target in one rename, so a link planted at
// the target's name is replaced, never followed. When writing fails the
// target is left absent (a stale clip is never handed on) and the file is
// still returned; when no private folder can be had a default juce::File is
// returned and nothing is written.
juce::File writeMidiForDrag (const ClipSource& source, int kind);

// Where the save dialog starts: the first of the desktop (XDG_DESKTOP_DIR or
// ~/Desktop), the documents folder (XDG_DOCUMENTS_DIR or ~/Documents) and the
// home folder that exists as a folder. Many homes have no desktop folder.
juce::File midiSaveFolder();

// Writes a Standard MIDI File of the clip to `target`: the bytes go to a
// fresh file beside it that then replaces the target, so a failed write
// leaves an existing file as it was. Returns whether every byte reached the
// file.
bool saveMidiFile (const juce::MidiFile& clip, const juce::File& target);

//==============================================================================
// The same, read from a processor: its current preset's name, the parameter
// tree's raw values ("prescale", "tempo", "basicVar", "shuffle", the five
// switches) and
// its pattern store (the selected basic rhythm's A or B, the two versions).
ClipSource clipSourceOf (const TessaronAudioProcessor& processor);
juce::String midiClipName (const TessaronAudioProcessor& processor, int kind);
juce::MidiFile makeMidi (const TessaronAudioProcessor& processor, int kind);
juce::File writeMidiForDrag (const TessaronAudioProcessor& processor, int kind);

} // namespace tessaron
