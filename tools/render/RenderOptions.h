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
    bool demo = false;  // play every instrument of the note map in turn, then a short beat
    bool quiet = false;
};

juce::String usage();
bool parseOptions (int argc, char** argv, Options& opts, juce::String& error);

// Renders as the options say; returns the exit code and a one-line message
// (the error, or what was written).
int run (const Options& opts, juce::String& message);
} // namespace tessaron::render
