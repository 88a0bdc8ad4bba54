// SPDX-License-Identifier: AGPL-3.0-or-later
// What the renderer takes from outside before it plays: the notes of a MIDI
// file and the length of the render. Both refuse, with one line for the
// user, anything the renderer cannot play as asked.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

namespace tessaron::render
{
// The longest render: the bound of --seconds, also for --bars and for a
// length taken from a MIDI file.
constexpr double kMaxSeconds = 3600.0;

// Reads a Standard MIDI File from memory into events timed in seconds,
// sorted, with the end time of the last event. False, with the reason, when
// it is not a MIDI file, has no usable time division (ticks per quarter note
// of 0, or SMPTE with 0 ticks per frame) or gives a time that is not finite.
bool readMidi (const void* data, std::size_t size, juce::MidiMessageSequence& out, double& endSeconds,
               juce::String& error);
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& out, double& endSeconds, juce::String& error);

// The render's length in samples at the rate, from the options in force:
// --seconds, else --bars at the tempo, else the MIDI file's end plus the
// tail, else four seconds. False, with the reason, when the length is not
// finite, exceeds kMaxSeconds or does not fit a sample count.
struct LengthRequest
{
    double seconds = -1.0; // < 0: not given
    double bars = -1.0;    // < 0: not given
    double tempo = 120.0;  // BPM in force, for bars
    double midiEnd = 0.0;  // end of the MIDI notes, 0: none
    double tail = 2.5;     // after the last note
};
bool renderLength (const LengthRequest& request, double rate, int& samples, juce::String& error);
} // namespace tessaron::render
