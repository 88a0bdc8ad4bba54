// SPDX-License-Identifier: AGPL-3.0-or-later
#include "RendererFallback.h"
#include "WineVBlank.h"

namespace
{
// Message thread only, like every window operation.
bool fallenBack = false;

juce::String engineOf (juce::ComponentPeer& peer)
{
    return peer.getAvailableRenderingEngines()[peer.getCurrentRenderingEngine()];
}

bool drawsInSoftware (juce::ComponentPeer& peer) { return engineOf (peer) == RendererFallback::softwareEngine; }
} // namespace

RendererFallback::RendererFallback (juce::Component& editorToWatch)
    : juce::ComponentMovementWatcher (&editorToWatch), editor (editorToWatch)
{
    // Before the editor's window exists, so that it can close again.
    tessaron::letVBlankThreadsFinish();
}

RendererFallback::~RendererFallback() = default;

bool RendererFallback::useSoftwareRenderer (juce::ComponentPeer& peer)
{
    if (drawsInSoftware (peer))
        return true;
    const auto software = peer.getAvailableRenderingEngines().indexOf (softwareEngine);
    if (software < 0)
        return false;
    peer.setCurrentRenderingEngine (software);
    return drawsInSoftware (peer);
}

void RendererFallback::switchAllWindows()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            useSoftwareRenderer (*peer);
}

void RendererFallback::watch()
{
    auto* peer = editor.getPeer();
    if (fallenBack)
    {
        // Keep sweeping: menus and dialogs get windows of their own later.
        switchAllWindows();
        startTimer (100);
        return;
    }
    // Only Direct2D windows are judged; the other platforms' renderers draw.
    if (peer == nullptr || engineOf (*peer) != direct2DEngine)
    {
        watchedPeer = nullptr;
        stopTimer();
        return;
    }
    if (peer != watchedPeer)
    {
        watchedPeer = peer;
        painted = false;
    }
    waitingSince = juce::Time::getMillisecondCounter();
    if (! painted)
        startTimer (100);
}

void RendererFallback::timerCallback()
{
    if (fallenBack)
    {
        switchAllWindows();
        return;
    }
    auto* peer = editor.getPeer();
    if (painted || peer == nullptr || peer != watchedPeer)
    {
        // The hardware renderer draws (or the window went): nothing to do.
        stopTimer();
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (! editor.isShowing() || peer->isMinimised())
    {
        waitingSince = now; // a hidden window paints nothing; only showing time counts
        return;
    }
    if (now - waitingSince < (juce::uint32) firstFrameTimeoutMs)
        return;

    fallenBack = true;
    switchAllWindows();
}
