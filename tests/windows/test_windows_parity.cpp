// SPDX-License-Identifier: AGPL-3.0-or-later
// The Windows x64 build against the Linux build of the same sources. Runs on
// Linux: the Windows programs of the cross build (make windows) run under
// Wine, the Linux ones natively, with the same arguments, and what they write
// is compared. Without a Windows build or without Wine every test is skipped
// and says why.
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
const juce::File sourceDir { TESSARON_SOURCE_DIR };
const juce::File linuxRender { TESSARON_LINUX_RENDER };
const juce::File linuxReport { TESSARON_LINUX_HOSTREPORT };
const juce::File linuxBundle { TESSARON_LINUX_BUNDLE };
const juce::File wineRun = sourceDir.getChildFile ("cmake/windows/wine-run");

// The Windows build to check, named by scripts/test-windows (make
// test-windows), which builds both sides from the same sources first. Not
// guessed: a Windows build left over from older sources would differ for
// that reason alone.
juce::File windowsBuild()
{
    if (const char* dir = std::getenv ("TESSARON_WIN_BUILD"); dir != nullptr && *dir != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (dir);
    return {};
}

juce::File winRender() { return windowsBuild().getChildFile ("tessaron-render.exe"); }
juce::File winReport() { return windowsBuild().getChildFile ("tessaron-hostreport.exe"); }
juce::File winBundle() { return windowsBuild().getChildFile ("Tessaron.vst3"); }

// Why the Windows side cannot run here, or empty when it can.
juce::String missingWindowsSide()
{
    if (windowsBuild() == juce::File())
        return "the Windows leg runs with `make test-windows` (or set TESSARON_WIN_BUILD to a Windows build of these sources)";
    for (const auto& f : { winRender(), winReport(), winBundle().getChildFile ("Contents/x86_64-win/Tessaron.vst3") })
        if (! f.exists())
            return "no Windows build (" + f.getFullPathName() + " is missing): run `make windows`";
    if (std::system ("command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1 || test -x /usr/lib/wine/wine64") != 0)
        return "Wine is not installed (scripts/setup-windows installs it)";
    return {};
}

#define SKIP_WITHOUT_WINDOWS()                                   \
    if (const auto why = missingWindowsSide(); why.isNotEmpty()) \
        GTEST_SKIP() << why.toStdString()

juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

// Wine shows the Linux file system as drive Z:.
juce::String windowsPath (const juce::File& f) { return "Z:" + f.getFullPathName().replaceCharacter ('/', '\\'); }

struct Outcome
{
    int status;
    juce::String output;
};

Outcome runShell (const juce::String& command, const juce::File& log)
{
    const auto full = command + " > " + quoted (log.getFullPathName()) + " 2>&1";
    const int status = std::system (full.toRawUTF8());
    return { status, log.loadFileAsString() };
}

// A scratch folder per test, with a home of its own for the Linux programs
// so that user presets never land in the real ~/.config.
class WindowsParity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A random part keeps two runs on one machine (two clones' CI) out of
        // each other's files.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tessaron-winparity")
                  .getChildFile (juce::String (info->name()).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                 + "-" + juce::String::toHexString ((juce::int64) std::random_device{}()));
        dir.deleteRecursively();
        ASSERT_TRUE (dir.getChildFile ("home").createDirectory());
    }
    void TearDown() override
    {
        if (! HasFailure())
            dir.deleteRecursively();
    }

    // Runs a Linux program with files of the scratch folder as arguments.
    Outcome runLinux (const juce::File& exe, const juce::StringArray& args, const juce::String& tag)
    {
        juce::String cmd = "HOME=" + quoted (dir.getChildFile ("home").getFullPathName()) + " XDG_CONFIG_HOME= "
                           + quoted (exe.getFullPathName());
        for (const auto& a : args)
            cmd << " " << quoted (a);
        return runShell (cmd, dir.getChildFile (tag + ".log"));
    }

    // Runs a Windows program under Wine; `args` name files by their Linux path
    // where they start with '/', which become Windows paths.
    Outcome runWindows (const juce::File& exe, const juce::StringArray& args, const juce::String& tag)
    {
        juce::String cmd = quoted (wineRun.getFullPathName()) + " " + quoted (exe.getFullPathName());
        for (const auto& a : args)
            cmd << " " << quoted (a.startsWithChar ('/') ? windowsPath (juce::File (a)) : a);
        return runShell (cmd, dir.getChildFile (tag + ".log"));
    }

    juce::String file (const juce::String& name) const { return dir.getChildFile (name).getFullPathName(); }

    juce::File dir;
};

struct Wav
{
    double rate = 0.0;
    int bits = 0;
    juce::AudioBuffer<float> audio;
};

std::optional<Wav> readWav (const juce::File& f)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (f), true));
    if (reader == nullptr)
        return std::nullopt;
    Wav w;
    w.rate = reader->sampleRate;
    w.bits = (int) reader->bitsPerSample;
    w.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&w.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return w;
}

struct Difference
{
    float maxAbs = 0.0f;
    float peak = 0.0f;
    int worstChannel = -1, worstSample = -1;
};

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (c, i), y = b.getSample (c, i);
            d.peak = std::max (d.peak, std::abs (x));
            if (const float e = std::abs (x - y); e > d.maxAbs)
            {
                d.maxAbs = e;
                d.worstChannel = c;
                d.worstSample = i;
            }
        }
    return d;
}

// The two builds run the same single-precision synthesis from the same
// compiler, but each with its platform's own maths library (glibc against
// MinGW-w64's and the Windows C runtime), whose exp, sin, pow or tan may
// differ in the last bit. Such a difference stays within a few steps of a
// 24-bit sample; a real fault (a missing or shifted hit, a wrong tuning, a
// voice that differs, one changed constant) is larger by orders.
constexpr float kRoundingTolerance = 8.0f / 8388608.0f; // 8 steps of 24 bits

void expectSameAudio (const juce::File& linuxWav, const juce::File& windowsWav, const juce::String& what)
{
    const auto a = readWav (linuxWav), b = readWav (windowsWav);
    ASSERT_TRUE (a.has_value()) << "cannot read " << linuxWav.getFullPathName();
    ASSERT_TRUE (b.has_value()) << "cannot read " << windowsWav.getFullPathName();
    EXPECT_EQ (a->rate, b->rate) << what;
    EXPECT_EQ (a->bits, b->bits) << what;
    ASSERT_EQ (a->audio.getNumChannels(), b->audio.getNumChannels()) << what;
    ASSERT_EQ (a->audio.getNumSamples(), b->audio.getNumSamples()) << what;
    const auto d = compare (a->audio, b->audio);
    // A silent pair would match trivially.
    EXPECT_GT (d.peak, 0.05f) << what << ": the Linux render is (nearly) silent";
    EXPECT_LE (d.maxAbs, kRoundingTolerance)
        << what << ": largest difference " << d.maxAbs << " at channel " << d.worstChannel << ", sample "
        << d.worstSample << " (peak " << d.peak << ")";
    std::printf ("[ compared ] %s: %d samples x %d channels, peak %.4f, largest difference %.3g\n",
                 what.toRawUTF8(), a->audio.getNumSamples(), a->audio.getNumChannels(), d.peak, d.maxAbs);
}
} // namespace

// The renderer on both platforms, for cases that between them reach every
// voice, the sequencer on its own clock and on the host's, other rates and
// block sizes, and the per-sound outputs.
TEST_F (WindowsParity, RendersMatchLinuxWithinFloatRounding)
{
    SKIP_WITHOUT_WINDOWS();
    struct Case { const char* name; juce::StringArray args; };
    const Case cases[] = {
        { "preset1", { "--preset", "1", "--start", "--bars", "2" } },
        { "demo", { "--demo" } },
        { "preset250_44k1_odd_blocks", { "--preset", "250", "--start", "--bars", "2", "--rate", "44100", "--block", "77" } },
        { "preset37_host_sync", { "--preset", "37", "--sync", "--host", "133:3.5", "--bars", "2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto lin = file (juce::String (c.name) + "-linux.wav"), win = file (juce::String (c.name) + "-windows.wav");
        auto args = c.args;
        args.insert (0, "--quiet");
        auto largs = args, wargs = args;
        largs.addArray ({ "-o", lin });
        wargs.addArray ({ "-o", win });
        const auto l = runLinux (linuxRender, largs, juce::String (c.name) + "-linux");
        ASSERT_EQ (l.status, 0) << l.output;
        const auto w = runWindows (winRender(), wargs, juce::String (c.name) + "-windows");
        ASSERT_EQ (w.status, 0) << w.output;
        expectSameAudio (juce::File (lin), juce::File (win), c.name);
    }

    // Per-sound outputs: the same ten stems.
    const auto l = runLinux (linuxRender, { "--quiet", "--demo", "-o", file ("stems-linux.wav"), "--stems", file ("stems-linux") }, "stems-linux");
    ASSERT_EQ (l.status, 0) << l.output;
    const auto w = runWindows (winRender(), { "--quiet", "--demo", "-o", file ("stems-windows.wav"), "--stems", file ("stems-windows") }, "stems-windows");
    ASSERT_EQ (w.status, 0) << w.output;
    const auto stems = dir.getChildFile ("stems-linux").findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (stems.size(), 10);
    for (const auto& s : stems)
    {
        const auto other = dir.getChildFile ("stems-windows").getChildFile (s.getFileName());
        ASSERT_TRUE (other.existsAsFile()) << other.getFullPathName();
        const auto a = readWav (s), b = readWav (other);
        ASSERT_TRUE (a && b);
        ASSERT_EQ (a->audio.getNumSamples(), b->audio.getNumSamples()) << s.getFileName();
        EXPECT_LE (compare (a->audio, b->audio).maxAbs, kRoundingTolerance) << s.getFileName();
    }
}

// "Linux and Windows builds write and read the same bytes": the state that
// one platform saves is byte for byte the other's, and each restores the
// other's to the same sound.
TEST_F (WindowsParity, SavedStatesAreTheSameBytesAndCrossLoad)
{
    SKIP_WITHOUT_WINDOWS();
    const juce::StringArray args { "--quiet", "--preset", "123", "--start", "--bars", "1" };
    auto la = args, wa = args;
    la.addArray ({ "-o", file ("a-linux.wav"), "--save-state", file ("linux.state") });
    wa.addArray ({ "-o", file ("a-windows.wav"), "--save-state", file ("windows.state") });
    ASSERT_EQ (runLinux (linuxRender, la, "save-linux").status, 0);
    ASSERT_EQ (runWindows (winRender(), wa, "save-windows").status, 0);

    juce::MemoryBlock ls, ws;
    ASSERT_TRUE (dir.getChildFile ("linux.state").loadFileAsData (ls));
    ASSERT_TRUE (dir.getChildFile ("windows.state").loadFileAsData (ws));
    EXPECT_GT (ls.getSize(), 64u);
    EXPECT_TRUE (ls == ws) << "Linux wrote " << ls.getSize() << " bytes, Windows " << ws.getSize();

    // Each platform plays the other's state.
    const juce::StringArray play { "--quiet", "--start", "--bars", "1" };
    auto lp = play, wp = play;
    lp.addArray ({ "--state", file ("windows.state"), "-o", file ("b-linux.wav") });
    wp.addArray ({ "--state", file ("linux.state"), "-o", file ("b-windows.wav") });
    ASSERT_EQ (runLinux (linuxRender, lp, "load-linux").status, 0);
    ASSERT_EQ (runWindows (winRender(), wp, "load-windows").status, 0);
    expectSameAudio (dir.getChildFile ("b-linux.wav"), dir.getChildFile ("b-windows.wav"), "cross-loaded state");
}

// MIDI clips (the files the panel's MIDI key drags out or saves) are the
// same bytes on both platforms, for every clip kind.
TEST_F (WindowsParity, MidiClipFilesAreTheSameBytes)
{
    SKIP_WITHOUT_WINDOWS();
    for (const char* kind : { "0", "1", "2", "3" })
    {
        SCOPED_TRACE (kind);
        const auto lin = dir.getChildFile (juce::String ("clip") + kind + "-linux.mid");
        const auto win = dir.getChildFile (juce::String ("clip") + kind + "-windows.mid");
        const juce::StringArray args { "--quiet", "--preset", "312", "--seconds", "0", "--clip", kind };
        auto la = args, wa = args;
        la.addArray ({ "-o", file ("c-linux.wav"), "--midi-out", lin.getFullPathName() });
        wa.addArray ({ "-o", file ("c-windows.wav"), "--midi-out", win.getFullPathName() });
        const auto l = runLinux (linuxRender, la, "clip-linux");
        ASSERT_EQ (l.status, 0) << l.output;
        const auto w = runWindows (winRender(), wa, "clip-windows");
        ASSERT_EQ (w.status, 0) << w.output;
        juce::MemoryBlock a, b;
        ASSERT_TRUE (lin.loadFileAsData (a));
        ASSERT_TRUE (win.loadFileAsData (b));
        EXPECT_GT (a.getSize(), 22u) << "no more than a MIDI header";
        EXPECT_TRUE (a == b) << "Linux wrote " << a.getSize() << " bytes, Windows " << b.getSize();
    }
}

// The Windows test host loads the Windows bundle and sees exactly what the
// Linux host sees of the Linux bundle: identity, class identifier, buses,
// all parameters with their texts, and the same fresh state. Both restore a
// state saved by the Linux renderer (preset 1 with DAW sync on) and play the
// rhythm with a running host transport to the same sound.
TEST_F (WindowsParity, TestHostSeesAndHearsTheSameModule)
{
    SKIP_WITHOUT_WINDOWS();
    ASSERT_EQ (runLinux (linuxRender, { "--quiet", "--preset", "1", "--sync", "--host", "120", "--seconds", "0.1",
                                     "-o", file ("unused.wav"), "--save-state", file ("synced.state") },
                      "state")
                   .status,
               0);

    const auto l = runLinux (linuxReport, { linuxBundle.getFullPathName(), file ("linux.txt"), file ("host-linux.wav"),
                                         "--state", file ("synced.state") },
                          "report-linux");
    ASSERT_EQ (l.status, 0) << l.output;
    const auto w = runWindows (winReport(), { winBundle().getFullPathName(), file ("windows.txt"), file ("host-windows.wav"),
                                           "--state", file ("synced.state") },
                            "report-windows");
    ASSERT_EQ (w.status, 0) << w.output;

    const auto linuxText = juce::StringArray::fromLines (dir.getChildFile ("linux.txt").loadFileAsString());
    const auto windowsText = juce::StringArray::fromLines (dir.getChildFile ("windows.txt").loadFileAsString());
    ASSERT_GT (linuxText.size(), 63 + 11);
    EXPECT_TRUE (linuxText.contains ("name \"Tessaron\""));
    EXPECT_TRUE (linuxText.contains ("category \"Instrument|Drum\""));
    EXPECT_EQ (linuxText.size(), windowsText.size());
    for (int i = 0; i < std::min (linuxText.size(), windowsText.size()); ++i)
        EXPECT_EQ (linuxText[i], windowsText[i]) << "line " << i + 1 << " of the host reports";

    expectSameAudio (dir.getChildFile ("host-linux.wav"), dir.getChildFile ("host-windows.wav"), "through the VST3 host");

    // The module description hosts read without loading the module, written
    // on each platform by the SDK's tool from the module itself (as text in
    // the platform's line endings).
    const auto linuxInfo = juce::StringArray::fromLines (
        linuxBundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString());
    const auto windowsInfo = juce::StringArray::fromLines (
        winBundle().getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString());
    EXPECT_TRUE (linuxInfo.contains ("    \"Vendor\": \"Quillfield\","));
    EXPECT_EQ (linuxInfo.joinIntoString ("\n"), windowsInfo.joinIntoString ("\n"));
}

// User presets on Windows live in the roaming application-data folder. A
// preset saved there is the same file the Linux build writes into its own
// folder, and plays back the same.
TEST_F (WindowsParity, UserPresetsLiveInRoamingAppDataAndMatch)
{
    SKIP_WITHOUT_WINDOWS();
    const juce::String name = "Parity Check";
    const juce::StringArray save { "--quiet", "--preset", "77", "--bars", "0", "--save-preset", name };

    auto ls = save, ws = save;
    ls.addArray ({ "-o", file ("s-linux.wav") });
    ws.addArray ({ "-o", file ("s-windows.wav") });
    ASSERT_EQ (runLinux (linuxRender, ls, "preset-linux").status, 0);

    // Wine's roaming application data for whichever user runs the test.
    const auto prefix = juce::File (juce::SystemStats::getEnvironmentVariable (
        "TESSARON_WINEPREFIX", sourceDir.getChildFile (".deps/wineprefix").getFullPathName()));
    auto findWindowsPreset = [&]
    {
        for (const auto& user : prefix.getChildFile ("drive_c/users").findChildFiles (juce::File::findDirectories, false))
        {
            const auto f = user.getChildFile ("AppData/Roaming/Quillfield/Tessaron/Presets/" + name + ".vxpreset");
            if (f.existsAsFile())
                return f;
        }
        return juce::File();
    };
    if (const auto stale = findWindowsPreset(); stale != juce::File())
        stale.deleteFile();

    const auto w = runWindows (winRender(), ws, "preset-windows");
    ASSERT_EQ (w.status, 0) << w.output;
    const auto winPreset = findWindowsPreset();
    ASSERT_NE (winPreset, juce::File()) << "no preset file under " << prefix.getFullPathName()
                                        << "/drive_c/users/*/AppData/Roaming/Quillfield/Tessaron/Presets";
    const auto linuxPreset = dir.getChildFile ("home/.config/Quillfield/Tessaron/Presets/" + name + ".vxpreset");
    ASSERT_TRUE (linuxPreset.existsAsFile());

    juce::MemoryBlock a, b;
    ASSERT_TRUE (linuxPreset.loadFileAsData (a));
    ASSERT_TRUE (winPreset.loadFileAsData (b));
    EXPECT_TRUE (a == b) << "the preset files differ:\n"
                         << linuxPreset.loadFileAsString() << "\n---\n" << winPreset.loadFileAsString();

    // Preset 401 is the first user preset, on each platform its own file.
    const juce::StringArray play { "--quiet", "--preset", "401", "--start", "--bars", "1" };
    auto lp = play, wp = play;
    lp.addArray ({ "-o", file ("p-linux.wav") });
    wp.addArray ({ "-o", file ("p-windows.wav") });
    ASSERT_EQ (runLinux (linuxRender, lp, "play-linux").status, 0);
    ASSERT_EQ (runWindows (winRender(), wp, "play-windows").status, 0);
    expectSameAudio (dir.getChildFile ("p-linux.wav"), dir.getChildFile ("p-windows.wav"), "user preset 401");
    winPreset.deleteFile();
}
