// SPDX-License-Identifier: AGPL-3.0-or-later
// Keeps the editor's window drawing where the platform's hardware renderer
// cannot. On Windows the framework draws every window through Direct2D and a
// DirectComposition swap chain; where those cannot start (remote desktop
// sessions, virtual machines without GPU acceleration, broken drivers, Wine,
// which stubs composition swap chains) the window stays blank, because no
// frame ever begins. The editor reports each frame it paints; when its window
// is showing and no frame has arrived within firstFrameTimeoutMs, the
// window's peer is switched to the framework's software renderer through the
// peer's own rendering-engine choice. From then on, for as long as an editor
// is open, every other window the plug-in opens in this process (menus, the
// save dialog, later editors) is switched straight away. Where Direct2D draws,
// nothing changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RendererFallback : private juce::ComponentMovementWatcher, private juce::Timer
{
public:
    static constexpr int firstFrameTimeoutMs = 1000;
    static constexpr const char* softwareEngine = "Software Renderer";
    static constexpr const char* direct2DEngine = "Direct2D";

    explicit RendererFallback (juce::Component& editorToWatch);
    ~RendererFallback() override;

    // Called by the editor whenever its window paints a frame.
    void framePainted() noexcept { painted = true; }

private:
    // Switches a window to the software renderer when it offers one and uses
    // another; true when it draws in software afterwards.
    static bool useSoftwareRenderer (juce::ComponentPeer&);

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { watch(); }
    void componentVisibilityChanged() override { watch(); }
    void timerCallback() override;

    void watch();
    static void switchAllWindows();

    juce::Component& editor;
    juce::ComponentPeer* watchedPeer = nullptr;
    juce::uint32 waitingSince = 0;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE (RendererFallback)
};
