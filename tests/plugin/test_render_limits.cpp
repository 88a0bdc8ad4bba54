// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer refuses lengths it cannot render, and MIDI files whose times
// are not times, with one line and a non-zero exit instead of a wrong WAV.
#include <juce_audio_formats/juce_audio_formats.h>

#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A one-track Standard MIDI File: header with the division, then the track's events.
std::string midiFile (std::uint16_t division, const std::string& events)
{
    const std::string track = events + std::string ("\x00\xFF\x2F\x00", 4);
    std::string s ("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    s += (char) (division >> 8);
    s += (char) (division & 0xFF);
    s += "MTrk";
    for (int i = 3; i >= 0; --i)
        s += (char) ((track.size() >> (8 * i)) & 0xFF);
    return s + track;
}

const std::string noteNow ("\x00\x99\x24\x64", 4);
const std::string noteAfterHugeDelta ("\xFF\xFF\xFF\x7F\x99\x24\x64", 7); // 0x0FFFFFFF ticks later
} // namespace

TEST (RenderLimits, LengthsAndTimesThatCannotBeRenderedAreRefused)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-limits", "");
    ASSERT_TRUE (dir.createDirectory());
    auto path = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    auto write = [&dir] (const char* name, const std::string& bytes)
    { return dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size()); };

    ASSERT_TRUE (write ("smpte0.mid", midiFile (0xE800, noteNow)));        // -24 fps, 0 ticks per frame
    ASSERT_TRUE (write ("ppq0.mid", midiFile (0, noteNow)));               // 0 ticks per quarter note
    ASSERT_TRUE (write ("far.mid", midiFile (1, noteAfterHugeDelta)));     // a note 4 years in
    ASSERT_TRUE (write ("twohours.mid", midiFile (96, std::string ("\x00\xFF\x51\x03\x07\xA1\x20", 7)
                                                       + std::string ("\xD4\xB0\x00\x99\x24\x64", 6)))); // 7200 s in, at 120 BPM

    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] = {
        { { "--midi", path ("smpte0.mid") }, "0 ticks per frame" },
        { { "--midi", path ("ppq0.mid") }, "0 ticks per quarter note" },
        { { "--midi", path ("far.mid") }, "longer than 3600.0 s" },
        { { "--midi", path ("twohours.mid") }, "longer than 3600.0 s" },
        { { "--seconds", "2800", "--rate", "768000" }, "more than one render holds" },
        { { "--bars", "10000" }, "longer than 3600.0 s" },
        { { "--bars", "1e9999999999" }, "bad number of bars" },
        { { "--seconds", "nan" }, "bad length in seconds" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args { "-o", path ("out.wav") };
        args.addArray (c.args);
        const auto r = runRender (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        // The reason on the first line (option errors add the usage below it).
        const auto first = r.output.upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (first.startsWith ("tessaron-render: ")) << r.output;
        EXPECT_TRUE (first.contains (c.says)) << r.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists()) << args.joinIntoString (" ");
        dir.getChildFile ("out.wav").deleteFile();
    }

    // The division is refused whatever the length; a note 0.5 s in renders 3 s.
    EXPECT_NE (runRender ({ "-o", path ("out.wav"), "--midi", path ("ppq0.mid"), "--seconds", "1" }).exitCode, 0);
    ASSERT_TRUE (write ("short.mid", midiFile (96, std::string ("\x60\x99\x24\x64", 4))));
    const auto fine = runRender ({ "-o", path ("out.wav"), "--midi", path ("short.mid"), "--rate", "8000", "--quiet" });
    EXPECT_EQ (fine.exitCode, 0) << fine.output;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (dir.getChildFile ("out.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    dir.deleteRecursively();
}
