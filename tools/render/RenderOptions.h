// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::render
{
struct Options
{
    juce::File output;
    double rate = 48000.0;
    int block = 512;
    double seconds = -1.0; // < 0: not given
    juce::File midi;
    juce::File stems;
    juce::File state;
    juce::File saveState;
    int preset = -1;           // load this preset before playing (after --state)
    double bars = -1.0;        // length in 4/4 bars at the tempo in force
    bool start = false;        // press START/STOP before the first block
    double hostBpm = -1.0;     // a playing host transport at this tempo ...
    double hostPpq = 0.0;      // ... from this song position
    bool sync = false;         // DAW sync on
    int shuffle = -1;          // 0..6: set the shuffle; < 0: as the state or preset has it
    bool midiControl = false;  // program change and key-switch notes of --midi work the machine
    juce::String savePreset;   // save the machine as a user preset of this name
    juce::File midiOut;        // write the rhythm as a MIDI clip ...
    int clip = 0;              // ... of this kind: 0 PLAY, 1 1st, 2 2nd, 3 PLAY-1st-2nd
    bool demo = false;  // play every instrument of the note map in turn, then a short beat
    bool quiet = false;
    bool floatSamples = false; // 32-bit float WAVs instead of 24-bit, keeping overs

    juce::String info;         // --help or --version: print this and exit, render nothing
    bool showUsage = false;    // the refusal is about how the command is written: show the usage too
};

juce::String usage();
juce::String help();        // the usage and every option, one a line
juce::String versionText(); // "tessaron-render 1.3.1" and a new line
bool parseOptions (int argc, char** argv, Options& opts, juce::String& error);

// Parses the command line (arguments in UTF-8). False, with a one-line reason,
// when the options are refused; true with opts.info set for --help and --version.

// Renders as the options say; returns the exit code (2 for a preset that
// does not exist, 1 for a failure) and a one-line message
// (the error, or what was written and the main output's sample peak), and
// a one-line warning when the main output was clipped (else empty).
int run (const Options& opts, juce::String& message, juce::String& warning);
} // namespace tessaron::render
