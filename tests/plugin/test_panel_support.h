// SPDX-License-Identifier: AGPL-3.0-or-later
// Shared by the panel interaction tests: a processor and panel living in a
// temporary home (user presets, drag files and the desktop stay out of the
// real one), synthetic mouse events, a recorder for the menus the panel
// shows, and a flat view of a built menu.
#pragma once

#include <random>
#include "test_editor_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's own message pump
}

// Delivers the messages already posted (asynchronous answers, deletions).
inline void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

// Points every per-user folder the plug-in touches into a fresh temporary
// folder for the life of the object.
class TempHome
{
public:
    TempHome()
    {
        // ctest runs the cases as processes side by side: a random part keeps two of them
        // from picking the same free name at the same moment.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaron-panel-home-" + juce::String::toHexString ((juce::int64) std::random_device{}()), "");
        dir.createDirectory();
        runDir = dir.getChildFile ("run");
        runDir.createDirectory();
        runDir.setExecutePermission (true);
        save ("HOME");
        save ("XDG_CONFIG_HOME");
        save ("XDG_RUNTIME_DIR");
        save ("XDG_DESKTOP_DIR");
        ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_RUNTIME_DIR", runDir.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DESKTOP_DIR");
        ::chmod (runDir.getFullPathName().toRawUTF8(), 0700);
    }

    ~TempHome()
    {
        for (auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
        dir.deleteRecursively();
    }

    juce::File dir, runDir;

private:
    void save (const char* name)
    {
        const char* v = std::getenv (name);
        saved.emplace_back (name, v != nullptr ? std::optional<std::string> (v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Flat description of one entry of a menu.
struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool ticked = false, enabled = true, header = false, separator = false;
    std::shared_ptr<juce::PopupMenu> sub; // copy of the submenu, when there is one
};

inline std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry e;
        e.id = item.itemID;
        e.text = item.text;
        e.ticked = item.isTicked;
        e.enabled = item.isEnabled;
        e.header = item.isSectionHeader;
        e.separator = item.isSeparator;
        if (item.subMenu != nullptr)
            e.sub = std::make_shared<juce::PopupMenu> (*item.subMenu);
        out.push_back (e);
    }
    return out;
}

// Every item with an ID, submenus included.
inline void collectItems (const juce::PopupMenu& menu, std::vector<MenuEntry>& out)
{
    for (auto& e : entriesOf (menu))
    {
        if (e.sub != nullptr)
            collectItems (*e.sub, out);
        else if (e.id != 0)
            out.push_back (e);
    }
}

// Counts the host gestures and value changes of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; if (open == 0) ++changesOutsideGesture; }
    void parameterGestureChanged (int, bool starting) override
    {
        if (starting) { ++begins; ++open; }
        else { ++ends; --open; }
    }
    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, open = 0, changes = 0, changesOutsideGesture = 0;
};

// The temporary home comes first, so the processor scans its (empty) presets folder.
struct WithTempHome
{
    TempHome home;
};

class PanelTest : public ::testing::Test, protected WithTempHome, protected ProcessorParameters
{
protected:
    std::unique_ptr<TessaronPanel> panel = makePanel();

    struct ShownMenu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> answer;
    };
    std::vector<ShownMenu> menus;
    std::vector<juce::StringArray> drags;
    bool dragAccepted = true;
    std::vector<juce::File> revealed;

    std::unique_ptr<TessaronPanel> makePanel()
    {
        auto p = std::make_unique<TessaronPanel> (*proc);
        p->menuPresenter = [this] (const juce::PopupMenu& m, const juce::PopupMenu::Options& o, std::function<void (int)> a)
        { menus.push_back ({ m, o, std::move (a) }); };
        p->folderRevealer = [this] (const juce::File& f) { revealed.push_back (f); };
        p->fileDragHandler = [this] (const juce::StringArray& files)
        {
            drags.push_back (files);
            return dragAccepted;
        };
        return p;
    }

    void TearDown() override
    {
        panel.reset();
        proc.reset();
    }

    //==========================================================================
    float normValue (const juce::String& id) { return param (id).getValue(); }

    //==========================================================================
    // Synthetic mouse: positions in panel units.
    static constexpr int left = juce::ModifierKeys::leftButtonModifier;
    static constexpr int right = juce::ModifierKeys::rightButtonModifier;
    static constexpr int shift = juce::ModifierKeys::shiftModifier;

    juce::Point<float> downAt;

    juce::MouseEvent event (juce::Point<float> pos, int mods, juce::Point<float> down, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 panel.get(), panel.get(), now, down, now, clicks, pos != down);
    }

    void press (float x, float y, int mods = left)
    {
        downAt = { x, y };
        panel->mouseDown (event (downAt, mods, downAt));
    }
    void dragTo (float x, float y, int mods = left) { panel->mouseDrag (event ({ x, y }, mods, downAt)); }
    void release (float x, float y, int mods = 0) { panel->mouseUp (event ({ x, y }, mods, downAt)); }
    void release() { release (downAt.x, downAt.y); }
    void click (float x, float y, int mods = left)
    {
        press (x, y, mods);
        release (x, y);
    }
    void moveTo (float x, float y) { panel->mouseMove (event ({ x, y }, 0, { x, y })); }
    void doubleClick (float x, float y)
    {
        const juce::Point<float> p { x, y };
        panel->mouseDoubleClick (event (p, left, p, 2));
    }
    void wheel (float x, float y, float dy, float dx = 0.0f, int mods = 0)
    {
        juce::MouseWheelDetails w;
        w.deltaX = dx;
        w.deltaY = dy;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        const juce::Point<float> p { x, y };
        panel->mouseWheelMove (event (p, mods, p), w);
    }

    // Windows (dialogs, menus) need a screen; without one those tests skip.
    static bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

    static juce::Point<float> knobAt (const char* name) { return TessaronPanel::knobCentre (name); }

    juce::String tipAt (float x, float y)
    {
        moveTo (x, y);
        return panel->getTooltip();
    }
};
