// The X11 global-shortcut service against the private X display, driven by
// xdotool as a user's keyboard would be.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "core/channel.h"
#include "core/thread.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "support/x11_test_support.h"

#include <mutex>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace platform {
namespace {

using x11_test::kWaitLimit;

// One call of a handler. The thread name is taken inside that call, so it names the thread that
// ran the handler, not the one that registered it.
struct Edge {
    std::string chord;
    ShortcutState state;
    std::string thread;
};

// Every handler made here reports into one channel, so the order of edges
// across chords is the order the handler thread ran them in.
class EdgeLog {
public:
    // `make_channel` gives both ends as a pair; delegating to the private constructor lets each
    // end be moved into its own member.
    EdgeLog()
        : EdgeLog(core::make_channel<Edge>())
    {
    }

    // The handler owns copies of the sender and the chord and never refers back to the log. That
    // matters in the fixture, where the log is destroyed before the service that holds the
    // handlers.
    ShortcutHandler handler_for(std::string chord)
    {
        return [sender = m_sender, chord](ShortcutEvent event) {
            sender.send({ chord, event.state, core::current_thread_name() });
        };
    }

    // Blocks for up to `kWaitLimit`; an empty answer means no edge came in that time.
    std::optional<Edge> next()
    {
        auto edge = m_receiver.recv_timeout(kWaitLimit);
        return edge ? std::optional(*edge) : std::nullopt;
    }

    // Everything up to (without) the first press of `sentinel`: what came
    // before a later key shows that nothing else is still on its way.
    std::vector<Edge> until_pressed(std::string const& sentinel)
    {
        std::vector<Edge> edges;
        while (auto edge = next()) {
            // With A pressed, A released and then the sentinel pressed, the answer is A's two
            // edges. The sentinel's own release is not consumed, so a later `next` would return
            // it.
            if (edge->chord == sentinel && edge->state == ShortcutState::Pressed)
                return edges;
            edges.push_back(*edge);
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and the edges seen so far are returned.
        ADD_FAILURE() << "the sentinel " << sentinel << " never came";
        return edges;
    }

private:
    explicit EdgeLog(std::pair<core::Sender<Edge>, core::Receiver<Edge>> channel)
        : m_sender(std::move(channel.first))
        , m_receiver(std::move(channel.second))
    {
    }

    core::Sender<Edge> m_sender;
    core::Receiver<Edge> m_receiver;
};

// Returns once xdotool has exited, which does not mean that a handler has run; callers still have
// to wait on the log. A failed assertion leaves this helper only, and the calling test goes on.
void xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    auto result = x11_test::run_command(arguments);
    ASSERT_EQ(result.exit_code, 0) << "xdotool " << arguments[1];
}

// Success gets a visible text, so a call that should have been refused shows up clearly in the
// failure message.
std::string error_text(core::ErrorOr<void> const& result)
{
    return result ? std::string("(success)") : result.error().text();
}

// Another X client, to hold grabs of its own.
class OtherClient {
public:
    // A connection of its own makes the X server count these grabs as a different client's.
    OtherClient()
        : m_display(open_x11_display({}).value())
    {
    }

    // True when the server granted the grab.
    bool grab(KeySym keysym, unsigned modifiers)
    {
        // `XGrabKey` itself reports nothing: a refusal arrives later as an X error. The trap
        // therefore has to exist before the request, and its `sync` collects the answer.
        X11ErrorTrap trap(m_display.get());
        XGrabKey(m_display.get(), keycode(keysym), modifiers, DefaultRootWindow(m_display.get()), False, GrabModeAsync, GrabModeAsync);
        return !trap.sync();
    }

    void ungrab(KeySym keysym, unsigned modifiers)
    {
        XUngrabKey(m_display.get(), keycode(keysym), modifiers, DefaultRootWindow(m_display.get()));
        // Without the round trip the request could still sit in this connection's buffer when the
        // service, on another connection, tries to grab the key.
        XSync(m_display.get(), False);
    }

private:
    ::KeyCode keycode(KeySym keysym) const { return XKeysymToKeycode(m_display.get(), keysym); }
    X11Display m_display;
};

class X11GlobalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = X11GlobalShortcuts::start();
        // A fatal failure in `SetUp` makes Google Test skip the test body, so the tests may use
        // `m_service` without checking it.
        ASSERT_TRUE(started) << started.error().text();
        m_service = std::move(*started);
    }

    // Edges are logged under the accelerator exactly as spelled here, so `expect_edge` and
    // `until_pressed` must be given the same spelling.
    void register_logged(std::string const& accelerator)
    {
        auto registered = m_service->register_shortcut(accelerator, m_log.handler_for(accelerator));
        ASSERT_TRUE(registered) << accelerator << ": " << registered.error().text();
    }

    // Takes the very next edge of any chord, so a series of calls checks the order too, and a
    // stray edge fails the test.
    void expect_edge(std::string const& chord, ShortcutState state)
    {
        auto edge = m_log.next();
        ASSERT_TRUE(edge) << "no edge of " << chord;
        EXPECT_EQ(edge->chord, chord);
        EXPECT_EQ(edge->state, state) << chord;
    }

    std::unique_ptr<X11GlobalShortcuts> m_service;
    EdgeLog m_log;
};

// The same chord in the service's spelling and in xdotool's.
struct KeyCase {
    std::string accelerator;
    std::string xdotool_keys;
};

class RegisteredChord : public X11GlobalShortcutsTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(RegisteredChord, IsSeenAsPressAndReleaseOnTheHandlerThread)
{
    register_logged(GetParam().accelerator);

    xdotool({ "key", GetParam().xdotool_keys });

    // The press is read by hand because `expect_edge` does not look at the thread name.
    auto press = m_log.next();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->state, ShortcutState::Pressed);
    EXPECT_EQ(press->thread, "zorvane-shortcut-handler");
    expect_edge(GetParam().accelerator, ShortcutState::Released);
}

// The rows cover the modifier aliases as well as the keys: `Command` and `CommandOrControl` both
// answer to ctrl, `Option` to alt. The last row has no modifier at all.
INSTANTIATE_TEST_SUITE_P(Accelerators, RegisteredChord, ::testing::Values(
    KeyCase { "CommandOrControl+Shift+Space", "ctrl+shift+space" },
    KeyCase { "Command+KeyA", "ctrl+a" },
    KeyCase { "Control+Alt+Digit1", "ctrl+alt+1" },
    KeyCase { "Option+F1", "alt+F1" },
    KeyCase { "Super+ArrowUp", "super+Up" },
    KeyCase { "Shift+Escape", "shift+Escape" },
    KeyCase { "Escape", "Escape" }));

TEST_F(X11GlobalShortcutsTest, CapsLockAndNumLockDoNotStopTheChord)
{
    register_logged("CommandOrControl+Shift+Space");
    // Each key press toggles its lock and nothing turns it off in between. Starting with both off,
    // the first round runs with Caps Lock alone and the second with both locks.
    for (auto const& lock : { "Caps_Lock", "Num_Lock" }) {
        xdotool({ "key", lock });
        xdotool({ "key", "ctrl+shift+space" });
        expect_edge("CommandOrControl+Shift+Space", ShortcutState::Pressed);
        expect_edge("CommandOrControl+Shift+Space", ShortcutState::Released);
    }
    // Both locks are on now: all four variants are grabbed.
    xdotool({ "key", "ctrl+shift+space" });
    expect_edge("CommandOrControl+Shift+Space", ShortcutState::Pressed);
    expect_edge("CommandOrControl+Shift+Space", ShortcutState::Released);
    // Lock state belongs to the X server and would carry over into later tests, so both are
    // toggled back. A failing `expect_edge` does not end the test, so this line is still reached.
    xdotool({ "key", "Caps_Lock", "Num_Lock" });
}

TEST_F(X11GlobalShortcutsTest, LongHoldGivesExactlyOnePressAndOneRelease)
{
    // The test is only worth something while the server repeats held keys.
    auto observer = open_x11_display({}).value();
    XKeyboardState keyboard;
    XGetKeyboardControl(observer.get(), &keyboard);
    ASSERT_EQ(keyboard.global_auto_repeat, AutoRepeatModeOn);

    register_logged("CommandOrControl+Shift+Space");
    register_logged("Shift+F12");

    // The keys stay down after xdotool exits, until the `keyup` below.
    xdotool({ "keydown", "ctrl+shift+space" });
    // Well past the repeat delay: the server sends many repeated presses.
    xdotool({ "sleep", "1.5" });
    xdotool({ "keyup", "ctrl+shift+space" });
    xdotool({ "key", "shift+F12" });

    // The chord sent last marks the end: repeated edges of the held chord would come before it and
    // raise the count above two.
    auto edges = m_log.until_pressed("Shift+F12");
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].state, ShortcutState::Pressed);
    EXPECT_EQ(edges[1].state, ShortcutState::Released);
}

TEST_F(X11GlobalShortcutsTest, ReleaseArrivesWhenTheModifiersWereLetGoFirst)
{
    register_logged("CommandOrControl+Shift+Space");

    xdotool({ "keydown", "ctrl+shift+space" });
    expect_edge("CommandOrControl+Shift+Space", ShortcutState::Pressed);
    // When space finally goes up, neither Control nor Shift is down any more, so a release matched
    // against the full chord would be missed. The edge is awaited after all three keys are up and
    // may come at any of them.
    xdotool({ "keyup", "ctrl" });
    xdotool({ "keyup", "shift" });
    xdotool({ "keyup", "space" });
    expect_edge("CommandOrControl+Shift+Space", ShortcutState::Released);
}

TEST_F(X11GlobalShortcutsTest, ChordHeldByAnotherClientIsRefusedWithTheText)
{
    OtherClient other;
    // Even one lock variant held elsewhere is enough to refuse the chord.
    ASSERT_TRUE(other.grab(XK_k, ControlMask | Mod1Mask | LockMask));

    auto registered = m_service->register_shortcut("Control+Alt+KeyK", m_log.handler_for("Control+Alt+KeyK"));

    EXPECT_EQ(error_text(registered), kShortcutHeldByOtherClientText);
    EXPECT_FALSE(m_service->is_registered("Control+Alt+KeyK"));
    // None of the variants that were granted to the service is kept.
    EXPECT_TRUE(other.grab(XK_k, ControlMask | Mod1Mask));
    // `AnyModifier` drops both of this client's grabs on K, the Caps Lock variant and the plain
    // one; with either left, the registration below would be refused again.
    other.ungrab(XK_k, AnyModifier);
    register_logged("Control+Alt+KeyK");
}

TEST_F(X11GlobalShortcutsTest, RegistrationErrorsAndIdentityByChord)
{
    register_logged("CommandOrControl+Shift+Space");

    // Identity goes by the parsed chord, not the spelling, so this collides with the registration
    // above.
    EXPECT_EQ(error_text(m_service->register_shortcut("control+shift+space", {})), kShortcutAlreadyRegisteredText);
    EXPECT_EQ(error_text(m_service->register_shortcut("Shift+Nothing", {})), "未知的键名“Nothing”");
    EXPECT_EQ(error_text(m_service->unregister_shortcut("Escape")), kShortcutNotRegisteredText);
    EXPECT_TRUE(m_service->is_registered("Command+Shift+Space"));
    EXPECT_FALSE(m_service->is_registered("Super+Shift+Space"));
    // Text that is no accelerator simply answers false here; this call has no error to return.
    EXPECT_FALSE(m_service->is_registered("+"));
}

TEST_F(X11GlobalShortcutsTest, UnregisteredChordIsFreeAndSilent)
{
    register_logged("Control+Alt+KeyK");
    register_logged("Shift+F12");

    ASSERT_TRUE(m_service->unregister_shortcut("control+alt+keyk"));

    EXPECT_FALSE(m_service->is_registered("Control+Alt+KeyK"));
    EXPECT_EQ(error_text(m_service->unregister_shortcut("Control+Alt+KeyK")), kShortcutNotRegisteredText);
    // One xdotool run sends both chords in order, so once Shift+F12 is seen, an edge of the
    // removed chord would already be in the log.
    xdotool({ "key", "ctrl+alt+k", "shift+F12" });
    EXPECT_TRUE(m_log.until_pressed("Shift+F12").empty());
    OtherClient other;
    // The server grants this only if the service has really given up its grab, which
    // `is_registered` alone could not show.
    EXPECT_TRUE(other.grab(XK_k, ControlMask | Mod1Mask));
}

TEST_F(X11GlobalShortcutsTest, HandlerMayUnregisterItsOwnChord)
{
    register_logged("Shift+F12");
    auto registered = m_service->register_shortcut("Escape", [&](ShortcutEvent event) {
        // Logged before the chord is removed, so the press is recorded whatever the unregistration
        // does.
        m_log.handler_for("Escape")(event);
        if (event.state == ShortcutState::Pressed) {
            // Called from within the handler. A service that waited here for running handlers to
            // finish would wait for itself.
            EXPECT_TRUE(m_service->unregister_shortcut("Escape"));
        }
    });
    ASSERT_TRUE(registered);

    xdotool({ "key", "Escape", "shift+F12" });

    auto edges = m_log.until_pressed("Shift+F12");
    ASSERT_EQ(edges.size(), 1u) << "the release of an unregistered chord is dropped";
    EXPECT_EQ(edges[0].state, ShortcutState::Pressed);
    EXPECT_FALSE(m_service->is_registered("Escape"));
}

TEST_F(X11GlobalShortcutsTest, BlockedHandlerDoesNotHoldUpRegistrations)
{
    // A handler waits for a lock that the registering thread holds, as the
    // shortcut edge waits for the application state while a dictation start
    // holds it and registers Escape.
    std::mutex application_lock;
    // Taken before the shortcut exists, so the handler is certain to block on it.
    std::unique_lock held(application_lock);
    auto [entered_sender, entered] = core::make_channel<int>();
    auto [left_sender, left] = core::make_channel<int>();
    ASSERT_TRUE(m_service->register_shortcut("CommandOrControl+Shift+Space",
        [&, entered_sender = entered_sender, left_sender = left_sender](ShortcutEvent event) {
            // The release edge must not reach the lock: it may be delivered after the test has
            // stopped waiting, when the mutex is already gone.
            if (event.state != ShortcutState::Pressed)
                return;
            entered_sender.send(1);
            std::lock_guard wait_for_it(application_lock);
            left_sender.send(1);
        }));

    xdotool({ "key", "ctrl+shift+space" });
    // Proves that the handler is running before Escape is registered; without this wait the calls
    // below could finish before the handler had started.
    ASSERT_TRUE(entered.recv_timeout(kWaitLimit));

    // If registration waited for the handler thread, this would never return: the handler needs
    // the lock, and this thread unlocks it only afterwards.
    EXPECT_TRUE(m_service->register_shortcut("Escape", {}));
    EXPECT_TRUE(m_service->unregister_shortcut("Escape"));
    held.unlock();
    // The lock must outlive the handler's use of it.
    EXPECT_TRUE(left.recv_timeout(kWaitLimit));
}

TEST_F(X11GlobalShortcutsTest, StoppingTheServiceReleasesItsGrabs)
{
    register_logged("Control+Alt+KeyK");
    // Destroys the service. The grab below is tried at once, without a retry, so the keys must be
    // free by the time the destructor returns.
    m_service.reset();

    OtherClient other;
    EXPECT_TRUE(other.grab(XK_k, ControlMask | Mod1Mask));
}

// A plain `TEST`, because the fixture would first start a service on the real test display.
TEST(X11GlobalShortcutsStart, FailsWithATextWithoutADisplay)
{
    auto started = X11GlobalShortcuts::start({ .display_name = ":4097" });
    ASSERT_FALSE(started);
    // The text names the display that was asked for, so a wrong setting can be recognised from the
    // message.
    EXPECT_EQ(started.error().text(), "无法连接 X 显示服务器“:4097”");
}

}
}
