// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor in a real window on an X display (run under Xvfb): it opens,
// its 33 ms timer drives region repaints through the window, it survives a
// resize to the largest size, closes, and a new window opens at the zoom the
// old one left. Skipped without a display.
//
// The window test runs in a child process of its own: the framework sets up
// Xlib (threads, error handling) once, when it first opens the display, and
// only in the way a program that owns its process does; a bare virtual display
// without a window manager lacks some atoms, and Xlib's default handler would
// end the process over the harmless errors that causes.
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

TEST (EditorOnDesktop, OpensTicksResizesAndReopensInARealWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=EditorOnDesktopChild.DISABLED_Window" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST (EditorOnDesktopChild, DISABLED_Window)
{
    // Run as its own process by the test above.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI gui;
    TessaronAudioProcessor processor;
    processor.editorScale.store (75);
    processor.transportRunning.store (true);

    std::unique_ptr<TessaronAudioProcessorEditor> editor;
    auto open = [&]
    {
        editor = std::make_unique<TessaronAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
    };

    open();
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getWidth(), 1152);

    // The message loop runs the panel's timer (region repaints through the
    // window) while the sequencer's step moves. Each stage waits for what it
    // needs (nine ticks of the timer, then two more at the largest size, then
    // nine in the reopened window) however busy the machine is; the deadline
    // only ends a run that would otherwise never finish.
    enum Stage { firstWindow, enlarged, reopened, done };
    struct Driver : juce::Timer
    {
        std::function<void()> poll;
        void timerCallback() override { poll(); }
    } driver;
    Stage stage = firstWindow;
    int step = 0, ticksFirst = 0, widthSecond = 0, ticksSecond = 0, ticksAtResize = 0;
    constexpr int wantTicks = 9;
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
    driver.poll = [&]
    {
        processor.sequencer.displayStep.store (step++ % 16);
        const int ticks = editor->getPanel().frameCounter;
        if (stage == firstWindow && ticks >= wantTicks)
        {
            editor->setSize (2304, 1536);
            ticksAtResize = editor->getPanel().frameCounter;
            stage = enlarged;
        }
        else if (stage == enlarged && ticks >= ticksAtResize + 2)
        {
            ticksFirst = ticks;
            editor.reset();
            open();
            widthSecond = editor->getWidth();
            stage = reopened;
        }
        else if (stage == reopened && ticks >= wantTicks)
        {
            ticksSecond = ticks;
            stage = done;
        }
        if (stage == done || juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            driver.stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    };
    driver.startTimer (40);
    juce::MessageManager::getInstance()->runDispatchLoop();

    ASSERT_EQ (stage, done) << "the 33 ms timer did not run: " << ticksFirst << " ticks in the first window, "
                            << ticksSecond << " in the second, within two minutes";
    EXPECT_GE (ticksFirst, wantTicks + 2) << "the 33 ms timer ran";
    EXPECT_GE (ticksSecond, wantTicks);
    EXPECT_EQ (widthSecond, 2304) << "reopened at the zoom the first window left";
    EXPECT_EQ (processor.editorScale.load(), 150);
    editor.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
