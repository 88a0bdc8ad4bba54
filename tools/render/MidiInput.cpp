// SPDX-License-Identifier: AGPL-3.0-or-later
#include "MidiInput.h"

#include <climits>
#include <cmath>

namespace tessaron::render
{
namespace
{
juce::String secondsText (double s) { return juce::String (s, 1) + " s"; }
} // namespace

// Works in three steps: parse the bytes, turn ticks into seconds, then merge the tracks into one
// sorted list. out and endSeconds count only when it returns true.
bool readMidi (const void* data, std::size_t size, juce::MidiMessageSequence& out, double& endSeconds,
               juce::String& error)
{
    // Emptied before any check, so a refused file leaves no events from an earlier call, and the
    // maximum taken below starts from 0.
    out.clear();
    endSeconds = 0.0;
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile mf;
    if (data == nullptr || ! mf.readFrom (in))
    {
        error = "not a Standard MIDI File";
        return false;
    }

    // The framework divides by the division's ticks when it converts to
    // seconds; 0 ticks would give infinite or undefined times (and a zero
    // division leaves the ticks standing as seconds).
    const int division = mf.getTimeFormat();
    // A negative division means SMPTE time, with the ticks per frame in its low byte: -6360 is
    // 0xE728 in 16 bits, and 0x28 gives 40 ticks.
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        error = division == 0 ? "MIDI file has 0 ticks per quarter note"
                              : "MIDI file has SMPTE time with 0 ticks per frame";
        return false;
    }
    mf.convertTimestampTicksToSeconds();

    // Merged only after the conversion: the times are now seconds, so every track joins with no
    // offset.
    for (int t = 0; t < mf.getNumTracks(); ++t)
        out.addSequence (*mf.getTrack (t), 0.0);
    out.sort();
    // Runs over all events, not just notes, so a tempo or end-of-track event after the last note
    // moves endSeconds too.
    for (const auto* e : out)
    {
        const double at = e->message.getTimeStamp();
        if (! std::isfinite (at) || at < 0.0)
        {
            out.clear();
            error = "MIDI file has an event at a time that is not a number of seconds";
            return false;
        }
        endSeconds = std::max (endSeconds, at);
    }
    return true;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& out, double& endSeconds, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        error = "cannot read MIDI file " + file.getFullPathName();
        return false;
    }
    if (! readMidi (bytes.getData(), bytes.getSize(), out, endSeconds, error))
    {
        // readMidi() sees only bytes, so the path is added here.
        error << ": " << file.getFullPathName();
        return false;
    }
    return true;
}

bool renderLength (const LengthRequest& r, double rate, int& samples, juce::String& error)
{
    double seconds = 4.0;
    juce::String from = "the length";
    if (r.seconds >= 0.0)
        seconds = r.seconds;
    else if (r.bars >= 0.0)
    {
        // 8 bars at 120 BPM are 8 * 4 * 60 / 120 = 16 s. The floor of 1 BPM keeps a zero tempo
        // from dividing by zero.
        seconds = r.bars * 4.0 * 60.0 / std::max (1.0, r.tempo);
        from = juce::String (r.bars) + " bars at " + juce::String (r.tempo, 1) + " BPM";
    }
    else if (r.midiEnd > 0.0)
    {
        seconds = r.midiEnd + r.tail;
        from = "the MIDI file (its last event at " + secondsText (r.midiEnd) + ")";
    }

    // Comes before the limit below, because NaN would pass that comparison.
    if (! std::isfinite (seconds) || seconds < 0.0 || ! std::isfinite (rate) || rate <= 0.0)
    {
        error = "cannot render " + from + ": not a length";
        return false;
    }
    if (seconds > kMaxSeconds)
    {
        error = "cannot render " + from + ": " + secondsText (seconds) + " is longer than " + secondsText (kMaxSeconds);
        return false;
    }
    const double n = std::round (seconds * rate);
    // Length and rate can each be allowed and still be too much together: 3600 s at 768000 Hz is
    // 2764800000 samples, above INT_MAX. The cast below is defined only after this test.
    if (n > (double) INT_MAX)
    {
        error = "cannot render " + secondsText (seconds) + " at " + juce::String (rate, 0) + " Hz: "
              + juce::String (n, 0) + " samples is more than one render holds (" + juce::String (INT_MAX) + ")";
        return false;
    }
    samples = (int) n;
    return true;
}
} // namespace tessaron::render
