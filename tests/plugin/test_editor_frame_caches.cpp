// SPDX-License-Identifier: AGPL-3.0-or-later
// The panel's frame caches: a paint from the backdrop and the pictures of the
// moving parts looks like the panel drawn afresh, at every zoom and on a
// display of scale factor 2, in every state the controls can show; a resize
// shows a quick scaled copy only until the size settles, then the sharp panel;
// and the caches stay within their stated size.
#include "test_editor_support.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
// How far two pictures of the same size are apart, channel by channel.
struct Difference
{
    double mean = 0.0;   // levels per channel
    int worst = 0;       // levels
    long long over = 0;  // channels more than `limit` levels apart
    juce::Point<int> worstAt;
    int worstTile = 0;   // most pixels more than `limit` apart in one tile of 16 x 16 device pixels
    juce::Point<int> worstTileAt;
};

Difference compare (const juce::Image& a, const juce::Image& b, int limit)
{
    Difference d;
    if (a.getBounds() != b.getBounds())
    {
        d.worst = 256;
        return d;
    }
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    const int tilesAcross = (a.getWidth() + 15) / 16;
    std::vector<int> tiles ((size_t) (tilesAcross * ((a.getHeight() + 15) / 16)));
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = pa.getPixelColour (x, y), q = pb.getPixelColour (x, y);
            bool far = false;
            for (int c : { std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                           std::abs (p.getBlue() - q.getBlue()) })
            {
                sum += c;
                d.over += c > limit;
                far = far || c > limit;
                if (c > d.worst)
                {
                    d.worst = c;
                    d.worstAt = { x, y };
                }
            }
            auto& tile = tiles[(size_t) ((y / 16) * tilesAcross + x / 16)];
            if (far && ++tile > d.worstTile)
            {
                d.worstTile = tile;
                d.worstTileAt = { 16 * (x / 16), 16 * (y / 16) };
            }
        }
    d.mean = sum / (3.0 * a.getWidth() * a.getHeight());
    return d;
}

std::ostream& operator<< (std::ostream& out, const Difference& d)
{
    return out << "mean " << d.mean << " levels, worst " << d.worst << " at device pixel (" << d.worstAt.x << ", "
               << d.worstAt.y << "), " << d.over << " channels over the limit, " << d.worstTile
               << " such pixels in the tile at (" << d.worstTileAt.x << ", " << d.worstTileAt.y << ")";
}


// A picture composed over the backdrop is the same drawing as the one made
// straight on the panel, but for rounding: of the colours (a few levels where many translucent layers meet)
// and of the curves of rounded corners, whose outline the renderer flattens
// a little differently at other coordinates (a pixel or two of a corner's
// edge). So a cached paint may stray from the direct one by a few levels
// anywhere, and further only in scattered edge pixels: no more than a few in
// any tile of 16 x 16 device pixels. A control drawn in a state it no longer
// has, or cut off at its picture's edge, changes a run of pixels.
constexpr int levelsApart = 4;
constexpr int strayPixelsPerTile = 6;

void expectClose (const Difference& d)
{
    EXPECT_LE (d.worstTile, strayPixelsPerTile) << d;
    EXPECT_LE (d.worst, 64) << d;
    EXPECT_LT (d.mean, 0.05) << d;
}

class FrameCaches : public ::testing::Test, protected ProcessorParameters
{
protected:
    std::unique_ptr<TessaronAudioProcessorEditor> editor;

    TessaronPanel& panel() { return editor->getPanel(); }

    void open (int zoom)
    {
        proc->editorScale.store (zoom);
        editor = std::make_unique<TessaronAudioProcessorEditor> (*proc);
        panel().finishArtwork2x();
    }

    void TearDown() override
    {
        editor.reset();
        proc.reset();
    }

    // The window as its peer paints it: the regions, in whole window pixels
    // and then display pixels, clip a paint that goes through the display's
    // scale factor to the editor and through the zoom to the panel.
    juce::Image paint (float display, const juce::RectangleList<int>* regions = nullptr, juce::Image into = {})
    {
        const float zoom = (float) editor->getWidth() / (float) VxGeo::panelWidth;
        if (! into.isValid())
            into = juce::Image (juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * display),
                                juce::roundToInt ((float) editor->getHeight() * display), true, juce::SoftwareImageType());
        juce::Graphics g (into);
        if (regions != nullptr)
        {
            juce::RectangleList<int> device;
            for (auto r : *regions)
                device.add (((r.toFloat() * zoom).getSmallestIntegerContainer().toFloat() * display).getSmallestIntegerContainer());
            g.reduceClipRegion (device);
        }
        if (display != 1.0f)
            g.addTransform (juce::AffineTransform::scale (display));
        editor->paintEntireComponent (g, false);
        return into;
    }

    juce::Image paintDirect (float display)
    {
        panel().frameCaches = false;
        auto image = paint (display);
        panel().frameCaches = true;
        return image;
    }

    // Ticks on, as the window's timer would, until a paint draws the sharp
    // backdrop (its photograph is resampled on another thread); the count of
    // paints it took, or -1 after a generous time.
    int paintUntilSharp (float display)
    {
        const double deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        for (int paints = 1; juce::Time::getMillisecondCounterHiRes() < deadline; ++paints)
        {
            panel().timerCallback();
            paint (display);
            if (! panel().showingScaledBackdrop())
                return paints;
            juce::Thread::sleep (2);
        }
        return -1;
    }

    // Cached against direct, twice: the paint that makes the pictures and
    // the next one, which only copies them.
    void expectSameAsDirect (float display, const std::string& what)
    {
        SCOPED_TRACE (what);
        const auto making = paint (display);
        const auto copying = paint (display);
        const auto direct = paintDirect (display);
        ASSERT_FALSE (panel().showingScaledBackdrop());
        expectClose (compare (making, direct, levelsApart));
        const auto again = compare (copying, making, 0);
        EXPECT_EQ (again.worst, 0) << "the copying paint differs from the making one: " << again;
    }
};

// The states a control can show, one change after another, so that each
// picture is drawn in more than one of them.
struct Change
{
    const char* what;
    std::function<void (TessaronPanel&, ProcessorParameters&)> apply;
};

std::vector<Change> changes()
{
    using P = ProcessorParameters;
    return {
        { "as opened", [] (TessaronPanel&, P&) {} },
        { "writing: dials, lamps, running light",
          [] (TessaronPanel&, P& p) {
              p.setPlain ("mode", 1.0f);
              p.setPlain ("instr", 4.0f);
              p.setPlain ("autofill", 3.0f);
              p.setPlain ("shuffle", 4.0f);
              p.proc->sequencer.versions[0].set (4, 2, true);
              p.proc->transportRunning.store (true);
              p.proc->sequencer.displayStep.store (5);
          } },
        { "switches, variation, pre-scale, boom",
          [] (TessaronPanel&, P& p) {
              p.setPlain ("sw_LT", 1.0f);
              p.setPlain ("sw_RS", 1.0f);
              p.setPlain ("basicVar", 1.0f);
              p.setPlain ("ifVar", 1.0f);
              p.setPlain ("prescale", 2.0f);
              p.setPlain ("bd_boom", 1.0f);
          } },
        { "knobs and tuning screens",
          [] (TessaronPanel&, P& p) {
              p.setNormalised ("master", 0.2f);
              p.setPlain ("sd_tuning", 3.0f);
              p.setPlain ("tempo", 133.0f);
              p.setPlain ("global_tune", -2.0f);
          } },
        { "a message and the cursor's other phase",
          [] (TessaronPanel& panel, P&) {
              panel.timerCallback();
              panel.frameCounter = 12;
          } },
        { "the cursor shown", [] (TessaronPanel& panel, P&) { panel.frameCounter = 24; } },
        { "the cursor hidden again (the display's previous picture)", [] (TessaronPanel& panel, P&) { panel.frameCounter = 36; } },
        { "keys held",
          [] (TessaronPanel& panel, P&) {
              panel.boomPressed = panel.clearPressed = panel.prevPressed = panel.startPressed = true;
              panel.midiPressed = panel.outputPressed = true;
              panel.pressedStep = 6;
              panel.clearFlashTicks = 3;
          } },
        { "keys let go, SYNC on and hovered",
          [] (TessaronPanel& panel, P& p) {
              panel.boomPressed = panel.clearPressed = panel.prevPressed = panel.startPressed = false;
              panel.midiPressed = panel.outputPressed = false;
              panel.nextPressed = panel.syncPressed = true;
              panel.pressedStep = -1;
              panel.clearFlashTicks = 6;
              panel.lastMouse = { 960.0f, 120.0f };
              p.proc->dawSync.store (true);
              p.proc->hostTempo.store (128.0f);
          } },
        { "hover moves to OUTPUT, boom off",
          [] (TessaronPanel& panel, P& p) {
              panel.syncPressed = false;
              panel.lastMouse = { 900.0f, 120.0f };
              p.setPlain ("bd_boom", 0.0f);
          } },
        { "only the hover moves, to MIDI", [] (TessaronPanel& panel, P&) { panel.lastMouse = { 800.0f, 120.0f }; } },
        { "power off", [] (TessaronPanel&, P& p) { p.setPlain ("power", 0.0f); } },
        { "power on again", [] (TessaronPanel&, P& p) { p.setPlain ("power", 1.0f); } },
    };
}
} // namespace

// Every state, at 75 %, 100 % and 150 % and on a scale-2 display at 100 %:
// the cached paint matches the direct one within rounding, and a picture
// that missed a change would show as a whole control's worth of difference.
TEST_F (FrameCaches, CachedPaintIsTheDirectPaintInEveryState)
{
    struct Case { int zoom; float display; };
    for (auto c : { Case { 100, 1.0f }, Case { 150, 1.0f }, Case { 75, 1.0f }, Case { 100, 2.0f } })
    {
        SCOPED_TRACE ("zoom " + std::to_string (c.zoom) + " %, display " + std::to_string (c.display));
        proc = std::make_unique<TessaronAudioProcessor>();
        open (c.zoom);
        for (const auto& change : changes())
        {
            change.apply (panel(), *this);
            expectSameAsDirect (c.display, change.what);
        }
        editor.reset();
    }
}

// The largest device scale the caches meet: 150 % on a scale-2 display.
TEST_F (FrameCaches, CachedPaintIsTheDirectPaintAtThreeDevicePixelsPerUnit)
{
    open (150);
    proc->transportRunning.store (true);
    expectSameAsDirect (2.0f, "150 % on a scale-2 display");
}

// The timer's regions painted over a cached frame give the frame a whole
// paint gives, on a scale-2 display too (the other zooms are in the paint
// tests), while the running light moves and lamps blink.
TEST_F (FrameCaches, TimerRegionsOverCachedFramesOnAScale2Display)
{
    setPlain ("mode", 0.0f);
    proc->sequencer.pendingBasic.store (5);
    proc->transportRunning.store (true);
    for (int zoom : { 100, 150 })
    {
        SCOPED_TRACE (zoom);
        open (zoom);
        juce::RectangleList<int> regions;
        regions.add ({ 370, 760, 930, 105 });
        regions.add ({ 160, 710, 100, 32 });
        regions.add ({ 140, 770, 140, 90 });
        regions.add ({ 404, 83, 304, 84 });
        auto screen = paint (2.0f);
        for (int t = 1; t <= 9; ++t)
        {
            proc->sequencer.displayStep.store (t);
            panel().timerCallback();
            paint (2.0f, &regions, screen);
            const auto whole = compare (screen, paint (2.0f), 0);
            EXPECT_EQ (whole.worst, 0) << "tick " << t << ": " << whole;
        }
    }
}

// A resize: the first paints at the new size copy the old backdrop scaled
// (quick, and visibly softer), as long as the size keeps changing; once it
// has stayed put for the settle ticks, the photograph is resampled for it
// and the paint after that is the sharp panel, the same as the direct paint
// and as sharp as the printed detail is drawn.
TEST_F (FrameCaches, AResizeEndsInTheSharpPanel)
{
    struct Case { int from, between, to; float display; };
    for (auto c : { Case { 100, 125, 150, 1.0f }, Case { 100, 102, 101, 1.0f }, Case { 150, 148, 149, 2.0f },
                    Case { 75, 60, 40, 1.0f } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " % to " + std::to_string (c.to) + " %, display " + std::to_string (c.display));
        open (c.from);
        paint (c.display);
        ASSERT_FALSE (panel().showingScaledBackdrop()) << "the first paint is sharp";
        const int builds = panel().backdropBuilds();

        // Dragged through a size in between, then to the last one.
        editor->setSize (VxGeo::panelWidth * c.between / 100, VxGeo::panelHeight * c.between / 100);
        paint (c.display);
        EXPECT_TRUE (panel().showingScaledBackdrop());
        panel().timerCallback();
        editor->setSize (VxGeo::panelWidth * c.to / 100, VxGeo::panelHeight * c.to / 100);
        const auto scaled = paint (c.display);
        EXPECT_TRUE (panel().showingScaledBackdrop());
        EXPECT_EQ (panel().backdropBuilds(), builds) << "no sharp backdrop while the size is changing";

        // A tick short of settling: still the scaled copy.
        for (int i = 1; i < TessaronPanel::settleTicks; ++i)
            panel().timerCallback();
        paint (c.display);
        EXPECT_TRUE (panel().showingScaledBackdrop());

        ASSERT_GT (paintUntilSharp (c.display), 0) << "the sharp panel never came";
        EXPECT_EQ (panel().backdropBuilds(), builds + 1);
        const auto settled = paint (c.display);

        const float scale = c.display * (float) editor->getWidth() / (float) VxGeo::panelWidth;
        const auto direct = paintDirect (c.display);
        expectClose (compare (settled, direct, levelsApart));
        const float sharp = sharpness (settled, printedDetail, scale);
        EXPECT_GT (sharp, 0.98f * sharpness (direct, printedDetail, scale));
        // The stand-in was not the sharp picture (so the test above could fail).
        EXPECT_GT (compare (scaled, direct, levelsApart).over, 0);
        editor.reset();
    }
}

// The display's scale changes while a resize settles (the window moved to
// another screen before the sharp panel was painted): the panel settles
// again at the scale it is now painted at, and ends sharp there.
TEST_F (FrameCaches, AScaleChangeWhileSettlingSettlesAgain)
{
    open (100);
    paint (1.0f);
    editor->setSize (VxGeo::panelWidth * 150 / 100, VxGeo::panelHeight * 150 / 100);
    paint (1.0f);
    ASSERT_TRUE (panel().showingScaledBackdrop());
    for (int i = 0; i < TessaronPanel::settleTicks; ++i)
        panel().timerCallback();   // settled at 1.5
    panel().finishSharpPhoto();    // and its photograph in, but not yet painted
    paint (2.0f);
    EXPECT_TRUE (panel().showingScaledBackdrop()) << "3 device pixels per unit: the quick copy first";
    ASSERT_GT (paintUntilSharp (2.0f), 0) << "the sharp panel never came";
    expectClose (compare (paint (2.0f), paintDirect (2.0f), levelsApart));
}

// A new size that the window did not ask for (a paint at another display
// scale, a snapshot) is drawn sharp at once: only a resize shows the copy.
TEST_F (FrameCaches, OtherScalesAreSharpAtOnce)
{
    open (100);
    paint (1.0f);
    const int builds = panel().backdropBuilds();
    paint (2.0f);
    EXPECT_FALSE (panel().showingScaledBackdrop());
    EXPECT_EQ (panel().backdropBuilds(), builds + 1);
    const auto snapshot = panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.5f);
    EXPECT_FALSE (panel().showingScaledBackdrop());
    EXPECT_EQ (panel().backdropBuilds(), builds + 2);
}

// The caches hold the backdrop (3 bytes per device pixel of the panel) and
// pictures of the moving parts, which together come to less than a third
// more; during a resize the scaled copy adds one backdrop of the new size.
TEST_F (FrameCaches, CacheSizeStaysWithinItsBound)
{
    auto backdropBytes = [] (float scale)
    {
        return std::ceil ((double) VxGeo::panelWidth * scale) * std::ceil ((double) VxGeo::panelHeight * scale) * 3.0;
    };
    struct Case { int zoom; float display; };
    for (auto c : { Case { 75, 1.0f }, Case { 100, 1.0f }, Case { 150, 1.0f }, Case { 100, 2.0f }, Case { 150, 2.0f } })
    {
        SCOPED_TRACE ("zoom " + std::to_string (c.zoom) + " %, display " + std::to_string (c.display));
        open (c.zoom);
        proc->transportRunning.store (true);
        setPlain ("mode", 1.0f);
        for (int i = 0; i < 16; ++i)
            proc->sequencer.versions[0].set (0, i, true); // every step lamp lit
        paint (c.display);
        const float scale = c.display * (float) c.zoom / 100.0f;
        const double bytes = (double) panel().frameCacheBytes();
        EXPECT_GE (bytes, backdropBytes (scale));
        EXPECT_LE (bytes, 1.33 * backdropBytes (scale));
        RecordProperty ("bytes_" + std::to_string (c.zoom) + "_" + std::to_string ((int) c.display), (int) bytes);

        editor->setSize (VxGeo::panelWidth * 120 / 100, VxGeo::panelHeight * 120 / 100);
        paint (c.display);
        const float during = c.display * 1.2f;
        EXPECT_LE ((double) panel().frameCacheBytes(), 1.33 * backdropBytes (scale) + backdropBytes (during));
        editor.reset();
    }
}

// The editor's black shows where the panel leaves the window uncovered, and
// only there: a window a little taller than the panel at its width (left of
// the corner resizer, which draws over the bottom right).
TEST_F (FrameCaches, EditorBlackOnlyWhereThePanelIsNot)
{
    open (100);
    editor->setBounds (0, 0, VxGeo::panelWidth, VxGeo::panelHeight + 6);
    const auto image = paint (1.0f);
    const auto direct = paintDirect (1.0f);
    for (int x : { 0, 700, 1300 })
    {
        EXPECT_EQ (image.getPixelAt (x, VxGeo::panelHeight + 2), juce::Colours::black) << x;
        EXPECT_EQ (image.getPixelAt (x, VxGeo::panelHeight - 1), direct.getPixelAt (x, VxGeo::panelHeight - 1)) << x;
        EXPECT_NE (image.getPixelAt (x, VxGeo::panelHeight - 1), juce::Colours::black) << x;
    }
}

//==============================================================================
// In a real window: a resize to 150 % first shows the scaled copy, and the
// window's own timer and repaint then bring the sharp panel at the new size,
// with nothing but the message loop running. Skipped without a display; the
// window runs in a child process, as the other desktop tests do.
TEST (FrameCachesOnDesktop, AResizedWindowEndsSharp)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=FrameCachesOnDesktopChild.DISABLED_Window" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (FrameCachesOnDesktopChild, DISABLED_Window)
{
    // Run as its own process by the test above.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI gui;
    TessaronAudioProcessor processor;
    processor.editorScale.store (100);
    auto editor = std::make_unique<TessaronAudioProcessorEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& panel = editor->getPanel();
    panel.finishArtwork2x();

    // Each stage waits for what it needs however busy the machine is; the
    // deadline only ends a run that would otherwise never finish.
    enum Stage { firstPaint, resized, done };
    struct Driver : juce::Timer
    {
        std::function<void()> poll;
        void timerCallback() override { poll(); }
    } driver;
    Stage stage = firstPaint;
    int buildsBefore = 0, scaledBefore = 0;
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    driver.poll = [&]
    {
        if (stage == firstPaint && panel.backdropBuilds() > 0)
        {
            buildsBefore = panel.backdropBuilds();
            scaledBefore = panel.scaledBackdropPaints();
            editor->setSize (2304, 1536);
            stage = resized;
        }
        else if (stage == resized)
        {
            if (panel.backdropBuilds() > buildsBefore && ! panel.showingScaledBackdrop())
                stage = done;
        }
        if (stage == done || juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            driver.stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };
    driver.startTimer (5);
    juce::MessageManager::getInstance()->runDispatchLoop();

    ASSERT_EQ (stage, done) << "the window never painted the sharp panel after the resize (builds " << panel.backdropBuilds() << ")";
    EXPECT_EQ (panel.backdropBuilds(), buildsBefore + 1) << "one sharp backdrop for the new size";
    EXPECT_GT (panel.scaledBackdropPaints(), scaledBefore) << "the first paints after the resize drew the quick copy";
    EXPECT_EQ (editor->getWidth(), 2304);
    editor.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
