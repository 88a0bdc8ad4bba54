// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer, run as a process, when what it is given or where it writes
// is not as it should be: every failure is reported as one (a line and a
// non-zero exit), and a failed run destroys nothing and leaves no file that
// looks like a finished render.
#include <juce_audio_formats/juce_audio_formats.h>

#include "ProcessorFixture.h"
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::int64 wavLength (const juce::File& f)
{
    auto in = f.createInputStream();
    if (in == nullptr)
        return -1;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.release(), true));
    return reader != nullptr ? reader->lengthInSamples : (juce::int64) -1;
}

// Text written in this file as UTF-8 (a juce::String from a plain char
// pointer would take every byte for a character of its own).
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String firstLine (const juce::String& text) { return text.upToFirstOccurrenceOf ("\n", false, false); }

class RenderFailures : public ::testing::Test
{
protected:
    juce::String path (const juce::String& name) const { return home.dir.getChildFile (name).getFullPathName(); }
    juce::File file (const juce::String& name) const { return home.dir.getChildFile (name); }
    UserHome home; // the renderer's user presets go here too (it inherits HOME)
};
} // namespace

// A file size limit (as a full disk does) that falls in the last few
// kilobytes of the render: the end of the file and its final header are
// written when the files are closed, and that must not go unnoticed.
TEST_F (RenderFailures, ADiskThatFillsIsAFailureAndLeavesNoFileClaimingTheFullLength)
{
    const juce::StringArray args { "--seconds", "0.92", "--demo", "--quiet" };

    // Without the limit the file is larger than the limit below.
    auto whole = args;
    whole.addArray ({ "-o", path ("whole.wav") });
    auto r = runRender (whole);
    ASSERT_EQ (r.exitCode, 0) << r.output;
    ASSERT_GT (file ("whole.wav").getSize(), 256 * 1024);
    ASSERT_LT (file ("whole.wav").getSize(), 256 * 1024 + 16 * 1024);

    for (const char* stems : { "", "stems" })
    {
        SCOPED_TRACE (stems);
        juce::StringArray cmd { "/bin/sh", "-c", "ulimit -f 256 && exec \"$@\"", "sh", TESSARON_RENDER_EXE };
        cmd.addArray (args);
        cmd.addArray ({ "-o", path ("full.wav") });
        if (*stems != 0)
            cmd.addArray ({ "--stems", path (stems) });
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto out = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        EXPECT_EQ (child.getExitCode(), 1u) << out;
        EXPECT_TRUE (firstLine (out).startsWith ("tessaron-render: cannot write " + path ("full.wav"))) << out;
        EXPECT_FALSE (out.contains ("wrote")) << out;
        EXPECT_FALSE (file ("full.wav").exists()) << "an incomplete render was left: " << file ("full.wav").getSize() << " bytes";
    }
}

TEST_F (RenderFailures, NamesAndPathsAreUtf8)
{
    // A state saved under a non-ASCII name is read back, the output lands at
    // the name given and a preset keeps its name.
    auto r = runRender ({ "-o", path (u8 ("Überschall.wav")), "--preset", "243", "--seconds", "0.1",
                          "--save-state", path (u8 ("zustand-ä.state")), "--save-preset", u8 ("Grüße"), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (wavLength (file (u8 ("Überschall.wav"))), 4800);
    ASSERT_TRUE (file (u8 ("zustand-ä.state")).existsAsFile());
    const auto preset = home.dir.getChildFile (u8 (".config/Quillfield/Tessaron/Presets/Grüße.vxpreset"));
    ASSERT_TRUE (preset.existsAsFile());
    const auto xml = juce::parseXML (preset);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), u8 ("Grüße"));

    r = runRender ({ "-o", path ("wieder.wav"), "--state", path (u8 ("zustand-ä.state")), "--seconds", "0.1" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.startsWith ("wrote " + path ("wieder.wav"))) << r.output;

    // Bytes that are not UTF-8 (a Latin-1 name) are refused, not guessed at;
    // the shell passes the byte, which a juce::String would re-encode.
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "/bin/sh", "-c", "exec \"$0\" -o \"$(printf '%s\\374.wav' \"$1\")\"",
                                                  TESSARON_RENDER_EXE, path ("latin") },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto out = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 2u) << out;
    EXPECT_TRUE (out.startsWith ("tessaron-render: the value after -o is not UTF-8 text")) << out;
    EXPECT_EQ (home.dir.findChildFiles (juce::File::findFiles, false, "latin*").size(), 0);

    // A sequence cut short at the end of an argument (a lead byte and no more).
    juce::ChildProcess cut;
    ASSERT_TRUE (cut.start (juce::StringArray { "/bin/sh", "-c", "exec \"$0\" -o \"$1\" --save-preset \"$(printf 'Gr\\330')\"",
                                                TESSARON_RENDER_EXE, path ("cut.wav") },
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto cutOut = cut.readAllProcessOutput();
    ASSERT_TRUE (cut.waitForProcessToFinish (60000));
    EXPECT_EQ (cut.getExitCode(), 2u) << cutOut;
    EXPECT_TRUE (cutOut.startsWith ("tessaron-render: the value after --save-preset is not UTF-8 text")) << cutOut;
    EXPECT_FALSE (file ("cut.wav").exists());
}

TEST_F (RenderFailures, AStateFileThatIsNotOneIsRefused)
{
    auto r = runRender ({ "-o", path ("good.wav"), "--preset", "243", "--seconds", "0.1", "--save-state",
                          path ("good.state"), "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock good;
    ASSERT_TRUE (file ("good.state").loadFileAsData (good));
    ASSERT_GT (good.getSize(), 500u);
    ASSERT_TRUE (file ("head.state").replaceWithData (good.getData(), 500));
    ASSERT_TRUE (file ("tail.state").replaceWithData (good.begin() + 8, good.getSize() - 8));
    ASSERT_TRUE (file ("empty.state").create());
    ASSERT_TRUE (file ("text.state").replaceWithText ("root:x:0:0:root:/root:/bin/bash\n"));
    ASSERT_TRUE (file ("other.state").replaceWithData (good.getData(), good.getSize()));
    {
        // The same frame around somebody else's document.
        juce::MemoryBlock other;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), other);
        ASSERT_TRUE (file ("other.state").replaceWithData (other.getData(), other.getSize()));
    }
    // Far larger than any state, sparse: it is refused by its size, unread.
    {
        juce::FileOutputStream huge (file ("huge.state"));
        ASSERT_TRUE (huge.openedOk());
        ASSERT_TRUE (huge.write (good.getData(), good.getSize()));
    }
    ASSERT_EQ (::truncate (file ("huge.state").getFullPathName().toRawUTF8(), (off_t) 3 << 30), 0);

    struct Case { const char* name; const char* says; };
    const Case cases[] = {
        { "head.state", "not a Tessaron state file" },
        { "tail.state", "not a Tessaron state file" },
        { "empty.state", "not a Tessaron state file" },
        { "text.state", "not a Tessaron state file" },
        { "other.state", "not a Tessaron state file" },
        { "huge.state", "larger than any state" },
        { ".", "cannot read state file" },
    };
    for (const auto& c : cases)
    {
        r = runRender ({ "-o", path ("out.wav"), "--state", path (c.name), "--seconds", "0.1" });
        EXPECT_EQ (r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_TRUE (firstLine (r.output).startsWith ("tessaron-render: ")) << r.output;
        EXPECT_TRUE (r.output.contains (c.says)) << c.name << ": " << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_FALSE (file ("out.wav").exists()) << c.name;
    }

    // The good one is still taken.
    r = runRender ({ "-o", path ("out.wav"), "--state", path ("good.state"), "--seconds", "0.1", "--quiet" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (wavLength (file ("out.wav")), 4800);
}

// Every file of a run is opened before any is cut: a stem that cannot be
// written leaves the previous render at the main output as it was.
TEST_F (RenderFailures, AStemThatCannotBeWrittenLeavesThePreviousRender)
{
    auto r = runRender ({ "-o", path ("mix.wav"), "--preset", "1", "--start", "--seconds", "0.5", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::MemoryBlock before;
    ASSERT_TRUE (file ("mix.wav").loadFileAsData (before));

    // The snare's stem path is taken by a folder, which nobody (root
    // included) can open as a file.
    ASSERT_TRUE (file ("stems/02-Snare_Drum.wav").createDirectory());
    r = runRender ({ "-o", path ("mix.wav"), "--preset", "2", "--seconds", "1", "--stems", path ("stems") });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (firstLine (r.output).startsWith ("tessaron-render: cannot write " + path ("stems/02-Snare_Drum.wav")))
        << r.output;
    juce::MemoryBlock after;
    ASSERT_TRUE (file ("mix.wav").loadFileAsData (after));
    EXPECT_EQ (after.getSize(), before.getSize());
    EXPECT_TRUE (after == before);
    // The stem opened before the failing one was made new here: it is gone again.
    EXPECT_FALSE (file ("stems/01-Bass_Drum.wav").exists());

    // A folder of its own at the main output: refused, nothing made.
    ASSERT_TRUE (file ("taken.wav").createDirectory());
    r = runRender ({ "-o", path ("taken.wav"), "--seconds", "0.1", "--stems", path ("fresh") });
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_EQ (file ("fresh").findChildFiles (juce::File::findFiles, false).size(), 0);
}

TEST_F (RenderFailures, OptionsThatCannotBeMetAreRefusedWithOneLine)
{
    struct Case { juce::StringArray args; int exitCode; const char* says; };
    const Case cases[] = {
        { { "--preset", "999" }, 2, "there is no preset 999" },
        { { "--preset", "401" }, 2, "there is no preset 401" }, // no user presets in this home
        { { "--clip", "1" }, 2, "--clip needs --midi-out" },
        { { "--clip", "PLAY", "--seconds", "0.1" }, 2, "--clip needs --midi-out" },
        { { "--rate", "48\n000\r" }, 2, "bad sample rate: 48\\x0a000\\x0d" }, // an argument's line break stays on the line
    };
    for (const auto& c : cases)
    {
        juce::StringArray args { "-o", path ("out.wav") };
        args.addArray (c.args);
        const auto r = runRender (args);
        EXPECT_EQ (r.exitCode, c.exitCode) << args.joinIntoString (" ") << ": " << r.output;
        EXPECT_TRUE (r.output.startsWith (juce::String ("tessaron-render: ") + c.says)) << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trim()).size(), 1) << r.output;
        EXPECT_FALSE (file ("out.wav").exists()) << args.joinIntoString (" ");
    }

    // The last preset there is, with one user preset saved.
    auto r = runRender ({ "-o", path ("out.wav"), "--seconds", "0.1", "--save-preset", "Mine", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    r = runRender ({ "-o", path ("out.wav"), "--preset", "401", "--seconds", "0.1" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    r = runRender ({ "-o", path ("out.wav"), "--preset", "402", "--seconds", "0.1" });
    EXPECT_EQ (r.exitCode, 2) << r.output;
    EXPECT_TRUE (r.output.contains ("401-401 user")) << r.output;
}

// Nothing but a write that does not go through is a failure: a device that
// takes every byte and cannot seek is written as before, and stays a device.
TEST_F (RenderFailures, ADeviceThatCannotSeekIsNoFailure)
{
    const auto r = runRender ({ "-o", "/dev/null", "--demo", "--seconds", "0.5", "--stems", path ("stems"), "--quiet" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (r.output, "");
    struct stat st {};
    ASSERT_EQ (::stat ("/dev/null", &st), 0);
    EXPECT_TRUE (S_ISCHR (st.st_mode));
    EXPECT_EQ (wavLength (file ("stems/01-Bass_Drum.wav")), 24000);
}

TEST_F (RenderFailures, SavedFilesGetTheirFoldersMade)
{
    const auto r = runRender ({ "-o", path ("a/out.wav"), "--seconds", "0.1", "--save-state", path ("b/c/song.state"),
                                "--midi-out", path ("d/clip.mid"), "--clip", "2", "--quiet" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    EXPECT_EQ (wavLength (file ("a/out.wav")), 4800);
    EXPECT_GT (file ("b/c/song.state").getSize(), 100);
    EXPECT_GT (file ("d/clip.mid").getSize(), 14);
}

TEST (RenderHelp, ListsEveryOptionAndTheVersion)
{
    const auto version = runRender ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, "tessaron-render " TESSARON_TEST_VERSION "\n");

    const auto help = runRender ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_EQ (runRender ({ "-h" }).output, help.output);
    // Every option the renderer takes, with how it is written in the help.
    const char* options[] = { "-o FILE.wav", "--rate HZ", "--block N", "--seconds S", "--bars B", "--midi FILE.mid",
                              "--stems DIR", "--state FILE", "--save-state FILE", "--preset N", "--start",
                              "--host BPM[:PPQ]", "--sync", "--save-preset NAME", "--midi-out FILE.mid",
                              "--clip KIND", "--demo", "--float", "--quiet", "--version", "-h, --help" };
    const auto lines = juce::StringArray::fromLines (help.output);
    for (const char* option : options)
    {
        bool described = false;
        for (const auto& line : lines)
            described = described || (line.startsWith (juce::String ("  ") + option + " ") && line.length() > 24);
        EXPECT_TRUE (described) << option << " is not described in\n" << help.output;
    }
}
