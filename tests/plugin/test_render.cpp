// SPDX-License-Identifier: AGPL-3.0-or-later
// The headless renderer, run as people and scripts run it.
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
struct Result { int exitCode; juce::String output; };

Result runRender (const juce::StringArray& args)
{
    juce::StringArray cmd { TESSARON_RENDER_EXE };
    cmd.addArray (args);
    juce::ChildProcess child;
    if (! child.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "could not start" };
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return { (int) child.getExitCode(), out };
}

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
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-render", "");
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
