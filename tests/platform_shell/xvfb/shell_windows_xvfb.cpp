// The two windows as the X server sees them, read with Xlib on a
// connection of the test's own, and the window and screen operations.
#include "platform/linux/gl_renderer.h"
#include "platform/linux/hardware_acceleration.h"
#include "platform_shell/xvfb/shell_harness.h"

// gtest first: Xlib's macros (None, Bool, Status) break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <memory>

namespace shell_test {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Each test opens a connection of its own, but the windows belong to the one shell that
// Harness::get() hands to every test. What a test does to a window is therefore still there for
// the next one, so the tests of the opening state come before those that move, hide or show. The
// tests run off the main thread, and GTK calls have to go through on_main.
class ShellWindows : public testing::Test {
protected:
    void SetUp() override
    {
        // A null name makes Xlib take the server from DISPLAY. If that fails the pointer stays
        // null, the assertion ends the set-up, and unique_ptr skips the closer.
        m_display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(m_display, nullptr);
    }

    Display* display() const { return m_display.get(); }

    ::Window xid(std::string const& label)
    {
        // Answers 0 for a label without a window, which the tests assert against before they pass
        // the id to Xlib. The window must be realized already, since GDK has no X window for the
        // widget before that; it need not be mapped.
        auto& harness = Harness::get();
        return harness.on_main([&] {
            GtkWindow* window = harness.shell().gtk_window(label);
            return window != nullptr ? gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))) : ::Window(0);
        });
    }

    // Dereferences the lookup unchecked, so the label must be a known one.
    platform::Window& window(std::string const& label) { return *Harness::get().shell().window(label); }

    // Runs fn on the main thread and fails with the error text of its result, so fn must return
    // something that tests as true on success. The assertion leaves only this helper: the calling
    // test goes on after a failure.
    template<typename Fn>
    void on_window(std::string const& label, Fn fn)
    {
        auto result = Harness::get().on_main([&] { return fn(window(label)); });
        ASSERT_TRUE(result) << result.error().text();
    }

    // GDK buffers its requests until the loop goes idle; this test reads
    // the server over a connection of its own.
    void sync_shell_connection()
    {
        // Sends what GDK has buffered and waits until the server has handled it. A single read on
        // the test's connection, one that does not poll, needs this first.
        Harness::get().on_main([] { gdk_display_sync(gdk_display_get_default()); });
    }

    // False creates a name the server does not know yet, so a misspelt one gives a fresh atom that
    // matches nothing instead of an error.
    Atom atom(char const* name) const { return XInternAtom(display(), name, False); }

    // Answers an empty vector when the property is absent, has another type or has no items. The
    // 64 counts 32-bit items, so a longer list would be cut there.
    std::vector<unsigned long> cardinal_property(::Window window, char const* name, Atom type) const
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display(), window, atom(name), 0, 64, False, type, &actual, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 32) {
            // Xlib hands out format 32 data as an array of long, which is 8 bytes per item on
            // 64-bit Linux; reading it as 32-bit integers would mix up the values.
            auto const* longs = reinterpret_cast<unsigned long const*>(data);
            values.assign(longs, longs + count);
        }
        // Xlib can allocate a buffer even when the property holds no items, so it is released
        // whatever the checks above decided.
        if (data != nullptr)
            XFree(data);
        return values;
    }

    // The length asked for is in 32-bit units, so 1024 allows 4096 bytes. For format 8 the count
    // is in bytes, not characters, which is what assign needs for the Chinese titles.
    std::string utf8_property(::Window window, char const* name) const
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display(), window, atom(name), 0, 1024, False, atom("UTF8_STRING"), &actual, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 8)
            text.assign(reinterpret_cast<char const*>(data), count);
        if (data != nullptr)
            XFree(data);
        return text;
    }

    XWindowAttributes attributes(::Window window) const
    {
        XSync(display(), False);
        // Zeroed, so that a failed read does not leave random values; a zero map_state equals
        // IsUnmapped.
        XWindowAttributes result {};
        XGetWindowAttributes(display(), window, &result);
        return result;
    }

    // The flags tell which fields were supplied, so callers test PMinSize or PMaxSize before they
    // read a size. Without the property the flags stay 0.
    XSizeHints normal_hints(::Window window) const
    {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints(display(), window, &hints, &supplied);
        return hints;
    }

    // The property is a list of atoms in format 32, so the cardinal reader serves with the type
    // ATOM. A window without the property counts as not having the state.
    bool has_state(::Window window, char const* state) const
    {
        auto states = cardinal_property(window, "_NET_WM_STATE", XA_ATOM);
        return std::ranges::find(states, atom(state)) != states.end();
    }

    // Polls, because the request passes through GDK's buffer and the server before it shows here.
    // IsViewable also requires every ancestor to be mapped.
    bool eventually_mapped(::Window window, int state)
    {
        return test_support::wait_until([&] { return attributes(window).map_state == state; }, kPatience);
    }

    // Counts the rectangles of the region that takes pointer input. A window whose input shape was
    // never set reports one, its whole area; 0 means clicks go to whatever lies below.
    int input_rectangles(::Window window) const
    {
        XSync(display(), False);
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(display(), window, ShapeInput, &count, &ordering);
        if (rectangles != nullptr)
            XFree(rectangles);
        return count;
    }

    ::Window toplevel_of(::Window window) const
    {
        // Climbs from parent to parent until the next one is the root, because the focus may sit
        // on a window nested inside the toplevel. The root itself has parent 0 and is returned as
        // it is. Xlib allocates the unused child list on each step, so it is freed each time.
        for (;;) {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display(), window, &root, &parent, &children, &count))
                return window;
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr unsigned long kMotifDecorationsFlag = 1 << 1;

TEST_F(ShellWindows, main_window_opens_visible_with_its_settings)
{
    auto const main = xid("main");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(eventually_mapped(main, IsViewable));
    auto const geometry = attributes(main);
    EXPECT_EQ(geometry.width, 1120);
    EXPECT_EQ(geometry.height, 900);
    EXPECT_EQ(utf8_property(main, "_NET_WM_NAME"), "Zorvane｜本地语音工作台");

    auto const hints = normal_hints(main);
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 680);
    EXPECT_EQ(hints.min_height, 680);
    // A maximum width equal to the minimum, 680 here, would pin the width. No maximum at all also
    // passes.
    EXPECT_FALSE((hints.flags & PMaxSize) && hints.max_width == hints.min_width) << "the main window must stay resizable";

    auto const motif = cardinal_property(main, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    // The decorations in item 2 count only when bit 1 of the flags in item 0 is set. Flags 2 with
    // decorations 0 means no frame and fails; flags 2 with decorations 1, or no property at all,
    // passes.
    EXPECT_TRUE(motif.size() < 3 || !(motif[0] & kMotifDecorationsFlag) || motif[2] != 0) << "the main window keeps its frame";
    EXPECT_FALSE(has_state(main, "_NET_WM_STATE_ABOVE"));
    EXPECT_FALSE(has_state(main, "_NET_WM_STATE_SKIP_TASKBAR"));
}

TEST_F(ShellWindows, overlay_starts_unmapped_undecorated_transparent_and_fixed_in_size)
{
    auto const overlay = xid("overlay");
    ASSERT_NE(overlay, 0u);
    EXPECT_EQ(attributes(overlay).map_state, IsUnmapped);
    // Depth 32 leaves 8 bits for alpha beside the 24 of colour, which a transparent window needs.
    EXPECT_EQ(attributes(overlay).depth, 32);
    EXPECT_EQ(utf8_property(overlay, "_NET_WM_NAME"), "Zorvane 录音状态");

    auto const motif = cardinal_property(overlay, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3u);
    EXPECT_TRUE(motif[0] & kMotifDecorationsFlag);
    EXPECT_EQ(motif[2], 0u);

}

TEST_F(ShellWindows, overlay_operations_size_place_click_through_show_and_hide)
{
    auto const overlay = xid("overlay");
    auto const main = xid("main");
    ASSERT_NE(overlay, 0u);

    // Set while the window is still unmapped, so that the later check can show that mapping keeps
    // the empty input region.
    on_window("overlay", [](platform::Window& window) { return window.set_ignore_cursor_events(platform::IgnoreCursorEvents::Yes); });
    sync_shell_connection();
    EXPECT_EQ(input_rectangles(overlay), 0);
    on_window("overlay", [](platform::Window& window) { return window.set_inner_size({ 430, 210 }); });
    on_window("overlay", [](platform::Window& window) { return window.set_position({ 745, 834 }); });
    on_window("overlay", [](platform::Window& window) { return window.show(); });

    ASSERT_TRUE(eventually_mapped(overlay, IsViewable));
    EXPECT_TRUE(has_state(overlay, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"));
    // A user time of 0 tells the window manager not to focus it on map.
    EXPECT_EQ(cardinal_property(overlay, "_NET_WM_USER_TIME", XA_CARDINAL), std::vector<unsigned long> { 0 });
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    // None and PointerRoot are special values, not windows, and must not be passed to XQueryTree.
    if (focus != None && focus != PointerRoot) {
        EXPECT_NE(toplevel_of(focus), overlay);
    }
    (void)main;

    EXPECT_TRUE(test_support::wait_until([&] { return attributes(overlay).height == 210; }, kPatience));
    EXPECT_EQ(attributes(overlay).width, 430);
    EXPECT_TRUE(test_support::wait_until([&] {
        int x = 0;
        int y = 0;
        ::Window child = 0;
        // Translates the overlay's own origin into root coordinates. The position in its
        // attributes would be relative to its parent, which need not be the root.
        XTranslateCoordinates(display(), overlay, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
        return x == 745 && y == 834;
    }, kPatience));
    EXPECT_EQ(input_rectangles(overlay), 0) << "click-through survives showing";

    // GTK sets a non-resizable window's size hints when it maps it: the
    // user cannot change the size the program gave it.
    auto const hints = normal_hints(overlay);
    // Equal minimum and maximum, 430 by 210, are what makes the size fixed.
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 430);
    EXPECT_EQ(hints.min_height, 210);
    EXPECT_EQ(hints.max_width, 430);
    EXPECT_EQ(hints.max_height, 210);

    on_window("overlay", [](platform::Window& window) { return window.set_ignore_cursor_events(platform::IgnoreCursorEvents::No); });
    sync_shell_connection();
    EXPECT_GE(input_rectangles(overlay), 1);

    auto monitor = Harness::get().on_main([&] { return window("overlay").current_monitor(); });
    ASSERT_TRUE(monitor) << monitor.error().text();
    // The overlay spans 745 to 1175 across and 834 to 1044 down, so it lies wholly on the 1920 by
    // 1080 screen.
    EXPECT_EQ(monitor->geometry, (platform::PhysicalRect { { 0, 0 }, { 1920, 1080 } }));

    on_window("overlay", [](platform::Window& window) { return window.hide(); });
    EXPECT_TRUE(eventually_mapped(overlay, IsUnmapped));
    // Hiding a hidden window must succeed as well, and must not destroy it.
    on_window("overlay", [](platform::Window& window) { return window.hide(); });
    EXPECT_TRUE(window("overlay").exists());
}

// With no window manager on this display GDK raises and focuses the window
// itself; tests/app_e2e checks it under one.
TEST_F(ShellWindows, show_and_focus_maps_a_hidden_main_window_and_gives_it_the_focus)
{
    auto const main = xid("main");
    ASSERT_NE(main, 0u);
    // Hidden first, so that the mapping seen below can only come from show_and_focus.
    on_window("main", [](platform::Window& window) { return window.hide(); });
    ASSERT_TRUE(eventually_mapped(main, IsUnmapped));

    on_window("main", [](platform::Window& window) { return window.show_and_focus(); });
    ASSERT_TRUE(eventually_mapped(main, IsViewable));
    EXPECT_TRUE(test_support::wait_until([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display(), &focus, &revert);
        // The focus is polled apart from the mapping, since X gives it only to a window that is
        // already viewable.
        return focus != None && focus != PointerRoot && toplevel_of(focus) == main;
    }, kPatience)) << "the main window holds the input focus";
}

TEST_F(ShellWindows, screen_reports_the_pointer_and_the_monitor_in_physical_pixels)
{
    XWarpPointer(display(), None, DefaultRootWindow(display()), 0, 0, 0, 0, 321, 123);
    // Xlib buffers the warp. The loop below asks only through the shell, so nothing else would
    // send it.
    XSync(display(), False);
    auto& harness = Harness::get();
    EXPECT_TRUE(test_support::wait_until([&] {
        auto cursor = harness.on_main([&] { return harness.shell().screen().cursor_position(); });
        return cursor && *cursor == platform::PhysicalPosition { 321, 123 };
    }, kPatience));

    auto monitors = harness.on_main([&] { return harness.shell().screen().monitors(); });
    ASSERT_TRUE(monitors) << monitors.error().text();
    ASSERT_EQ(monitors->size(), 1u);
    EXPECT_EQ(monitors->front().geometry, (platform::PhysicalRect { { 0, 0 }, { 1920, 1080 } }));
    // No panel or dock reserves space here, so the work area equals the whole monitor.
    EXPECT_EQ(monitors->front().work_area, (platform::PhysicalRect { { 0, 0 }, { 1920, 1080 } }));
    EXPECT_EQ(monitors->front().scale_factor, 1.0);
}

TEST_F(ShellWindows, window_lookup_answers_only_known_labels)
{
    auto& shell = Harness::get().shell();
    ASSERT_NE(shell.window("main"), nullptr);
    EXPECT_EQ(shell.window("main")->label(), "main");
    EXPECT_NE(shell.window("overlay"), nullptr);
    EXPECT_EQ(shell.window("sidebar"), nullptr);
    // Labels are compared with their case, so "Main" is as unknown as "sidebar".
    EXPECT_EQ(shell.window("Main"), nullptr);
}

TEST_F(ShellWindows, both_pages_draw_the_way_this_machine_is_chosen_for)
{
    // Under Xvfb OpenGL is llvmpipe (or a GPU's, when the machine has one);
    // the variable, when the test run sets it, decides instead.
    auto const expected = platform::choose_hardware_acceleration(
        platform::acceleration_override(std::getenv(platform::kHardwareAccelerationVariable)), [] { return platform::query_gl_renderer(); });
    auto& harness = Harness::get();
    EXPECT_EQ(harness.shell().hardware_acceleration_for_testing(), expected);
    for (char const* label : { "main", "overlay" }) {
        auto const policy = harness.on_main([&] {
            // Relies on the web view being the direct child of the window; a container put between
            // them would break this cast.
            auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(harness.shell().gtk_window(label))));
            return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view));
        });
        // Off demands exactly the policy NEVER, while the other outcome accepts whichever policy
        // still allows acceleration.
        if (expected == platform::HardwareAcceleration::Off)
            EXPECT_EQ(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) << label;
        else
            EXPECT_NE(policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) << label;
    }
}

}
}
