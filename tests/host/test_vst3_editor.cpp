// SPDX-License-Identifier: AGPL-3.0-or-later
// The plug-in's editor opened by a host, in real windows on an X display (run
// under Xvfb), while the audio thread plays: opened and closed again and
// again, then parameters moved with no editor open; on Windows the first and
// the last editor must show the panel on screen. Skipped without a display.
//
// As with any window test here, the windows open in a child process that sets
// Xlib up as a program owning its process does (a bare virtual display lacks
// some atoms, and Xlib's default error handler would end the process).
#include "TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
// How many colours the window shows on screen, read back from the screen
// (on Windows the desktop composes every renderer's output there): one or
// two for a blank window, thousands for the panel. Counted where the platform
// offers it (-1 elsewhere).
int coloursOnScreen (juce::Component& window)
{
#if JUCE_WINDOWS
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return 0;
    RECT r {};
    GetWindowRect ((HWND) peer->getNativeHandle(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return 0;
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, w, h);
    auto* old = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    SelectObject (memory, old);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels ((size_t) (w * h));
    GetDIBits (memory, bitmap, 0, (UINT) h, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 3)
        colours.insert (pixels[i] & 0xffffffu);
    return (int) colours.size();
#else
    juce::ignoreUnused (window);
    return -1;
#endif
}
} // namespace

TEST (HostEditorOnDesktop, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=HostEditorOnDesktopChild.DISABLED_Cycles" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (180000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (HostEditorOnDesktopChild, DISABLED_Cycles)
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;

    juce::String error;
    auto plugin = testhost::load (juce::File (TESSARON_VST3_BUNDLE), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 256));

    // The audio thread: blocks with notes and a running rhythm, as a host plays.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            midi.clear();
            if (blocks.load() % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, 36 + blocks.load() % 12, (juce::uint8) 110), 0);
            plugin->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    auto* tempo = plugin->getParameters()[34];
    ASSERT_EQ (tempo->getName (100), "Tempo");

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int opened = 0, cycle = 0;
    // The first and the last editor are watched until they show the panel on
    // screen (the first may take a moment where the renderer has to fall
    // back); the others close again at once.
    std::vector<int> colours;
    std::function<void()> next;
    std::function<void (int)> waitForPaint = [&] (int triesLeft)
    {
        const int shown = editor != nullptr ? coloursOnScreen (*editor) : 0;
        if (shown < 0 || shown >= 1000 || triesLeft == 0)
        {
            colours.push_back (shown);
            next();
            return;
        }
        juce::Timer::callAfterDelay (250, [&, triesLeft] { waitForPaint (triesLeft - 1); });
    };
    next = [&]
    {
        editor.reset();
        if (cycle++ == 12)
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        editor.reset (plugin->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            opened += editor->getWidth() >= 614 && editor->getHeight() >= 409 ? 1 : 0;
        }
        // Parameters change while the editor is open, as automation would.
        tempo->setValueNotifyingHost ((float) (cycle % 7) / 7.0f);
        if (cycle == 1 || cycle == 12)
            juce::Timer::callAfterDelay (250, [&] { waitForPaint (60); });
        else
            juce::Timer::callAfterDelay (120, next);
    };
    juce::Timer::callAfterDelay (10, next);
    juce::MessageManager::getInstance()->runDispatchLoop();
    editor.reset();

    // With every editor gone, parameter changes reach no stale listener.
    for (int i = 0; i < 50; ++i)
        for (auto* p : plugin->getParameters())
            p->setValueNotifyingHost ((float) (i % 5) / 4.0f);

    stop = true;
    audio.join();
    EXPECT_EQ (opened, 12);
    ASSERT_EQ (colours.size(), 2u);
    for (const int shown : colours)
        if (shown >= 0)
            EXPECT_GE (shown, 1000) << "the editor's window stayed blank on screen";
    EXPECT_GT (blocks.load(), 100);
    plugin->releaseResources();
    plugin.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #undef None
 #undef Bool
 #undef Status

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's own message pump
}

// A host moves a parameter while the editor is open, from a thread of its own
// as automation does: the panel in the plug-in's window follows, read back
// from the X display.
TEST (HostEditorOnDesktop, FollowsTheHostsChanges)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=HostEditorOnDesktopChild.DISABLED_Follows" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (180000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (HostEditorOnDesktopChild, DISABLED_Follows)
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    juce::String error;
    auto plugin = testhost::load (juce::File (TESSARON_VST3_BUNDLE), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (testhost::prepareAllOutputs (*plugin, 48000.0, 256));

    juce::AudioProcessorParameter* level = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (100) == "Cymbal Level")
            level = p;
    ASSERT_NE (level, nullptr);
    level->setValueNotifyingHost (0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The cymbal's LEVEL knob, centred at (1216, 231) of the 1536-unit panel.
    const int size = 36;
    auto knob = [&]
    {
        std::vector<unsigned long> pixels;
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return pixels;
        const float unit = (float) editor->getWidth() / 1536.0f;
        const int x = juce::roundToInt (1216.0f * unit) - size / 2, y = juce::roundToInt (231.0f * unit) - size / 2;
        XSync (display, False);
        XImage* image = XGetImage (display, (Window) peer->getNativeHandle(), x, y, (unsigned) size, (unsigned) size,
                                   AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                pixels.push_back (XGetPixel (image, i, j));
        XDestroyImage (image);
        return pixels;
    };
    auto pump = []
    {
        for (int i = 0; i < 100 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i) {}
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    };
    // Runs the host's messages until `done` holds, for at most 30 s.
    auto waitFor = [&] (const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            pump();
        }
        return true;
    };
    // Some more messages, so that the picture read next is the settled one.
    auto settle = [&]
    {
        for (int i = 0; i < 50; ++i)
            pump();
    };

    ASSERT_TRUE (waitFor ([&]
    {
        const auto pixels = knob();
        return std::set<unsigned long> (pixels.begin(), pixels.end()).size() >= 16;
    })) << "the panel never showed";
    settle();
    const auto atZero = knob();

    std::thread automation ([level] { level->setValueNotifyingHost (1.0f); });
    automation.join();
    EXPECT_TRUE (waitFor ([&] { return knob() != atZero; })) << "the knob stayed where it was";
    settle();
    const auto atOne = knob();

    // A new editor at that value shows the knob the same.
    editor.reset();
    editor.reset (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_TRUE (waitFor ([&] { return knob() == atOne; })) << "the panel drew another value than a new one";

    editor.reset();
    XCloseDisplay (display);
    plugin->releaseResources();
    plugin.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
#endif
