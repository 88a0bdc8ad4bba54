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
#include "Sanitized.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    // window) while the sequencer's step moves.
    int step = 0, ticksFirst = 0, widthSecond = 0, ticksSecond = 0;
    for (int t = 40; t < 1000; t += 40)
        juce::Timer::callAfterDelay (t, [&] { processor.sequencer.displayStep.store (step++ % 16); });
    juce::Timer::callAfterDelay (300, [&] { editor->setSize (2304, 1536); });
    juce::Timer::callAfterDelay (550, [&]
    {
        ticksFirst = editor->getPanel().frameCounter;
        editor.reset();
        open();
        widthSecond = editor->getWidth();
    });
    juce::Timer::callAfterDelay (1000, [&]
    {
        ticksSecond = editor->getPanel().frameCounter;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    const int minTicks = kSanitized ? 0 : 8;
    EXPECT_GT (ticksFirst, minTicks) << "the 33 ms timer ran";
    EXPECT_GT (ticksSecond, minTicks);
    EXPECT_EQ (widthSecond, 2304) << "reopened at the zoom the first window left";
    EXPECT_EQ (processor.editorScale.load(), 150);
    editor.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
