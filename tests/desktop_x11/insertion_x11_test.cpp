// The text insertion through the real services: the clipboard read back by
// another client (xclip), and the paste into a small GTK window of another
// process that has the focus.
// Google Test first: Xlib's macros (None, Bool, Status) would break its
// templates. The X11 headers next: inside namespace platform, Xlib's
// `Window` would otherwise be taken for platform::Window.
#include <gtest/gtest.h>

#include "desktop/records/result.h"
#include "platform/linux/x11_accessibility.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xtest_key_simulator.h"

#include "desktop/commands/repository_commands.h"
#include "desktop/insertion/copy_and_paste.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_main_thread.h"
#include "support/gtk_environment.h"
#include "support/x11_test_support.h"

#include <atomic>
#include <thread>

#include <gtk/gtk.h>

namespace desktop {
namespace {

[[maybe_unused]] auto* const gtk_environment = ::testing::AddGlobalTestEnvironment(new x11_test::GtkEnvironment);

// Runs `work` on a thread of its own, as the command thread or the
// executor would, while this thread runs the GTK loop for it.
template<typename Fn>
auto off_the_main_thread(Fn work) -> decltype(work())
{
    std::optional<decltype(work())> result;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        result.emplace(work());
        done = true;
    });
    EXPECT_TRUE(x11_test::pump_until([&] { return done.load(); }));
    worker.join();
    return std::move(*result);
}

std::string read_clipboard_elsewhere()
{
    auto result = x11_test::run_command({ "xclip", "-o", "-selection", "clipboard" });
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
}

class InsertionThroughX11 : public ::testing::Test {
protected:
    InsertionServices services()
    {
        auto workspace = platform::X11Workspace::open();
        EXPECT_TRUE(workspace) << workspace.error().text();
        return {
            .main_thread = &m_main_thread,
            .clipboard = m_clipboard,
            .workspace = workspace ? std::shared_ptr<platform::Workspace>(std::move(*workspace)) : nullptr,
            .accessibility = std::make_shared<platform::X11Accessibility>(),
            .key_simulators = std::make_shared<platform::KeySimulatorFactory>(platform::XTestKeySimulator::factory()),
            .timing = {},
        };
    }

    platform::GtkMainThread m_main_thread;
    std::shared_ptr<platform::GtkTextClipboard> m_clipboard = std::make_shared<platform::GtkTextClipboard>(m_main_thread);
};

TEST_F(InsertionThroughX11, AShortcutDictationPastesIntoTheWindowThatHadTheFocus)
{
    auto window = x11_test::TestWindow::open();
    auto service = services();
    // No window manager runs here, so nothing is known to be in front and
    // the keystroke goes to the focused window without an activation.
    auto target = capture_insertion_target(service);
    EXPECT_EQ(target, std::nullopt);

    std::string const text = "粘贴进去的文字 pasted";
    auto outcome = off_the_main_thread([&] { return copy_and_maybe_paste(service, text, AutoPaste::Yes, target); });
    EXPECT_EQ(outcome, (InsertionOutcome { .state = InsertionState::Pasted, .message = "已复制，并粘贴到刚才保持焦点的应用。" }));
    EXPECT_EQ(window.wait_for_text(text), text) << window.story();
    EXPECT_EQ(read_clipboard_elsewhere(), text);
    window.close();
}

TEST_F(InsertionThroughX11, ATargetNoWindowManagerCanActivateIsCopiedOnly)
{
    auto window = x11_test::TestWindow::open();
    auto service = services();
    auto outcome = off_the_main_thread([&] { return copy_and_maybe_paste(service, "只复制", AutoPaste::Yes, window.pid()); });
    EXPECT_EQ(outcome, (InsertionOutcome { .state = InsertionState::CopiedOnly, .message = "已复制到剪贴板，但自动粘贴不可用（无法重新激活录音开始时的应用）。" }));
    EXPECT_EQ(read_clipboard_elsewhere(), "只复制");
    window.close();
}

TEST_F(InsertionThroughX11, CopyHistoryTextLeavesItsTextForAnotherClient)
{
    platform::FakeShell shell({ .main_thread = platform::MainThreadIs::Nobody });
    shell.managed_state().manage<platform::Clipboard>(m_clipboard);

    for (std::string text : { "历史里的一句话", "  first line\nsecond line\n" }) {
        auto copied = off_the_main_thread([&] { return copy_history_text(shell, text); });
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_EQ(copied->state, InsertionState::CopiedOnly);
        EXPECT_EQ(read_clipboard_elsewhere(), text);
    }
    auto blank = off_the_main_thread([&] { return copy_history_text(shell, " \n"); });
    EXPECT_EQ(blank, Result<InsertionOutcome>(std::unexpected("识别结果为空，没有写入剪贴板。")));
    EXPECT_EQ(read_clipboard_elsewhere(), "  first line\nsecond line\n") << "a blank text leaves the clipboard as it was";
}

}
}
