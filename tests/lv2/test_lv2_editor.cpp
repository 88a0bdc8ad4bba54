// SPDX-License-Identifier: AGPL-3.0-or-later
// The editor as an LV2 host shows it: the X11 UI of the bundle, embedded in a
// window of the host's own, talking to the running instance. Needs a display
// (`make test` runs it under Xvfb).
#include "Lv2Host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
// Xlib's macros collide with common names.
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Xlib's default error handler ends the process. Hosts install their own, as
// here: a bare virtual display lacks atoms that a window manager would make,
// so the framework's window code meets a few harmless errors there.
int xErrors = 0;
int countXError (Display*, XErrorEvent*)
{
    // Xlib ignores the value returned; coming back at all lets the program go on after the failed
    // request.
    ++xErrors;
    return 0;
}

// Owns its own connection to the X server and one mapped window on it. `display` stays null when
// no server answers, so a test checks it before using the window.
struct HostWindow
{
    HostWindow (int width = 400, int height = 300)
    {
        // The handler is process-wide, so it also receives errors from connections the plug-in's
        // UI opens, and it stays installed after this object is gone.
        XSetErrorHandler (countXError);
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (display, window);
        // Waits until the server has handled the requests, so the window exists before its id is
        // handed to code that may use another connection.
        XSync (display, False);
    }
    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }
    // Asks the server for the direct children only; a window nested deeper gives false, as does a
    // failed query.
    bool hasChild (Window child) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        bool found = false;
        XSync (display, False);
        if (XQueryTree (display, window, &root, &parent, &children, &n) != 0)
        {
            for (unsigned int i = 0; i < n; ++i)
                found = found || children[i] == child;
            XFree (children);
        }
        return found;
    }
    // The pixels of a square of a window, row by row (empty when it cannot be read).
    std::vector<unsigned long> grab (Window w, int x, int y, int size) const
    {
        std::vector<unsigned long> pixels;
        XSync (display, False);
        // Yields null when the square reaches outside the window or the window is not viewable;
        // the X error behind that goes to countXError.
        XImage* image = XGetImage (display, w, x, y, (unsigned) size, (unsigned) size, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        // Pixel (i, j) lands at index j * size + i, so two grabs of the same size can be compared
        // as whole vectors.
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                pixels.push_back (XGetPixel (image, i, j));
        XDestroyImage (image);
        return pixels;
    }
    Display* display = nullptr;
    Window window = 0;
};

// Repeats `step` until `done` holds, for at most `seconds`.
bool waitFor (const std::function<bool()>& done, const std::function<void()>& step, double seconds = 30.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    // The condition is tested before the first step and again after each one, ahead of the clock,
    // so a last step that succeeds past the deadline still counts.
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        step();
    }
    return true;
}
} // namespace

TEST (Lv2Editor, OpensInTheHostsWindowAndClosesAgainOnDesktop)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // Declared before the instance so that it is destroyed after it: the instance keeps a plug-in
    // pointer that belongs to this world.
    lv2host::World w;
    lv2host::Instance inst (w, 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    HostWindow host;
    ASSERT_NE (host.display, nullptr) << "no X display";

    LilvUIs* uis = lilv_plugin_get_uis (inst.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    // Copied into a string because the node belongs to the UI collection, which is freed on the
    // next line.
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    lilv_uis_free (uis);
    // RTLD_NOW resolves every function here, so a missing symbol fails at this line with a dlerror
    // text and not in the middle of the test.
    void* module = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binary);
    ASSERT_NE (module, nullptr) << dlerror();
    auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
    ASSERT_NE (getDescriptor, nullptr);
    const auto* descriptor = getDescriptor (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (descriptor->URI, uiUri);

    // Filled by the resize callback below, through the feature's handle, when the UI asks for its
    // size.
    struct Size { int width = 0, height = 0; } requested;
    LV2UI_Resize resize { &requested, [] (LV2UI_Feature_Handle h, int width, int height)
                          {
                              *static_cast<Size*> (h) = { width, height };
                              return 0;
                          } };
    // The data pointer is the window id itself, not the address of a variable holding it.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (host.window) };
    // Gives the UI the plug-in's own handle in this process, so each UI must be cleaned up before
    // `inst` is destroyed.
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (inst.instance) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    // The same map the instance was given, so a URID means the same URI on both sides.
    const LV2_Feature map { LV2_URID__map, &inst.urids.mapFeature };
    const LV2_Feature* features[] = { &parent, &access, &idleFeature, &resizeFeature, &map, nullptr };

    // Opened, shown for a moment while audio runs, closed; twice over, as a
    // user opens and closes the editor.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        // Cleared so that the size check cannot pass on what the previous round requested.
        requested = {};
        LV2UI_Widget widget = nullptr;
        // The write function does nothing: whatever the UI sends through it is dropped.
        LV2UI_Handle handle = descriptor->instantiate (descriptor, lv2host::kUri, "", [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                                       nullptr, &widget, features);
        ASSERT_NE (handle, nullptr);
        ASSERT_NE (widget, nullptr);
        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idle, nullptr);
        // Thirty rounds of at least 10 ms, about 0.3 s; a block of 512 samples at 48 kHz lasts
        // 10.7 ms, so audio runs near real time.
        for (int i = 0; i < 30; ++i)
        {
            // Notes 36 to 47 in turn, starting over at i = 12.
            inst.noteOn (0, 36 + (i % 12), 100);
            inst.run (512);
            // A result other than 0 would mean that the UI has closed itself.
            EXPECT_EQ (idle->idle (handle), 0);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        EXPECT_TRUE (host.hasChild ((Window) reinterpret_cast<std::uintptr_t> (widget)));
        // The panel at the instance's zoom (75 % of 1536 x 1024 when new).
        EXPECT_EQ (requested.width, 1152);
        EXPECT_EQ (requested.height, 768);
        descriptor->cleanup (handle);
        // The id is only compared as a number here, so it does not matter that its window no
        // longer exists.
        EXPECT_FALSE (host.hasChild ((Window) reinterpret_cast<std::uintptr_t> (widget)));
    }
    // Comes after the last cleanup, since the descriptor and the code it points to live in this
    // module.
    dlclose (module);
}

TEST (Lv2Editor, FollowsTheHostsPatchSetOnDesktop)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    lv2host::World w;
    lv2host::Instance inst (w, 48000.0, 512);
    ASSERT_TRUE (inst.ok());
    // Larger than the 1152 x 768 panel, so the knob, at 894 to 929 across and 155 to 190 down, is
    // not clipped by the host window.
    HostWindow host (1200, 800);
    ASSERT_NE (host.display, nullptr) << "no X display";

    LilvUIs* uis = lilv_plugin_get_uis (inst.plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    lilv_uis_free (uis);
    void* module = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binary);
    ASSERT_NE (module, nullptr) << dlerror();
    auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
    ASSERT_NE (getDescriptor, nullptr);
    const auto* descriptor = getDescriptor (0);
    ASSERT_NE (descriptor, nullptr);

    LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle, int, int) { return 0; } };
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (host.window) };
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (inst.instance) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature map { LV2_URID__map, &inst.urids.mapFeature };
    const LV2_Feature* features[] = { &parent, &access, &idleFeature, &resizeFeature, &map, nullptr };
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    // The cymbal's LEVEL knob, centred at (1216, 231) of the panel, in the
    // window at the new instance's 75 % zoom.
    const int size = 36, x = 1216 * 3 / 4 - size / 2, y = 231 * 3 / 4 - size / 2;

    struct Editor
    {
        LV2UI_Handle handle = nullptr;
        Window window = 0;
    };
    auto open = [&]
    {
        LV2UI_Widget widget = nullptr;
        Editor e;
        e.handle = descriptor->instantiate (descriptor, lv2host::kUri, "", [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {},
                                            nullptr, &widget, features);
        e.window = (Window) reinterpret_cast<std::uintptr_t> (widget);
        return e;
    };
    // Captured by reference in the lambdas below, so assigning a newly opened editor makes them
    // step and grab that one.
    Editor editor;
    auto step = [&]
    {
        // The block comes first: it delivers a queued parameter change to the plug-in, and the
        // idle call after it gives the editor its turn to show it.
        inst.run (512);
        idle->idle (editor.handle);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    };
    auto knob = [&] { return host.grab (editor.window, x, y, size); };
    auto drawn = [&]
    {
        const auto pixels = knob();
        // A blank square has one colour and a failed grab none; 16 different ones are taken as a
        // sign that the knob has been painted.
        return std::set<unsigned long> (pixels.begin(), pixels.end()).size() >= 16;
    };

    // Only queues the change; the run below sends it, so the editor opens with the level already
    // at 0.
    inst.setParameter ("level_CY", 0.0f);
    inst.run (512);
    editor = open();
    ASSERT_NE (editor.handle, nullptr);
    ASSERT_TRUE (waitFor (drawn, step)) << "the panel never showed";
    // Lets the drawing settle for another 0.2 s or more before the reference picture is taken.
    for (int i = 0; i < 20; ++i)
        step();
    const auto atZero = knob();

    // The host moves the knob: a patch:Set into the running instance.
    inst.setParameter ("level_CY", 1.0f);
    // Ends at the first picture that differs, which may be a passing one; hence the further steps
    // before `atOne` is taken.
    EXPECT_TRUE (waitFor ([&] { return knob() != atZero; }, step)) << "the knob stayed where it was";
    for (int i = 0; i < 20; ++i)
        step();
    const auto atOne = knob();
    descriptor->cleanup (editor.handle);

    // An editor opened afresh at that value looks the same.
    editor = open();
    ASSERT_NE (editor.handle, nullptr);
    // All 36 x 36 pixels must match exactly. The wait allows for the time the new editor takes to
    // draw.
    EXPECT_TRUE (waitFor ([&] { return knob() == atOne; }, step)) << "the panel drew another value than a new one";
    descriptor->cleanup (editor.handle);
    dlclose (module);
}
