// SPDX-License-Identifier: AGPL-3.0-or-later
// The keyboard and the accessibility tree in a real window on an X display
// (run under Xvfb), through the window's own key and mouse dispatch: keys go
// to the host until a click gives a control the focus; then the arrows move
// the knob, Tab walks on, Space presses the step keys and START/STOP, Escape
// hands the keys back. Skipped without a display; the window runs in a child
// process of its own, as test_editor_desktop.cpp explains.
#include "test_panel_support.h"

using Hit = TessaronPanel::Hit;
using Kind = Hit::Kind;
using juce::KeyPress;

TEST (PanelKeysOnDesktop, TabArrowsAndSpaceWorkInARealWindowAndOtherKeysReachTheHost)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    juce::ChildProcess child;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE (child.start (juce::StringArray { exe, "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=PanelKeysOnDesktopChild.DISABLED_Keys" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

namespace
{
// Every accessibility element under a handler, depth first.
void collect (juce::AccessibilityHandler& h, std::vector<juce::AccessibilityHandler*>& out, int depth = 0)
{
    if (depth > 8)
        return;
    for (auto* c : h.getChildren())
    {
        out.push_back (c);
        collect (*c, out, depth + 1);
    }
}
} // namespace

TEST (PanelKeysOnDesktopChild, DISABLED_Keys)
{
    // Run as its own process by the test above.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    TempHome home;
    ProcessorParameters params;
    auto& proc = *params.proc;
    proc.editorScale.store (100); // panel units are window pixels

    auto editor = std::make_unique<TessaronAudioProcessorEditor> (proc);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& panel = editor->getPanel();

    juce::MessageManager::callAsync ([] {});
    juce::Timer::callAfterDelay (300, [&]
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        auto press = [peer] (int code, int mods = 0) { return peer->handleKeyPress (KeyPress (code, juce::ModifierKeys (mods), 0)); };
        juce::int64 time = juce::Time::currentTimeMillis();
        auto click = [peer, &time] (juce::Point<float> p)
        {
            using juce::MouseInputSource;
            time += 1000; // far apart: never a double-click
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::leftButtonModifier,
                                    MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys(),
                                    MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, time + 50);
        };
        auto focusedTitle = [&panel]() -> juce::String
        {
            auto* f = juce::Component::getCurrentlyFocusedComponent();
            if (f == nullptr || ! panel.isParentOf (f))
                return "(none)";
            auto* h = f->getAccessibilityHandler();
            return h != nullptr ? h->getTitle() : "(no handler)";
        };
        const auto centreOf = [] (Hit hit) { return TessaronPanel::controlBounds (hit).getCentre(); };
        const Hit tempoKnob { Kind::Knob, VxGeo::tempoKnob };

        params.setPlain ("tempo", 120.0f);
        params.setPlain ("mode", 1.0f);  // writing "1st"
        params.setPlain ("instr", 1.0f); // the bass drum
        auto& version = proc.sequencer.versions[0];
        version.clear();
        proc.startStopRequest.store (false);

        // The window taking the focus gives the panel no keys: they all reach the host.
        peer->handleFocusGain();
        EXPECT_EQ (focusedTitle(), "(none)");
        EXPECT_FALSE (press (KeyPress::spaceKey));
        EXPECT_FALSE (press (KeyPress::upKey));
        EXPECT_FALSE (press (KeyPress::tabKey));
        EXPECT_FALSE (proc.startStopRequest.load());
        EXPECT_NEAR (params.rawValue ("tempo"), 120.0f, 1.0e-4f);

        // A click gives the knob the keys; the arrows turn it.
        click (centreOf (tempoKnob));
        EXPECT_EQ (focusedTitle(), "Tempo");
        EXPECT_EQ (panel.focusedControl, TessaronPanel::controlOrder (tempoKnob)) << "the ring is drawn there";
        {
            GestureCounter g (params.param ("tempo"));
            EXPECT_TRUE (press (KeyPress::upKey));
            EXPECT_NEAR (params.rawValue ("tempo"), 121.0f, 1.0e-3f);
            EXPECT_TRUE (press (KeyPress::upKey, juce::ModifierKeys::shiftModifier));
            EXPECT_NEAR (params.rawValue ("tempo"), 121.1f, 1.0e-3f);
            EXPECT_EQ (g.begins, 2);
            EXPECT_EQ (g.ends, 2);
        }
        EXPECT_FALSE (press (KeyPress::spaceKey)) << "a knob leaves Space to the host";
        EXPECT_FALSE (press ('s', juce::ModifierKeys::ctrlModifier));

        // Tab walks on in panel order and Shift+Tab back.
        EXPECT_TRUE (press (KeyPress::tabKey));
        EXPECT_EQ (focusedTitle(), "Global Tune");
        EXPECT_TRUE (press (KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (focusedTitle(), "Tempo");

        // SHUFFLE comes after SYNC; the arrows and End step its settings.
        params.setPlain ("shuffle", 0.0f);
        click (centreOf ({ Kind::Knob, VxGeo::shuffleKnob }));
        EXPECT_EQ (focusedTitle(), "Shuffle");
        EXPECT_EQ (params.rawValue ("shuffle"), 0.0f) << "a click alone turns nothing";
        EXPECT_TRUE (press (KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (focusedTitle(), "DAW Sync");
        EXPECT_TRUE (press (KeyPress::tabKey));
        EXPECT_EQ (focusedTitle(), "Shuffle");
        {
            GestureCounter g (params.param ("shuffle"));
            EXPECT_TRUE (press (KeyPress::upKey));
            EXPECT_EQ (params.rawValue ("shuffle"), 1.0f);
            EXPECT_TRUE (press (KeyPress::endKey));
            EXPECT_EQ (params.rawValue ("shuffle"), 6.0f);
            EXPECT_EQ (g.begins, 2);
            EXPECT_EQ (g.ends, 2);
        }
        EXPECT_TRUE (press (KeyPress::tabKey));
        EXPECT_EQ (focusedTitle(), params.param ("mode").getName (64));

        // Step keys and START/STOP press with Space and Return.
        click (centreOf ({ Kind::StepKey, 0 }));
        EXPECT_EQ (focusedTitle(), "Step 1");
        EXPECT_TRUE (version.isSet (1, 0)) << "the click wrote the step";
        EXPECT_TRUE (press (KeyPress::spaceKey));
        EXPECT_FALSE (version.isSet (1, 0)) << "Space pressed the key again";
        EXPECT_TRUE (press (KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
        EXPECT_EQ (focusedTitle(), "Start/Stop");
        EXPECT_TRUE (press (KeyPress::returnKey));
        EXPECT_TRUE (proc.startStopRequest.exchange (false));
        EXPECT_TRUE (press (KeyPress::tabKey));
        EXPECT_TRUE (press (KeyPress::tabKey));
        EXPECT_EQ (focusedTitle(), "Step 2");
        EXPECT_TRUE (press (KeyPress::spaceKey));
        EXPECT_TRUE (version.isSet (1, 1));

        // Escape gives the keys back: Space is the host's again.
        EXPECT_TRUE (press (KeyPress::escapeKey));
        EXPECT_EQ (focusedTitle(), "(none)");
        EXPECT_EQ (panel.focusedControl, -1);
        EXPECT_FALSE (press (KeyPress::spaceKey));
        EXPECT_FALSE (press (KeyPress::upKey));
        EXPECT_TRUE (version.isSet (1, 1));
        EXPECT_FALSE (proc.startStopRequest.load());

        // So does a click on the bare panel.
        click (centreOf ({ Kind::Boom, 0 }));
        EXPECT_EQ (focusedTitle(), "Bass Drum Boom");
        click ({ 20.0f, 990.0f });
        EXPECT_EQ (focusedTitle(), "(none)");

        // The accessibility tree, as a screen reader walks it from the window:
        // every control and display named, in panel order; moving the
        // screen reader's focus moves the keys.
        auto* root = editor->getAccessibilityHandler();
        ASSERT_NE (root, nullptr);
        std::vector<juce::AccessibilityHandler*> all;
        collect (*root, all);
        std::vector<juce::AccessibilityHandler*> onPanel;
        for (auto* h : all)
            if (h->getComponent().getParentComponent() == &panel)
                onPanel.push_back (h);
        const auto& order = TessaronPanel::controlsInPanelOrder();
        ASSERT_EQ (onPanel.size(), order.size() + 8);
        for (size_t i = 0; i < onPanel.size(); ++i)
        {
            EXPECT_TRUE (onPanel[i]->getTitle().isNotEmpty()) << i;
            if (i < order.size())
                EXPECT_EQ (onPanel[i]->getTitle(), panel.controlTitle (order[i])) << i;
        }
        EXPECT_EQ (onPanel.front()->getTitle(), "Power");
        EXPECT_EQ (onPanel[order.size() - 1]->getTitle(), "Tap");
        EXPECT_EQ (onPanel.back()->getRole(), juce::AccessibilityRole::staticText);

        const auto master = (size_t) TessaronPanel::controlOrder ({ Kind::Knob, VxGeo::masterKnob });
        onPanel[master]->grabFocus();
        EXPECT_EQ (focusedTitle(), "Master Volume");
        const float before = params.param ("master").getValue();
        EXPECT_TRUE (press (KeyPress::downKey));
        EXPECT_NEAR (params.param ("master").getValue(), before - 0.02f, 1.0e-4f);
        EXPECT_TRUE (press (KeyPress::escapeKey));

        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    editor.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
