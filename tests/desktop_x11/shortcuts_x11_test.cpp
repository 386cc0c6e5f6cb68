// The dictation shortcut through the real X11 service: a binding applied
// by the application, keys typed with xdotool as a keyboard would, and the
// actions the shortcut executor receives.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "desktop/dictation/shortcut_executor.h"
#include "desktop/records/result.h"
#include "desktop/repository/repository_file.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/startup/compose_app_state.h"
#include "desktop/state/app_state.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_global_shortcuts.h"
#include "support/scratch_directory.h"
#include "support/x11_test_support.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <fstream>

namespace desktop {
namespace {

using namespace std::chrono_literals;

// The ASSERT returns from this helper only, so a failed command marks the test as failed while the
// caller carries on with its next step. At least one argument is needed: after the insertion,
// arguments[1] is the caller's first word, such as "key", and names the command in the message.
void xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    auto result = x11_test::run_command(arguments);
    ASSERT_EQ(result.exit_code, 0) << "xdotool " << arguments[1];
}

// Another X client holding a grab of its own.
class OtherClient {
public:
    // Opens a connection separate from the service's, since X refuses a key grab only when a
    // different client holds the same combination. A display that can't be opened makes value()
    // throw, which fails the test.
    OtherClient()
        : m_display(platform::open_x11_display({}).value())
    {
    }

    // XGrabKey's return value says nothing about a conflict: the server answers with an
    // asynchronous BadAccess error. The trap is therefore set before the request, and its sync()
    // decides the result.
    bool grab(KeySym keysym, unsigned modifiers)
    {
        platform::X11ErrorTrap trap(m_display.get());
        XGrabKey(m_display.get(), XKeysymToKeycode(m_display.get(), keysym), modifiers, DefaultRootWindow(m_display.get()), False, GrabModeAsync, GrabModeAsync);
        return !trap.sync();
    }

private:
    platform::X11Display m_display;
};

// The application as far as the shortcut goes: its state over a scratch
// data file, the real service, and an executor whose dictation steps only
// report which action arrived.
class ShortcutThroughX11 : public ::testing::Test {
protected:
    // Must run before a test touches m_state or m_actions, which are empty until then. A failed
    // ASSERT leaves early with later members unset, and TearDown allows for that.
    void start(core::ShortcutMode mode)
    {
        RepositoryFile file;
        file.settings.shortcutMode = mode;
        auto const data = m_scratch.path() / "data" / "zorvane";
        std::filesystem::create_directories(data);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the state is composed over the same directory.
        std::ofstream(data / kDataFileName) << *write_repository_file(file);
        std::filesystem::create_directories(m_scratch.path() / "tmp");

        auto service = platform::X11GlobalShortcuts::start();
        ASSERT_TRUE(service) << service.error().text();
        m_service = std::shared_ptr<platform::GlobalShortcuts>(std::move(*service));
        m_shell.managed_state().manage<platform::GlobalShortcuts>(m_service);
        // The lookup answers nullopt for every name, which keeps variables set on the developer's
        // machine out of the composed state.
        m_state = compose_app_state(m_shell, { .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }, .checkout_root = "/nonexistent" });
        m_shell.managed_state().manage(m_state);

        // This channel carries the executor's results back to the test; it is separate from the
        // one behind shortcut_sender, which feeds the executor.
        auto [sender, receiver] = core::make_channel<core::ShortcutAction>();
        m_actions.emplace(std::move(receiver));
        auto report = [sender](core::ShortcutAction action) {
            // Returns a default status and leaves the session state alone, so a test that needs a
            // recording session has to set it itself.
            return [sender, action](platform::Shell&, AppState&, FromShortcut) -> Result<HostStatus> {
                sender.send(action);
                return HostStatus {};
            };
        };
        // Not detached, so that TearDown can join the thread before the fixture's members are
        // destroyed.
        auto executor = start_shortcut_executor_thread(m_shell, { .begin_dictation = report(core::ShortcutAction::Start), .finish_dictation = report(core::ShortcutAction::Stop) }, core::Detached::No);
        ASSERT_TRUE(executor) << executor.error();
        m_executor = std::move(*executor);
    }

    void TearDown() override
    {
        // Closing the channel ends the executor.
        if (m_state)
            **m_state->shortcut_sender.lock() = std::nullopt;
        if (m_executor.joinable()) {
            EXPECT_TRUE(m_executor.join());
        }
    }

    // Waits up to `within` and takes one action off the channel; nullopt means none came. Expected
    // actions use the generous default, while checks for silence pass a short limit because they
    // always wait it out.
    std::optional<core::ShortcutAction> next_action(std::chrono::milliseconds within = 10s)
    {
        auto action = m_actions->recv_timeout(within);
        if (!action)
            return std::nullopt;
        return *action;
    }

    // Declared before m_shell, whose initializer reads its path, and destroyed after it.
    test_support::ScratchDirectory m_scratch;
    platform::FakeShell m_shell { platform::FakeShellOptions { .main_thread = platform::MainThreadIs::Nobody, .paths = platform::AppPaths(m_scratch.path() / "data" / "zorvane", m_scratch.path() / "cache", m_scratch.path() / "resources", m_scratch.path() / "tmp") } };
    std::shared_ptr<platform::GlobalShortcuts> m_service;
    std::shared_ptr<AppState> m_state;
    std::optional<core::Receiver<core::ShortcutAction>> m_actions;
    core::Thread m_executor;
};

TEST_F(ShortcutThroughX11, ToggleChordStartsThenStopsWhileRecording)
{
    start(core::ShortcutMode::Toggle);
    auto applied = apply_shortcut_binding(m_shell, *m_state, "CommandOrControl+Shift+Space", PromptAccessibility::No);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_TRUE(applied->registered);
    EXPECT_EQ(applied->message, "⌘⇧Space 系统全局快捷键已启用：按一下开始说话，再按一下停止并识别。");

    xdotool({ "key", "ctrl+shift+space" });
    EXPECT_EQ(next_action(), core::ShortcutAction::Start);
    // The dictation step would have moved the session on; the toggle
    // reads it from the Host's mirror.
    (*m_state->host.lock())->force_session_state_unchecked(core::SessionState::Recording);
    // xdotool itself sleeps 0.3 s before the second press, keeping the two chords apart.
    xdotool({ "sleep", "0.3", "key", "ctrl+shift+space" });
    EXPECT_EQ(next_action(), core::ShortcutAction::Stop);
    EXPECT_FALSE(next_action(300ms)) << "the releases did nothing";
}

TEST_F(ShortcutThroughX11, AHeldChordInHoldModeGivesOneStartAndOneStop)
{
    start(core::ShortcutMode::Hold);
    ASSERT_TRUE(apply_shortcut_binding(m_shell, *m_state, "Alt+KeyK", PromptAccessibility::No));

    // Holding for 1.5 s leaves time for the keyboard's auto-repeat. If repeats leaked through as
    // edges, further actions would follow the first Start and Stop, and the last check would
    // receive one.
    xdotool({ "keydown", "alt+k", "sleep", "1.5", "keyup", "alt+k" });
    EXPECT_EQ(next_action(), core::ShortcutAction::Start);
    EXPECT_EQ(next_action(), core::ShortcutAction::Stop);
    EXPECT_FALSE(next_action(500ms)) << "auto-repeat gave no further edge";
}

TEST_F(ShortcutThroughX11, AChordAnotherClientHoldsIsRefusedAndTheOldOneStays)
{
    start(core::ShortcutMode::Hold);
    ASSERT_TRUE(apply_shortcut_binding(m_shell, *m_state, "Alt+KeyK", PromptAccessibility::No));
    OtherClient other;
    // Control and Shift with space is the same chord that "CommandOrControl+Shift+Space" asks for
    // below, so the grab has to be in place before that binding is applied.
    ASSERT_TRUE(other.grab(XK_space, ControlMask | ShiftMask));

    auto refused = apply_shortcut_binding(m_shell, *m_state, "CommandOrControl+Shift+Space", PromptAccessibility::No);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "无法启用 ⌘⇧Space：这个组合键已被其他程序占用");
    EXPECT_EQ(**m_state->registered_binding.lock(), "Alt+KeyK");

    // In hold mode the release may queue a Stop as well; only the first action matters here.
    xdotool({ "key", "alt+k" });
    EXPECT_EQ(next_action(), core::ShortcutAction::Start) << "the old chord still works";
}

}
}
