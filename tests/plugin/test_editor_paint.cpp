// SPDX-License-Identifier: AGPL-3.0-or-later
// Painting the panel off-screen and reading back pixels where a lamp, a
// pointer or a glow must (or must not) be; the drawing primitives; and the
// panel's life next to a processor that keeps changing its parameters.
#include "test_editor_support.h"

#include "editor/Fonts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace
{
// The box filter written out plainly: for every pixel and channel the mean of
// the 2r + 1 neighbours along the line, the edge pixel standing in for those
// beyond the edge; rows then columns, three times.
void referenceBlur (std::vector<std::array<int, 4>>& px, int w, int h, int r)
{
    auto run = [&] (auto index, int count)
    {
        std::vector<std::array<int, 4>> src (count);
        for (int i = 0; i < count; ++i)
            src[(size_t) i] = px[index (i)];
        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < 4; ++ch)
            {
                int sum = 0;
                for (int j = i - r; j <= i + r; ++j)
                    sum += src[(size_t) juce::jlimit (0, count - 1, j)][(size_t) ch];
                px[index (i)][(size_t) ch] = sum / (2 * r + 1);
            }
    };
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int y = 0; y < h; ++y)
            run ([&] (int i) { return (size_t) (y * w + i); }, w);
        for (int x = 0; x < w; ++x)
            run ([&] (int i) { return (size_t) (i * w + x); }, h);
    }
}

juce::Image filled (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

bool looksOrange (juce::Colour c)
{
    return c.getRed() > 190 && c.getGreen() > 60 && c.getGreen() < 150 && c.getBlue() < 70;
}
} // namespace

//==============================================================================
TEST_F (EditorTest, BoxBlurMatchesThePlainBoxFilter)
{
    std::mt19937 rng (7);
    for (int radius : { 1, 2, 5, 12 })
    {
        const int w = 23, h = 17;
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        std::vector<std::array<int, 4>> ref ((size_t) (w * h));
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    auto* p = data.getPixelPointer (x, y);
                    const int a = (int) (rng() % 256);
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        // Premultiplied: no colour byte above alpha (byte 3 is alpha here).
                        const int v = ch == 3 ? a : (int) (rng() % (unsigned) (a + 1));
                        p[ch] = (juce::uint8) v;
                        ref[(size_t) (y * w + x)][(size_t) ch] = v;
                    }
                }
        }
        TessaronPanel::boxBlur (image, radius);
        referenceBlur (ref, w, h, radius);

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    mismatches += data.getPixelPointer (x, y)[ch] != ref[(size_t) (y * w + x)][(size_t) ch];
        EXPECT_EQ (mismatches, 0) << "radius " << radius;
    }
}

TEST_F (EditorTest, BoxBlurLeavesAUniformImageUnchanged)
{
    for (auto colour : { juce::Colour (0xFFFF7A1E), juce::Colour (0x80402010), juce::Colour (0x00000000) })
        for (int radius : { 1, 5 })
        {
            auto image = filled (40, 9, colour);
            const auto before = image.createCopy();
            TessaronPanel::boxBlur (image, radius);
            EXPECT_TRUE (sameImage (image, before)) << "colour " << colour.toString() << " radius " << radius;
        }
}

TEST_F (EditorTest, BoxBlurSpreadsAPointThreeTimesItsRadius)
{
    auto image = filled (31, 31, juce::Colours::transparentBlack);
    image.setPixelAt (15, 15, juce::Colours::white);
    TessaronPanel::boxBlur (image, 1);
    EXPECT_GT (image.getPixelAt (15 + 3, 15).getAlpha(), 0) << "three passes of radius 1 reach 3 pixels";
    EXPECT_EQ (image.getPixelAt (15 + 4, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (15, 15 - 4).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (15, 15).getAlpha(), 255);
}

TEST_F (EditorTest, LampOffDrawsNothingAndOnGlows)
{
    const auto ground = juce::Colour (0xFF202020);
    auto off = filled (60, 60, ground);
    {
        juce::Graphics g (off);
        TessaronPanel::drawLed (g, 30.0f, 30.0f, 5.0f, false);
    }
    EXPECT_TRUE (sameImage (off, filled (60, 60, ground))) << "not even the halo";

    auto on = filled (60, 60, ground);
    {
        juce::Graphics g (on);
        TessaronPanel::drawLed (g, 30.0f, 30.0f, 5.0f, true);
    }
    EXPECT_TRUE (looksLit (on.getPixelAt (31, 31)));
    const auto halo = on.getPixelAt (30 + 12, 30);   // 2.4 r out: the halo, not the lens
    EXPECT_GT (halo.getRed(), ground.getRed() + 5);
    EXPECT_EQ (on.getPixelAt (30 + 17, 30), ground) << "nothing beyond 3.2 r";
    EXPECT_EQ (on.getPixelAt (30, 30 - 17), ground);
}

TEST_F (EditorTest, HaloIsTwiceTheResolutionWithAMarginAndFades)
{
    const juce::Rectangle<float> area (100.0f, 50.0f, 40.0f, 10.0f);
    const auto halo = TessaronPanel::makeHalo (area, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::orange);
        g.fillRect (110.0f, 52.0f, 20.0f, 6.0f);
    });
    EXPECT_EQ (halo.getWidth(), 112);
    EXPECT_EQ (halo.getHeight(), 52);
    EXPECT_TRUE (halo.hasAlphaChannel());
    // Centre of the drawn bar: (8 + 20) * 2, (8 + 5) * 2.
    EXPECT_GT (halo.getPixelAt (56, 26).getAlpha(), 200);
    EXPECT_GT (halo.getPixelAt (56 - 24, 26).getAlpha(), 0) << "the wide blur reaches beyond the drawing";
    EXPECT_EQ (halo.getPixelAt (1, 1).getAlpha(), 0) << "the margin's corner stays clear";
}

TEST_F (EditorTest, OrangeKeyGlowAndDarken)
{
    const juce::Rectangle<float> key (30.0f, 30.0f, 66.0f, 32.0f);
    auto paint = [this, key] (float glow, float darken)
    {
        auto image = filled (130, 100, juce::Colour (0xFF202020));
        juce::Graphics g (image);
        panel->drawOrangeKey (g, key, "BOOM", false, glow, darken);
        return image;
    };
    const auto lit = paint (1.0f, 0.0f), dim = paint (0.0f, 0.38f), plain = paint (0.0f, 0.0f);

    // The outer glow: 2 to 9 units beyond the key, only when lit.
    const auto outside = juce::Point<int> ((int) key.getCentreX(), (int) key.getY() - 5);
    EXPECT_GT (lit.getPixelAt (outside.x, outside.y).getRed(), 0x30);
    EXPECT_EQ (dim.getPixelAt (outside.x, outside.y), juce::Colour (0xFF202020));
    EXPECT_EQ (plain.getPixelAt (outside.x, outside.y), juce::Colour (0xFF202020));

    // Face: darkened when off, brighter than plain when lit (sampled beside the label).
    const int fx = (int) key.getX() + 10, fy = (int) key.getCentreY();
    EXPECT_LT (brightness (dim.getPixelAt (fx, fy)), brightness (plain.getPixelAt (fx, fy)) - 0.1f);
    EXPECT_GT (brightness (lit.getPixelAt (fx, fy)), brightness (plain.getPixelAt (fx, fy)));
}

TEST_F (EditorTest, NamePlatesAreTheSameOnEveryPaint)
{
    auto paint = [this]
    {
        auto image = filled (1536, 520, juce::Colours::black);
        juce::Graphics g (image);
        panel->drawSoundNames (g);
        return image.getClippedImage ({ 400, 380, 1030, 110 }).createCopy();
    };
    const auto a = paint();
    const auto b = paint();
    EXPECT_TRUE (sameImage (a, b));
    // The plate paper is there: the middle of the BASS DRUM plate's left margin is light.
    EXPECT_GT (brightness (a.getPixelAt (506 - 400, 471 - 380)), 0.5f);
}

//==============================================================================
TEST_F (EditorTest, RunningLightInPlayMode)
{
    setPlain ("mode", 0.0f);
    setPlain ("power", 1.0f);
    proc->sequencer.selectedBasic.store (2);
    proc->sequencer.selectedFill.store (13);
    proc->sequencer.pendingBasic.store (-1);
    proc->sequencer.fillArmed.store (false);

    // Stopped: the selected rhythm and fill-in.
    proc->transportRunning.store (false);
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 2) | (1 << 13));

    // Playing: the running light joins them, step by step.
    proc->transportRunning.store (true);
    for (int step : { 0, 5, 9 })
    {
        proc->sequencer.displayStep.store (step);
        EXPECT_EQ (stepLampMask (snapshot()), (1 << 2) | (1 << 13) | (1 << step)) << "step " << step;
    }

    // A pending rhythm blinks in place of the selected one (lit while bit 2 of the frame is set).
    proc->transportRunning.store (false);
    proc->sequencer.pendingBasic.store (7);
    panel->frameCounter = 4;
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 7) | (1 << 13));
    panel->frameCounter = 8;
    EXPECT_EQ (stepLampMask (snapshot()), 1 << 13);

    // An armed intro blinks the fill lamp.
    proc->sequencer.pendingBasic.store (-1);
    proc->sequencer.fillArmed.store (true);
    panel->frameCounter = 3;
    EXPECT_EQ (stepLampMask (snapshot()), 1 << 2);
    panel->frameCounter = 12;
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 2) | (1 << 13));
}

TEST_F (EditorTest, WritingModeShowsTheVersionRowUpToItsLength)
{
    auto& version = proc->sequencer.versions[1];
    version.clear();
    for (int bit : { 0, 3, 7, 9, 12 })
        version.set (4, bit, true);   // the mid tom's row
    version.set (5, 1, true);         // another instrument: not shown
    version.last1.store (10);

    setPlain ("mode", 2.0f);
    setPlain ("instr", 4.0f);
    proc->transportRunning.store (false);
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 0) | (1 << 3) | (1 << 7) | (1 << 9)) << "bit 12 is past the end";

    // The running light inverts what it passes over.
    proc->transportRunning.store (true);
    proc->sequencer.displayStep.store (3);
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 0) | (1 << 7) | (1 << 9));
    proc->sequencer.displayStep.store (4);
    EXPECT_EQ (stepLampMask (snapshot()), (1 << 0) | (1 << 3) | (1 << 4) | (1 << 7) | (1 << 9));
}

TEST_F (EditorTest, PowerOffDarkensLampsAndScreens)
{
    setPlain ("mode", 1.0f);
    proc->transportRunning.store (true);
    proc->sequencer.displayStep.store (5);
    proc->sequencer.versions[0].set (1, 2, true);
    setPlain ("instr", 1.0f);
    panel->frameCounter = 8; // START/STOP blink phase

    const juce::Rectangle<int> glass (414, 93, 284, 64), mini (602, 281, 46, 14);
    const auto on = snapshot();
    EXPECT_NE (stepLampMask (on), 0);
    EXPECT_TRUE (looksLit (at (on, 351.0f, 783.0f))) << "1st PART lamp";
    EXPECT_GT (maxBrightness (on, glass), 0.6f) << "lit text on the main display";
    EXPECT_GT (maxBrightness (on, mini), 0.6f) << "lit text on a mini screen";

    setPlain ("power", 0.0f);
    const auto off = snapshot();
    EXPECT_EQ (stepLampMask (off), 0);
    EXPECT_FALSE (looksLit (at (off, 351.0f, 783.0f)));
    EXPECT_FALSE (looksLit (at (off, 180.0f, 728.0f))) << "BASIC-VARIATION A lamp";
    EXPECT_LT (maxBrightness (off, glass), 0.25f) << "no text, no glow";
    EXPECT_LT (maxBrightness (off, mini), 0.25f);
    EXPECT_LT (brightness (at (off, 178.0f, 137.0f)), brightness (at (on, 178.0f, 137.0f))) << "POWER key darkened";
    EXPECT_LT (brightness (at (off, 200.0f, 800.0f)), brightness (at (on, 200.0f, 800.0f))) << "no START/STOP blink";
}

TEST_F (EditorTest, PartAndVariationLamps)
{
    struct Case { float mode, basicVar; bool first, second, a, b; };
    for (auto c : { Case { 0, 0, false, false, true, false }, Case { 1, 1, true, false, false, true },
                    Case { 2, 0, false, true, true, false } })
    {
        setPlain ("mode", c.mode);
        setPlain ("basicVar", c.basicVar);
        const auto image = snapshot();
        EXPECT_EQ (looksLit (at (image, 351.0f, 783.0f)), c.first) << c.mode;
        EXPECT_EQ (looksLit (at (image, 351.0f, 830.0f)), c.second) << c.mode;
        EXPECT_EQ (looksLit (at (image, 180.0f, 728.0f)), c.a) << c.basicVar;
        EXPECT_EQ (looksLit (at (image, 232.0f, 728.0f)), c.b) << c.basicVar;
    }
}

TEST_F (EditorTest, InstrumentSelectPointerAimsAtTheSelectedLabel)
{
    setNormalised ("instr", 0.5f);  // 5.5 rounds to 6: RS
    const auto image = snapshot();
    const juce::Point<float> c (326.0f, 268.0f);
    const float a = juce::degreesToRadians (18.21f);
    EXPECT_TRUE (looksOrange (at (image, c.x + 18.0f * std::sin (a), c.y - 18.0f * std::cos (a))));
    // The straight mapping would point at 0 degrees: no pointer there.
    EXPECT_FALSE (looksOrange (at (image, c.x, c.y - 18.0f)));

    // The RS label box carries the orange outline, its neighbour HT does not.
    const auto& ring = TessaronPanel::instLayout();
    EXPECT_TRUE (looksOrange (at (image, ring.centre[6].x, ring.centre[6].y - 8.7f)));
    EXPECT_FALSE (looksOrange (at (image, ring.centre[5].x, ring.centre[5].y - 8.7f)));
}

TEST_F (EditorTest, ContinuousKnobPointerFollowsItsValue)
{
    // MASTER (-135 to 135, radius 28): the pointer tip at 0.9 r.
    const juce::Point<float> c (1368.0f, 538.0f);
    auto tip = [c] (float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return juce::Point<float> (c.x + 20.0f * std::sin (a), c.y - 20.0f * std::cos (a));
    };
    for (float v : { 0.0f, 0.5f, 1.0f })
    {
        setNormalised ("master", v);
        const auto image = snapshot();
        const float angle = -135.0f + 270.0f * v;
        EXPECT_TRUE (looksOrange (at (image, tip (angle).x, tip (angle).y))) << v;
        EXPECT_FALSE (looksOrange (at (image, tip (angle + 60.0f).x, tip (angle + 60.0f).y))) << v;
    }
}

TEST_F (EditorTest, ClearKeyLightsWhileItsTicksRun)
{
    const juce::Point<float> aboveKey (182.0f, 336.0f - 4.0f); // in the outer glow, above the key cap
    panel->clearFlashTicks = 0;
    const auto dark = snapshot();
    panel->clearFlashTicks = 30;
    const auto lit = snapshot();
    panel->clearFlashTicks = 3;
    const auto fading = snapshot();
    EXPECT_GT (at (lit, aboveKey.x, aboveKey.y).getRed(), at (dark, aboveKey.x, aboveKey.y).getRed() + 20);
    const int litRed = at (lit, aboveKey.x, aboveKey.y).getRed(), fadeRed = at (fading, aboveKey.x, aboveKey.y).getRed();
    EXPECT_LT (fadeRed, litRed);
    EXPECT_GT (fadeRed, at (dark, aboveKey.x, aboveKey.y).getRed());
}

TEST_F (EditorTest, GlowImagesAreRemadeOnlyWhenTheTextChanges)
{
    panel->frameCounter = 0;
    settle();
    snapshot();
    const auto screen = panel->screenGlow;
    const auto tempo = panel->miniGlow[4];
    const auto snare = panel->miniGlow[0];
    ASSERT_TRUE (screen.isValid());
    ASSERT_TRUE (tempo.isValid());

    snapshot();
    EXPECT_EQ (panel->screenGlow, screen) << "same text, same image";
    EXPECT_EQ (panel->miniGlow[4], tempo);

    setPlain ("tempo", rawValue ("tempo") + 1.0f);
    settle();
    snapshot();
    EXPECT_NE (panel->miniGlow[4], tempo) << "the tempo screen's text changed";
    EXPECT_EQ (panel->miniGlow[0], snare) << "the snare screen's did not";
    EXPECT_NE (panel->screenGlow, screen) << "the tempo line changed";

    // The cursor's blink is part of the key.
    const auto shown = panel->screenGlow;
    panel->frameCounter = 12;
    snapshot();
    EXPECT_NE (panel->screenGlow, shown);
    EXPECT_FALSE (panel->screenGlowKey.contains ("#"));
}

TEST_F (EditorTest, DefaultFontsDrawText)
{
    // Without a font the displays and plates would stay blank: the platform's
    // faces work here, or the build's embedded ones stand in.
    if (juce::SystemStats::getEnvironmentVariable ("TESSARON_EXPECT_NO_SYSTEM_FONTS", {}).isNotEmpty())
    {
        EXPECT_FALSE (tessaron::editorFonts::platformSansWorks());
        EXPECT_FALSE (tessaron::editorFonts::platformMonospacedWorks());
    }
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (TessaronPanel::screenFont (14.0f), "TEMPO"), 20.0f);
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (TessaronPanel::panelFont (14.0f), "TEMPO"), 20.0f);

    // Pixels: the status line (no cursor on it) glows with text, and the
    // BASS DRUM plate carries dark lettering on its light paper.
    settle();
    const auto image = snapshot();
    EXPECT_GT (maxBrightness (image, { 423, 136, 200, 14 }), 0.5f) << panel->statusLine();
    float darkest = 1.0f;
    for (int y = 463; y < 480; ++y)
        for (int x = 515; x < 566; ++x)
            darkest = std::min (darkest, brightness (image.getPixelAt (x, y)));
    EXPECT_LT (darkest, 0.35f);
}

TEST (EditorFonts, TextShowsOnADesktopWithoutFonts)
{
    if (! tessaron::editorFonts::hasEmbeddedFallback())
        GTEST_SKIP() << "this build embeds no fallback faces";

    // The framework looks for fonts where JUCE_FONT_PATH says: an empty folder
    // is a desktop without any. Run the font and display tests again there.
    const auto empty = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaron-no-fonts");
    empty.createDirectory();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    setenv ("JUCE_FONT_PATH", empty.getFullPathName().toRawUTF8(), 1);
    setenv ("TESSARON_EXPECT_NO_SYSTEM_FONTS", "1", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray {
        exe, "--gtest_filter=EditorTest.DefaultFontsDrawText:EditorTest.PowerOffDarkensLampsAndScreens" });
    unsetenv ("JUCE_FONT_PATH");
    unsetenv ("TESSARON_EXPECT_NO_SYSTEM_FONTS");
    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 2 tests")) << output;
}

TEST_F (EditorTest, PreviewPicturesAreWritten)
{
    // The machine as a user first sees it, and writing a pattern while playing.
    proc->currentPreset.store (1);
    setPlain ("mode", 0.0f);
    proc->transportRunning.store (true);
    proc->sequencer.displayStep.store (4);
    panel->frameCounter = 8;
    EXPECT_TRUE (writePreview (snapshot(), "panel-100.png").existsAsFile());
    EXPECT_TRUE (writePreview (snapshot (1.5f), "panel-150.png").existsAsFile());

    setPlain ("mode", 1.0f);
    setPlain ("instr", 11.0f);
    for (int bit = 0; bit < 16; bit += 2)
        proc->sequencer.versions[0].set (11, bit, true);
    setPlain ("tempo", 121.0f);
    tick();
    EXPECT_TRUE (writePreview (snapshot(), "panel-writing.png").existsAsFile());

    setPlain ("power", 0.0f);
    EXPECT_TRUE (writePreview (snapshot (0.5f), "panel-power-off.png").existsAsFile());
}

//==============================================================================
namespace
{
// A panel built in storage that is wiped after it is destroyed: a listener
// left behind would call through a zeroed object and crash this process.
[[noreturn]] void changeParametersAfterPanelsAreGone()
{
    juce::ScopedJuceInitialiser_GUI gui;
    TessaronAudioProcessor processor;
    alignas (TessaronPanel) unsigned char storage[sizeof (TessaronPanel)];
    for (int round = 0; round < 3; ++round)
    {
        auto* panel = new (storage) TessaronPanel (processor);
        panel->~TessaronPanel();
        std::memset (storage, 0, sizeof (storage));
        for (const auto& id : TessaronPanel::watchedParameters())
        {
            auto* p = processor.apvts.getParameter (id);
            p->setValueNotifyingHost (p->getValue() > 0.5f ? 0.0f : 1.0f);
        }
    }
    std::fflush (stdout);
    std::_Exit (0);
}
} // namespace

TEST (EditorLifecycleDeathTest, ListenersAreGoneBeforeThePanelIs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (changeParametersAfterPanelsAreGone(), ::testing::ExitedWithCode (0), "");
}

TEST_F (EditorTest, PanelHearsTheWatchedParameters)
{
    for (const auto& id : TessaronPanel::watchedParameters())
    {
        settle();
        auto& p = param (id);
        p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ (panel->pendingFlash.load(), TessaronPanel::flashCode (id)) << id;
    }
}

TEST_F (EditorTest, EditorsComeAndGoWhileParametersChangeAndAudioRuns)
{
    panel.reset();
    proc->setRateAndBufferSizeDetails (48000.0, 256);
    proc->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (proc->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            proc->processBlock (buffer, midi);
        }
    });
    std::thread automation ([&]
    {
        int n = 0;
        while (! stop.load())
        {
            const auto& watched = TessaronPanel::watchedParameters();
            auto* p = proc->apvts.getParameter (watched[n % watched.size()]);
            p->setValueNotifyingHost ((float) (n % 7) / 6.0f);
            ++n;
        }
    });

    proc->startStopRequest.store (true);
    for (int i = 0; i < 60; ++i)
    {
        auto editor = std::make_unique<TessaronAudioProcessorEditor> (*proc);
        auto& pnl = editor->getPanel();
        for (int t = 0; t < 3; ++t)
            pnl.timerCallback();
        if (i % 10 == 0)
            pnl.createComponentSnapshot ({ 370, 80, 700, 100 }, true, 0.5f);
    }

    stop.store (true);
    audio.join();
    automation.join();
    SUCCEED();
}

TEST_F (EditorTest, TimerRegionsRepaintExactlyWhatChanges)
{
    // The window painted once, then only the regions each timer tick asks for,
    // must look exactly like a full paint of the new state: at every zoom.
    panel.reset();
    setPlain ("mode", 0.0f);
    proc->sequencer.pendingBasic.store (5);   // blinking rhythm lamp
    proc->transportRunning.store (true);
    for (int zoom : { 75, 100, 150 })
    {
        proc->editorScale.store (zoom);
        TessaronAudioProcessorEditor editor (*proc);
        auto& pnl = editor.getPanel();
        const float s = (float) zoom / 100.0f;
        auto paint = [&] (juce::Image& image, const juce::RectangleList<int>* regions)
        {
            juce::Graphics g (image);
            if (regions != nullptr)
            {
                juce::RectangleList<int> window;
                for (auto r : *regions)
                    window.add ((r.toFloat() * s).getSmallestIntegerContainer());
                g.reduceClipRegion (window);
            }
            editor.paintEntireComponent (g, false);
        };
        juce::RectangleList<int> tickRegions;
        tickRegions.add ({ 370, 760, 930, 105 });
        tickRegions.add ({ 160, 710, 100, 32 });
        tickRegions.add ({ 140, 770, 140, 90 });

        juce::Image screen (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        // An enlarged panel takes the 2x artwork over (with a whole repaint)
        // a moment after its first paint; here it is in place from the start.
        pnl.finishArtwork2x();
        pnl.frameCounter = 0;
        proc->sequencer.displayStep.store (0);
        paint (screen, nullptr);

        // Seven ticks: the running light moves, the pending lamp blinks at
        // tick 4; the cursor and START/STOP keep their phase until tick 8.
        for (int t = 1; t <= 7; ++t)
        {
            proc->sequencer.displayStep.store (t);
            pnl.timerCallback();
            paint (screen, &tickRegions);

            juce::Image fresh (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
            paint (fresh, nullptr);
            int differing = 0;
            for (int y = 0; y < fresh.getHeight(); ++y)
                for (int x = 0; x < fresh.getWidth(); ++x)
                    differing += screen.getPixelAt (x, y) != fresh.getPixelAt (x, y);
            EXPECT_EQ (differing, 0) << "zoom " << zoom << ", tick " << t;
        }
    }
}
