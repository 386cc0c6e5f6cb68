// The frontmost application, its activation and accessibility trust against
// the private X display. No window manager runs there, so the test plays
// one where EWMH needs it: it sets the root's hints and receives the
// activation requests.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "platform/linux/x11_accessibility.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_workspace.h"
#include "support/x11_test_support.h"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

class StandInWindowManager {
public:
    StandInWindowManager()
        : m_display(open_x11_display({}).value())
        , m_root(DefaultRootWindow(m_display.get()))
    {
    }

    // The root's hints go with it, so the next test starts without a
    // window manager.
    ~StandInWindowManager()
    {
        for (Atom property : m_set)
            XDeleteProperty(m_display.get(), m_root, property);
        XSync(m_display.get(), False);
    }

    Atom atom(char const* name) { return XInternAtom(m_display.get(), name, False); }

    void set_windows(char const* property, Atom type, std::vector<Window> const& windows)
    {
        m_set.push_back(atom(property));
        std::vector<long> values(windows.begin(), windows.end());
        XChangeProperty(m_display.get(), m_root, atom(property), type, 32, PropModeReplace,
            reinterpret_cast<unsigned char const*>(values.data()), static_cast<int>(values.size()));
        XSync(m_display.get(), False);
    }

    void set_active(Window window) { set_windows("_NET_ACTIVE_WINDOW", XA_WINDOW, { window }); }

    // Announces `_NET_ACTIVE_WINDOW` and takes the window manager's place for
    // the requests sent to the root. Windows mapped afterwards would wait for
    // it to map them, so test windows are opened first.
    void serve_activation_requests()
    {
        set_windows("_NET_SUPPORTED", XA_ATOM, { atom("_NET_ACTIVE_WINDOW") });
        XSelectInput(m_display.get(), m_root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display.get(), False);
    }

    std::optional<XClientMessageEvent> next_activation_request()
    {
        std::optional<XClientMessageEvent> request;
        x11_test::pump_until([&] {
            while (XPending(m_display.get()) > 0) {
                XEvent event;
                XNextEvent(m_display.get(), &event);
                if (event.type == ClientMessage && event.xclient.message_type == atom("_NET_ACTIVE_WINDOW"))
                    request = event.xclient;
            }
            return request.has_value();
        });
        return request;
    }

    // A mapped window that no process claims (`_NET_WM_PID` unset).
    Window create_anonymous_window()
    {
        Window window = XCreateSimpleWindow(m_display.get(), m_root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(m_display.get(), window);
        XSync(m_display.get(), False);
        return window;
    }

    // A mapped window of process `pid` whose WM_HINTS take or refuse the
    // input focus.
    Window create_window_of(std::int32_t pid, bool takes_focus)
    {
        Window window = create_anonymous_window();
        long const value = pid;
        XChangeProperty(m_display.get(), window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(&value), 1);
        XWMHints hints {};
        hints.flags = InputHint;
        hints.input = takes_focus ? True : False;
        XSetWMHints(m_display.get(), window, &hints);
        XSync(m_display.get(), False);
        return window;
    }

private:
    X11Display m_display;
    Window m_root;
    std::vector<Atom> m_set;
};

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = X11Workspace::open();
        ASSERT_TRUE(opened) << opened.error().text();
        m_workspace = std::move(*opened);
    }

    std::unique_ptr<X11Workspace> m_workspace;
};

TEST_F(X11WorkspaceTest, FrontmostIsTheProcessOfTheActiveWindow)
{
    auto window = x11_test::TestWindow::open();
    StandInWindowManager manager;
    EXPECT_FALSE(m_workspace->frontmost_application()) << "no active window announced";

    manager.set_active(window.window());
    EXPECT_EQ(m_workspace->frontmost_application(), (RunningApplication { window.pid(), window.window() }));

    manager.set_active(manager.create_anonymous_window());
    EXPECT_FALSE(m_workspace->frontmost_application()) << "a window without a process id";
    manager.set_active(None);
    EXPECT_FALSE(m_workspace->frontmost_application());
    window.close();
}

TEST_F(X11WorkspaceTest, RunningApplicationIsFoundByProcessIdUntilItQuits)
{
    auto window = x11_test::TestWindow::open();
    StandInWindowManager manager;
    RunningApplication expected { window.pid(), window.window() };

    EXPECT_EQ(m_workspace->running_application(window.pid()), expected) << "among the root's mapped windows";
    manager.set_windows("_NET_CLIENT_LIST", XA_WINDOW, { manager.create_anonymous_window(), window.window() });
    EXPECT_EQ(m_workspace->running_application(window.pid()), expected) << "in the window manager's list";
    for (std::int32_t pid : { static_cast<std::int32_t>(getpid()), 0, -1 })
        EXPECT_FALSE(m_workspace->running_application(pid)) << pid;

    window.close();
    manager.set_windows("_NET_CLIENT_LIST", XA_WINDOW, {});
    EXPECT_TRUE(x11_test::pump_until([&] { return !m_workspace->running_application(expected.pid); }));
}

TEST_F(X11WorkspaceTest, AnApplicationIsItsTopmostWindowThatTakesTheFocus)
{
    // The application's main window below its overlay, which never takes
    // the focus.
    std::int32_t const pid = 4'000'000;
    StandInWindowManager manager;
    Window const main = manager.create_window_of(pid, true);
    Window const overlay = manager.create_window_of(pid, false);
    Window const other = manager.create_window_of(pid + 1, true);
    manager.set_windows("_NET_CLIENT_LIST_STACKING", XA_WINDOW, { main, other, overlay });
    EXPECT_EQ(m_workspace->running_application(pid), (RunningApplication { pid, main }));

    manager.serve_activation_requests();
    ASSERT_EQ(m_workspace->activate({ pid, 0 }), Activation::Accepted);
    auto request = manager.next_activation_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->window, main);

    // A window that takes no focus still stands for a process that has no other.
    manager.set_windows("_NET_CLIENT_LIST_STACKING", XA_WINDOW, { other, overlay });
    EXPECT_EQ(m_workspace->running_application(pid), (RunningApplication { pid, overlay }));
}

TEST_F(X11WorkspaceTest, ActivationIsAskedOfTheWindowManager)
{
    auto window = x11_test::TestWindow::open();
    StandInWindowManager manager;
    EXPECT_EQ(m_workspace->activate({ window.pid(), window.window() }), Activation::Refused) << "no window manager announced";

    manager.serve_activation_requests();
    // With the window remembered, and with only the process id known.
    for (RunningApplication application : { RunningApplication { window.pid(), window.window() }, RunningApplication { window.pid(), 0 } }) {
        ASSERT_EQ(m_workspace->activate(application), Activation::Accepted);
        auto request = manager.next_activation_request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->window, window.window());
        EXPECT_EQ(request->format, 32);
        EXPECT_EQ(request->data.l[0], 2) << "asked for by the user";
    }

    pid_t pid = window.pid();
    window.close();
    EXPECT_TRUE(x11_test::pump_until([&] { return m_workspace->activate({ pid, 0 }) == Activation::Refused; }));
}

TEST(X11Accessibility, TrustedWhereTheDisplayOffersXTest)
{
    X11Accessibility here;
    X11Accessibility nowhere(":4097");
    for (auto prompt : { AccessibilityPrompt::No, AccessibilityPrompt::Yes }) {
        EXPECT_TRUE(here.is_trusted(prompt));
        EXPECT_FALSE(nowhere.is_trusted(prompt));
    }
}

TEST(X11WorkspaceOpen, FailsWithATextWithoutADisplay)
{
    auto opened = X11Workspace::open(":4097");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "无法连接 X 显示服务器“:4097”");
}

}
}
