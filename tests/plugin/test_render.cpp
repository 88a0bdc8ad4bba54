// SPDX-License-Identifier: AGPL-3.0-or-later
// The headless renderer, run as people and scripts run it.
#include <random>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "RenderSupport.h"
#include "Sanitized.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& f, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    if (reader == nullptr)
        return nullptr;
    if (rate != nullptr)
        *rate = reader->sampleRate;
    auto b = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (b.get(), 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

class Render : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-render-" + juce::String::toHexString ((juce::int64) std::random_device{}()), "");
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }
    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }
    juce::File dir;
};
} // namespace

TEST_F (Render, BadInputGivesOneClearLineAndNonZeroExit)
{
    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] = {
        { { "--seconds", "1" }, "output file is required" },
        { { "-o", path ("a.wav"), "--rate", "fast" }, "bad sample rate" },
        { { "-o", path ("a.wav"), "--block", "0" }, "bad block size" },
        { { "-o", path ("a.wav"), "--seconds" }, "missing value" },
        { { "-o", path ("a.wav"), "--midi", path ("none.mid") }, "cannot read MIDI file" },
        { { "-o", path ("a.wav"), "--state", path ("none.state") }, "cannot read state file" },
        { { "-o", path ("a.wav"), "--sync" }, "needs a host transport" },
        { { "-o", path ("a.wav"), "--host", "abc" }, "bad host transport" },
        { { "-o", path ("a.wav"), "--frobnicate" }, "unknown option" },
        { { "-o", path ("a.wav"), "--shuffle", "7" }, "bad shuffle (0-6)" },
        { { "-o", path ("a.wav"), "--shuffle", "2.5" }, "bad shuffle (0-6)" },
    };
    dir.getChildFile ("junk.mid").replaceWithText ("not midi");
    for (const auto& c : cases)
    {
        const auto r = runRender (c.args);
        EXPECT_NE (r.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.output.contains (c.says)) << r.output;
        EXPECT_TRUE (r.output.startsWith ("tessaron-render: ")) << r.output;
    }
    const auto junk = runRender ({ "-o", path ("a.wav"), "--midi", path ("junk.mid") });
    EXPECT_NE (junk.exitCode, 0);
    EXPECT_TRUE (junk.output.contains ("not a Standard MIDI File")) << junk.output;
    EXPECT_FALSE (dir.getChildFile ("a.wav").exists());
}

TEST_F (Render, PresetPlaysAndStateRoundTripsExactly)
{
    // Play factory rhythm 243 for two bars and keep the state a host would save.
    auto r = runRender ({ "-o", path ("first.wav"), "--preset", "243", "--start", "--bars", "2", "--rate", "44100",
                          "--save-state", path ("song.state"), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    double rate = 0.0;
    auto first = readWav (dir.getChildFile ("first.wav"), &rate);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (first->getNumChannels(), 2);
    EXPECT_EQ (first->getNumSamples(), (int) std::llround (2 * 4 * 60.0 / 180.0 * 44100.0)); // 180 BPM
    EXPECT_GT (first->getMagnitude (0, 0, first->getNumSamples()), 0.05f);

    // The restored song plays the same rhythm with the same sounds.
    r = runRender ({ "-o", path ("second.wav"), "--state", path ("song.state"), "--start", "--bars", "2",
                     "--rate", "44100", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto second = readWav (dir.getChildFile ("second.wav"));
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->getNumSamples(), first->getNumSamples());
    float worst = 0.0f;
    for (int i = 0; i < first->getNumSamples(); ++i)
        worst = std::max (worst, std::abs (first->getSample (0, i) - second->getSample (0, i)));
    EXPECT_LT (worst, 1e-6f);
}

TEST_F (Render, OverwritesAnExistingOutputInPlace)
{
    // A longer file is cut to the new render, and the path is written through, not
    // deleted and made anew (it may be a device such as /dev/null): a second name for
    // the same file sees the new render.
    const auto out = dir.getChildFile ("old.wav");
    const auto alias = dir.getChildFile ("alias.wav");
    juce::MemoryBlock junk (1 << 20);
    junk.fillWith (0x5a);
    ASSERT_TRUE (out.replaceWithData (junk.getData(), junk.getSize()));
    ASSERT_EQ (::link (out.getFullPathName().toRawUTF8(), alias.getFullPathName().toRawUTF8()), 0);

    const auto r = runRender ({ "-o", out.getFullPathName(), "--seconds", "0.1", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto wav = readWav (alias);
    ASSERT_NE (wav, nullptr);
    EXPECT_EQ (wav->getNumSamples(), 4800);
    EXPECT_LT (alias.getSize(), 4800 * 6 + 1024); // 24-bit stereo and a header, no old bytes behind it
}

TEST_F (Render, HostSyncAndStems)
{
    auto r = runRender ({ "-o", path ("mix.wav"), "--preset", "1", "--host", "120:0", "--sync", "--bars", "1",
                          "--stems", path ("stems"), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto mix = readWav (dir.getChildFile ("mix.wav"));
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->getNumSamples(), 96000); // one bar at the host's 120 BPM
    EXPECT_EQ (mix->getMagnitude (0, 0, mix->getNumSamples()), 0.0f); // every group on its own output

    auto files = dir.getChildFile ("stems").findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 10);
    files.sort();
    auto bd = readWav (files[0]);
    ASSERT_NE (bd, nullptr);
    EXPECT_TRUE (files[0].getFileName().contains ("Bass_Drum"));
    // Berlin Warehouse: bass drum on every beat, the first at the song's start.
    EXPECT_GT (bd->getMagnitude (0, 0, 2000), 0.05f);
    EXPECT_GT (bd->getMagnitude (0, 24000, 2000), 0.05f);
    auto cowbell = readWav (files[7]);
    ASSERT_NE (cowbell, nullptr);
    EXPECT_EQ (cowbell->getMagnitude (0, 0, cowbell->getNumSamples()), 0.0f);
}

TEST_F (Render, ShuffleAndMidiControlFromTheCommandLine)
{
    // --shuffle swings the rhythm and its clip, and the song keeps it.
    auto r = runRender ({ "-o", path ("s.wav"), "--preset", "1", "--shuffle", "4", "--seconds", "0.1",
                          "--save-state", path ("s.state"), "--midi-out", path ("s.mid") });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock state;
    ASSERT_TRUE (dir.getChildFile ("s.state").loadFileAsData (state));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    bool found = false;
    for (auto* c : xml->getChildIterator())
        if (c->getStringAttribute ("id") == "shuffle")
            found = c->getDoubleAttribute ("value") == 4.0;
    EXPECT_TRUE (found);
    juce::FileInputStream in (dir.getChildFile ("s.mid"));
    juce::MidiFile mf;
    ASSERT_TRUE (mf.readFrom (in));
    bool late = false;
    for (int t = 0; t < mf.getNumTracks(); ++t)
        for (auto* e : *mf.getTrack (t))
            late = late || (e->message.isNoteOn() && (int) e->message.getTimeStamp() % 240 == 80);
    EXPECT_TRUE (late) << "a second sixteenth 4 x 20 ticks late";

    // --midi-control: a program change in the MIDI file loads rhythm 8.
    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::programChange (1, 7), 0.0);
    seq.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 960.0);
    juce::MidiFile pc;
    pc.setTicksPerQuarterNote (960);
    pc.addTrack (seq);
    {
        juce::FileOutputStream out (dir.getChildFile ("pc.mid"));
        ASSERT_TRUE (pc.writeTo (out));
    }
    for (bool on : { false, true })
    {
        juce::StringArray args { "-o", path ("pc.wav"), "--midi", path ("pc.mid"), "--save-state", path ("pc.state") };
        if (on)
            args.add ("--midi-control");
        r = runRender (args);
        ASSERT_EQ (r.exitCode, 0) << r.output;
        juce::MemoryBlock saved;
        ASSERT_TRUE (dir.getChildFile ("pc.state").loadFileAsData (saved));
        const auto song = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (song, nullptr);
        EXPECT_EQ (song->getStringAttribute ("presetName"), on ? "Peak Time" : "Berlin Warehouse") << on;
    }
}

TEST_F (Render, ExportsTheRhythmAsAMidiClipAndSavesPresets)
{
    auto r = runRender ({ "-o", path ("x.wav"), "--preset", "1", "--seconds", "0.1", "--midi-out", path ("clip.mid"),
                          "--clip", "PLAY-1st-2nd" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("Tessaron Berlin Warehouse")) << r.output;
    juce::FileInputStream in (dir.getChildFile ("clip.mid"));
    juce::MidiFile mf;
    ASSERT_TRUE (mf.readFrom (in));
    EXPECT_EQ (mf.getTimeFormat(), 960);
    int notes = 0;
    for (int t = 0; t < mf.getNumTracks(); ++t)
        for (auto* e : *mf.getTrack (t))
            notes += e->message.isNoteOn() ? 1 : 0;
    EXPECT_GT (notes, 40); // three patterns of a busy rhythm

    EXPECT_NE (runRender ({ "-o", path ("x.wav"), "--clip", "7" }).exitCode, 0);

    // --save-preset writes a user preset into this user's presets folder.
    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
    r = runRender ({ "-o", path ("x.wav"), "--preset", "243", "--seconds", "0.1", "--save-preset", " My Beat " });
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto saved = dir.getChildFile (".config/Quillfield/Tessaron/Presets/My Beat.vxpreset");
    ASSERT_TRUE (saved.existsAsFile()) << r.output;
    EXPECT_TRUE (saved.loadFileAsString().contains ("name=\"My Beat\""));
}

namespace
{
// Every sound at once, accented, a few times over: far above full scale.
void writeLoudMidi (const juce::File& file)
{
    juce::MidiMessageSequence seq;
    for (int hit = 0; hit < 4; ++hit)
        for (int note : { 36, 38, 41, 45, 48, 49, 56, 62, 63, 64, 75, 39 })
            seq.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), hit * 0.25);
    juce::MidiFile mf;
    mf.setTicksPerQuarterNote (960);
    mf.addTrack (seq);
    file.deleteFile();
    juce::FileOutputStream out (file);
    mf.writeTo (out);
}
} // namespace

TEST_F (Render, ReportsThePeakWarnsOfClippingAndFloatKeepsTheOvers)
{
    // An ordinary rhythm: its sample peak, no warning.
    auto r = runRender ({ "-o", path ("calm.wav"), "--preset", "1", "--start", "--bars", "1" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto calm = readWav (dir.getChildFile ("calm.wav"));
    ASSERT_NE (calm, nullptr);
    const float calmPeak = calm->getMagnitude (0, 0, calm->getNumSamples());
    EXPECT_TRUE (r.output.contains ("; peak " + juce::String (20.0 * std::log10 (calmPeak), 1) + " dBFS")) << r.output;
    EXPECT_FALSE (r.output.contains ("warning")) << r.output;

    // Everything at once, accented: the 24-bit file clips and says how often.
    writeLoudMidi (dir.getChildFile ("loud.mid"));
    r = runRender ({ "-o", path ("loud.wav"), "--midi", path ("loud.mid"), "--seconds", "1.5", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    auto clipped = readWav (dir.getChildFile ("loud.wav"));
    ASSERT_NE (clipped, nullptr);
    EXPECT_LE (clipped->getMagnitude (0, 0, clipped->getNumSamples()), 1.0f);
    const auto warnings = juce::StringArray::fromLines (r.output.trim());
    ASSERT_EQ (warnings.size(), 1) << r.output; // --quiet leaves the warning alone, on one line
    EXPECT_TRUE (warnings[0].startsWith ("tessaron-render: warning: the main output went above full scale in "))
        << r.output;
    const int overs = warnings[0].fromFirstOccurrenceOf ("full scale in ", false, false).getIntValue();

    // --float keeps every over: as many samples above 1 as the warning counted.
    r = runRender ({ "-o", path ("float.wav"), "--midi", path ("loud.mid"), "--seconds", "1.5", "--float" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_FALSE (r.output.contains ("warning")) << r.output;
    auto kept = readWav (dir.getChildFile ("float.wav"));
    ASSERT_NE (kept, nullptr);
    ASSERT_EQ (kept->getNumSamples(), clipped->getNumSamples());
    int above = 0;
    for (int i = 0; i < kept->getNumSamples(); ++i)
        above += std::max (std::abs (kept->getSample (0, i)), std::abs (kept->getSample (1, i))) > 1.0f ? 1 : 0;
    EXPECT_GT (above, 0);
    EXPECT_EQ (above, overs);
    const float peak = kept->getMagnitude (0, 0, kept->getNumSamples());
    EXPECT_TRUE (r.output.contains ("; peak +" + juce::String (20.0 * std::log10 (peak), 1) + " dBFS")) << r.output;
    // Below full scale the two files hold the same samples (24-bit steps apart).
    for (int i = 0; i < kept->getNumSamples(); ++i)
        if (std::abs (kept->getSample (0, i)) < 0.99f)
            ASSERT_NEAR (kept->getSample (0, i), clipped->getSample (0, i), 2.0f / 8388608.0f) << i;
}

#if JUCE_LINUX
 #include <spawn.h>
 #include <sys/wait.h>

namespace
{
// Peak resident memory (kB) of one render: the kernel's high-water mark of
// the renderer's own memory (VmHWM, which starts afresh at exec), read
// every millisecond while it runs; -1 if it could not run. (The rusage of
// a spawned child would start from this test process's own size.)
long renderPeakKb (const juce::StringArray& args)
{
    std::vector<std::string> words { TESSARON_RENDER_EXE };
    for (const auto& a : args)
        words.push_back (a.toStdString());
    words.push_back ("--quiet");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    const juce::File status ("/proc/" + juce::String ((int) pid) + "/status");
    long peak = 0;
    for (;;)
    {
        int st = 0;
        const pid_t done = waitpid (pid, &st, WNOHANG);
        if (done == pid)
            return WIFEXITED (st) && WEXITSTATUS (st) == 0 ? peak : -1;
        if (done < 0)
            return -1;
        for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
            if (line.startsWith ("VmHWM:"))
                peak = std::max (peak, (long) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue());
        juce::Thread::sleep (1);
    }
}
} // namespace

// The renderer writes as it goes: thirty times the length, the same memory.
// (Kept in memory, the longer render would take 500 MB more.)
TEST_F (Render, MemoryStaysFlatInTheLength)
{
    if (kSanitized)
        GTEST_SKIP() << "AddressSanitizer's quarantine holds freed memory back, so resident memory grows with any "
                        "long run: measured in the plain build";
    const long shortKb = renderPeakKb ({ "-o", path ("short.wav"), "--preset", "251", "--start", "--seconds", "4" });
    const long longKb = renderPeakKb ({ "-o", path ("long.wav"), "--preset", "251", "--start", "--seconds", "120" });
    ASSERT_GT (shortKb, 0);
    ASSERT_GT (longKb, 0);
    EXPECT_LT (longKb, shortKb + 8 * 1024) << "4 s: " << shortKb << " kB, 120 s: " << longKb << " kB";
    auto lengthOf = [] (const juce::File& f) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        return reader != nullptr ? reader->lengthInSamples : (juce::int64) -1;
    };
    EXPECT_EQ (lengthOf (dir.getChildFile ("long.wav")), (juce::int64) 120 * 48000);
    std::printf ("  peak resident memory: 4 s %ld kB, 120 s %ld kB\n", shortKb, longKb);
}
#endif
