// SPDX-License-Identifier: AGPL-3.0-or-later
// The Windows standalone app on a real X server, under Wine: it starts, shows
// its window and paints the same panel as the Linux app in the same state, and
// in both apps a click on START/STOP, sent through the X server as a user's
// would be, makes the step lamps run. Runs on Linux inside
// tests/windows/desktop-session (Xvfb, a window manager and a silent
// PulseAudio sink that Wine's audio and the Linux app's ALSA play into), which
// scripts/test-windows starts; skips outside it and says why.
//
// The windows are read back from the X server (ImageMagick's import) and
// driven with xdotool, so what is checked is what a user would see.
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

namespace
{
const juce::File sourceDir { TESSARON_SOURCE_DIR };
const juce::File linuxApp { TESSARON_LINUX_APP };
const juce::File wineRun = sourceDir.getChildFile ("cmake/windows/wine-run");

juce::File windowsApp()
{
    if (const char* dir = std::getenv ("TESSARON_WIN_BUILD"); dir != nullptr && *dir != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (dir).getChildFile ("Tessaron.exe");
    return {};
}

juce::String missingDesktop()
{
    if (std::getenv ("TESSARON_DESKTOP_SESSION") == nullptr || std::getenv ("DISPLAY") == nullptr)
        return "runs inside tests/windows/desktop-session (make test-windows starts it)";
    if (! windowsApp().existsAsFile())
        return "no Windows app (build-win/Tessaron.exe): run `make windows`";
    return {};
}

#define SKIP_WITHOUT_DESKTOP()                                 \
    if (const auto why = missingDesktop(); why.isNotEmpty()) \
        GTEST_SKIP() << why.toStdString()

juce::String quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; }

juce::String shell (const juce::String& command)
{
    juce::ChildProcess p;
    if (! p.start (juce::StringArray { "/bin/sh", "-c", command }))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (30000);
    return out.trim();
}

constexpr float zoom = 0.75f; // a fresh state opens the editor at 75 %
constexpr int editorWidth = 1152, editorHeight = 768;

// One of the two apps, started with a state of its own and its window found.
class App
{
public:
    App (const juce::String& command, const juce::String& tag) : name (tag)
    {
        started = process.start (juce::StringArray { "/bin/sh", "-c", "exec " + command + " >/dev/null 2>&1" });
    }

    // Ends the app and waits until its window has left the screen, so that
    // the next app's window is not mistaken for it.
    ~App()
    {
        process.kill();
        process.waitForProcessToFinish (5000);
        for (int i = 0; i < 50 && window.isNotEmpty() && shell ("xdotool getwindowname " + window + " 2>/dev/null").isNotEmpty(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        shell ("xdotool mousemove 0 0");
    }

    // Waits for the app's top-level window "Tessaron" of the editor's size.
    bool findWindow (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (started && juce::Time::getMillisecondCounter() < end)
        {
            for (const auto& id : juce::StringArray::fromLines (shell ("xdotool search --onlyvisible --name '^Tessaron$'")))
            {
                const auto geometry = shell ("xdotool getwindowgeometry --shell " + id);
                const int w = geometry.fromFirstOccurrenceOf ("WIDTH=", false, false).getIntValue();
                const int h = geometry.fromFirstOccurrenceOf ("HEIGHT=", false, false).getIntValue();
                if (w >= editorWidth && h >= editorHeight && w < editorWidth + 40 && h < editorHeight + 80)
                {
                    window = id;
                    size = { w, h };
                    // The window frame is the same width on the left, right and
                    // bottom; the title bar sits above the editor.
                    const int border = (w - editorWidth) / 2;
                    editorOrigin = { border, h - editorHeight - border };
                    return true;
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
        }
        return false;
    }

    juce::Image capture() const
    {
        const auto file = juce::File::createTempFile (".png");
        shell ("import -window " + window + " " + quoted (file.getFullPathName()));
        auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        return image;
    }

    // The editor's part of a capture: the panel at 75 %.
    juce::Image editorOf (const juce::Image& windowImage) const
    {
        if (! windowImage.isValid())
            return {};
        return windowImage.getClippedImage ({ editorOrigin.x, editorOrigin.y, editorWidth, editorHeight })
            .convertedToFormat (juce::Image::RGB);
    }

    // Waits until the panel shows (its photograph is there) and has stayed
    // the same for a moment, then returns it.
    juce::Image waitForPanel (int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::Image last;
        while (juce::Time::getMillisecondCounter() < end)
        {
            auto now = editorOf (capture());
            if (now.isValid() && looksLikeThePanel (now) && last.isValid() && sameOutsideTheDisplays (now, last))
                return now;
            last = now;
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
        }
        return {};
    }

    void click (juce::Point<float> panelPoint) const
    {
        const auto p = editorOrigin + (panelPoint * zoom).roundToInt();
        shell ("xdotool mousemove --window " + window + " " + juce::String (p.x) + " " + juce::String (p.y) + " click 1");
    }

    static bool looksLikeThePanel (const juce::Image& editor)
    {
        // The step keys' colours and the dark case: a blank, black or
        // half-drawn window has neither.
        const auto key1 = editor.getPixelAt (juce::roundToInt (VxGeo::stepX[0] * zoom), juce::roundToInt (830 * zoom));
        const auto key16 = editor.getPixelAt (juce::roundToInt (VxGeo::stepX[15] * zoom), juce::roundToInt (830 * zoom));
        return key1.getRed() > 150 && key1.getGreen() < 110 && key16.getRed() > 170 && key16.getGreen() > 170;
    }

    static bool sameOutsideTheDisplays (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < editorHeight; y += 7)
            for (int x = 0; x < editorWidth; x += 7)
                if (! inText ({ x / zoom, y / zoom }) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Where the panel sets letters (panel units). Font rasterisers may differ
    // here: DejaVu on Linux through FreeType, the embedded DejaVu on Windows
    // through DirectWrite's outlines.
    static bool inText (juce::Point<float> p)
    {
        static const juce::Rectangle<float> areas[] = {
            { 404, 83, 304, 84 },    // main display (its cursor blinks)
            { 780, 104, 230, 42 },   // MIDI, OUTPUT, SYNC labels
            { 270, 210, 112, 120 },  // INSTRUMENT-SELECT labels
            { 126, 220, 112, 100 },  // PATTERN WRITE labels and caption
            { 270, 335, 112, 100 },  // AUTO FILL IN labels and caption
            { 280, 460, 140, 140 },  // GLOBAL TUNE caption and screen
            { 100, 420, 210, 200 },  // tempo scale numbers and screen
            { 410, 270, 1010, 40 },  // tuning mini screens
            { 660, 380, 430, 40 },   // upper name plates
            { 410, 450, 1010, 42 },  // lower name plates
            { 500, 495, 80, 42 },    // BOOM
            { 130, 300, 110, 70 },   // CLEAR
        };
        for (const auto& r : areas)
            if (r.contains (p))
                return true;
        return false;
    }

    juce::String name, window;
    juce::Point<int> size, editorOrigin;

private:
    juce::ChildProcess process;
    bool started = false;
};

juce::File scratch (const juce::String& tag)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaron-windesktop").getChildFile (tag);
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

// The Windows app in a fresh state: its settings file (audio device, the
// plug-in's state) lives in the roaming application-data folder of the prefix.
juce::String windowsAppCommand()
{
    shell ("rm -f \"$TESSARON_WINEPREFIX\"/drive_c/users/*/AppData/Roaming/Tessaron.settings");
    return quoted (wineRun.getFullPathName()) + " " + quoted (windowsApp().getFullPathName());
}

juce::String linuxAppCommand()
{
    // Its audio (ALSA) goes to the session's sound server.
    const auto home = scratch ("linux-home");
    home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
    return "env HOME=" + quoted (home.getFullPathName()) + " XDG_CONFIG_HOME= " + quoted (linuxApp.getFullPathName());
}

struct Comparison
{
    double outsideTextWithin = 0.0; // share of pixels outside the letters within the tolerance
    double insideTextMean = 0.0;    // mean channel difference where letters are set
    int worstOutside = 0;
};

constexpr int pixelTolerance = 8;

Comparison compare (const juce::Image& a, const juce::Image& b)
{
    Comparison c;
    long outside = 0, outsideOk = 0, inside = 0;
    double insideSum = 0.0;
    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            if (App::inText ({ x / zoom, y / zoom }))
            {
                ++inside;
                insideSum += d;
            }
            else
            {
                ++outside;
                outsideOk += d <= pixelTolerance ? 1 : 0;
                c.worstOutside = std::max (c.worstOutside, d);
            }
        }
    c.outsideTextWithin = (double) outsideOk / (double) outside;
    c.insideTextMean = insideSum / (double) inside;
    return c;
}

// How far each step lamp's spot differs from the same spot in `reference`
// (mean channel difference over the lens and its halo).
std::array<double, 16> lampChanges (const juce::Image& editor, const juce::Image& reference)
{
    std::array<double, 16> change {};
    for (int k = 0; k < 16; ++k)
    {
        const int cx = juce::roundToInt (VxGeo::stepX[k] * zoom), cy = juce::roundToInt (782 * zoom);
        double sum = 0.0;
        int n = 0;
        for (int y = cy - 4; y <= cy + 4; ++y)
            for (int x = cx - 4; x <= cx + 4; ++x, ++n)
            {
                const auto p = editor.getPixelAt (x, y), q = reference.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                       + std::abs (p.getBlue() - q.getBlue());
            }
        change[(size_t) k] = sum / (3.0 * n);
    }
    return change;
}

// Clicks START/STOP through the X server, as a user would, and watches the
// running light light the other steps' lamps one after another (`stopped`:
// the panel before the click, rhythm 1's lamp lit and the others dark).
void expectLampsRunAfterStartStop (const App& app, const juce::Image& stopped)
{
    app.click ({ 208.0f, 815.0f });
    std::set<int> lit;
    int framesWithOneLit = 0;
    for (int frame = 0; frame < 16; ++frame)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        const auto change = lampChanges (app.editorOf (app.capture()), stopped);
        int litNow = 0;
        for (int k = 1; k < 16; ++k)
            if (change[(size_t) k] > 40.0)
            {
                lit.insert (k);
                ++litNow;
            }
        framesWithOneLit += litNow == 1 ? 1 : 0;
    }
    EXPECT_GE (lit.size(), 4u) << app.name << ": the running light did not move over the step lamps";
    EXPECT_GE (framesWithOneLit, 6) << app.name << ": the running light should light one step at a time";
}
} // namespace

TEST (WindowsAppOnDesktop, ShowsThePanelAsTheLinuxAppDoesAndBothRunTheirLampsAfterStartStop)
{
    SKIP_WITHOUT_DESKTOP();

    juce::Image linuxPanel;
    {
        App app (linuxAppCommand(), "linux");
        ASSERT_TRUE (app.findWindow (30000)) << "the Linux app showed no window";
        linuxPanel = app.waitForPanel (30000);
        ASSERT_TRUE (linuxPanel.isValid()) << "the Linux app's panel never showed";
        expectLampsRunAfterStartStop (app, linuxPanel);
    }

    App app (windowsAppCommand(), "windows");
    ASSERT_TRUE (app.findWindow (60000)) << "the Windows app showed no window of the editor's size";
    const auto windowsPanel = app.waitForPanel (90000);
    if (! windowsPanel.isValid())
    {
        const auto shot = scratch ("failed").getChildFile ("windows-app.png");
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (app.capture(), out);
        FAIL() << "the Windows app's window never showed the panel; its last picture: " << shot.getFullPathName();
    }

    // The same state on both: factory rhythm 1, stopped, 75 %. Outside the
    // letters both draw with the same software renderer from the same
    // pictures, so pixels may differ only by rounding; where letters are set
    // the two font rasterisers may place an edge a fraction of a pixel apart.
    const auto c = compare (linuxPanel, windowsPanel);
    EXPECT_GE (c.outsideTextWithin, 0.999) << "pictures, knobs, lamps and plates differ; worst channel difference "
                                           << c.worstOutside;
    EXPECT_LT (c.insideTextMean, 6.0) << "the lettering differs more than font rasterisation explains";

    std::cout << "panel comparison: " << 100.0 * c.outsideTextWithin << " % of the pixels outside the letters within "
              << pixelTolerance << " (worst " << c.worstOutside << "), mean difference in the letters "
              << c.insideTextMean << std::endl;

    // Stopped, rhythm 1's lamp is lit and the others dark (the comparison
    // above holds the lamps to the Linux app's).
    expectLampsRunAfterStartStop (app, windowsPanel);
}
