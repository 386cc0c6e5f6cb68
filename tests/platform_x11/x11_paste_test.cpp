// The clipboard and the paste keystroke against the private X display: the
// text is read back by another client (xclip) and pasted into a small GTK
// window of another process that has the focus.
// Google Test first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "core/channel.h"
#include "platform/key_simulator.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_main_thread.h"
#include "platform/linux/x11_keyboard_state.h"
#include "platform/linux/xtest_key_simulator.h"
#include "support/gtk_environment.h"
#include "support/x11_test_support.h"

#include <atomic>
#include <thread>

#include <gtk/gtk.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using x11_test::pump_until;

[[maybe_unused]] auto* const gtk_environment = ::testing::AddGlobalTestEnvironment(new x11_test::GtkEnvironment);

std::string read_clipboard_elsewhere()
{
    auto result = x11_test::run_command({ "xclip", "-o", "-selection", "clipboard" });
    EXPECT_EQ(result.exit_code, 0);
    return result.output;
}

class PasteTest : public ::testing::Test {
protected:
    void copy(std::string const& text)
    {
        auto reply = write_text_reply(m_clipboard, text);
        auto written = reply.try_recv();
        ASSERT_TRUE(written) << "a write on the main thread completes at once";
        ASSERT_TRUE(*written) << written->error().text();
    }

    GtkMainThread m_main_thread;
    GtkTextClipboard m_clipboard { m_main_thread };
};

class ClipboardText : public PasteTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(ClipboardText, StaysAvailableToOtherClientsAfterTheCall)
{
    copy(GetParam());

    EXPECT_EQ(read_clipboard_elsewhere(), GetParam());
    // Still there for a later reader, and after the loop ran on.
    x11_test::pump_pending();
    EXPECT_EQ(read_clipboard_elsewhere(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, ClipboardText, ::testing::Values(
    std::string("plain text"),
    std::string("你好，世界。"),
    std::string("  leading spaces stay\nand a second line\n")));

TEST_F(PasteTest, WriteFromAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> done { false };
    std::atomic<bool> completed_on_main { false };
    std::thread worker([&] {
        m_clipboard.write_text("from a worker", [&](core::ErrorOr<void> result) {
            EXPECT_TRUE(result);
            completed_on_main = m_main_thread.is_main_thread();
            done = true;
        });
    });
    worker.join();

    ASSERT_TRUE(pump_until([&] { return done.load(); }));
    EXPECT_TRUE(completed_on_main);
    EXPECT_EQ(read_clipboard_elsewhere(), "from a worker");
}

TEST_F(PasteTest, PasteLandsInTheWindowThatHasTheFocus)
{
    auto window = x11_test::TestWindow::open();
    copy("粘贴的文字 pasted");

    PasteTicket ticket;
    auto sent = send_paste_keystroke(XTestKeySimulator::factory(), ticket);

    ASSERT_TRUE(sent.has_value());
    ASSERT_TRUE(*sent) << sent->error().text();
    EXPECT_EQ(window.wait_for_text("粘贴的文字 pasted"), "粘贴的文字 pasted") << window.story();
    window.close();
}

// As the insertion code does it: a worker posts the keystroke to the main
// thread and waits for the result with a deadline of its own.
PasteReply post_paste(MainThread& main_thread, std::shared_ptr<PasteTicket> ticket)
{
    return post_paste_keystroke(main_thread, XTestKeySimulator::factory(), std::move(ticket));
}

TEST_F(PasteTest, PastePostedFromAWorkerIsSentByTheMainThread)
{
    auto window = x11_test::TestWindow::open();
    copy("posted paste");

    std::atomic<bool> done { false };
    std::optional<core::ErrorOr<void>> outcome;
    std::thread worker([&] {
        auto result = post_paste(m_main_thread, std::make_shared<PasteTicket>()).recv_timeout(x11_test::kWaitLimit);
        if (result)
            outcome = *result;
        done = true;
    });
    ASSERT_TRUE(pump_until([&] { return done.load(); }));
    worker.join();

    ASSERT_TRUE(outcome) << "the worker got no result";
    EXPECT_TRUE(*outcome) << outcome->error().text();
    EXPECT_EQ(window.wait_for_text("posted paste"), "posted paste") << window.story();
    window.close();
}

TEST_F(PasteTest, AbandonedPasteIsNeverSentLater)
{
    auto window = x11_test::TestWindow::open();
    copy("late");

    // The main thread is busy (this test does not pump), so the worker's
    // wait runs out and it abandons the paste.
    auto ticket = std::make_shared<PasteTicket>();
    PasteClaim abandoned = PasteClaim::Lost;
    std::optional<PasteReply> result;
    std::thread worker([&] {
        result = post_paste(m_main_thread, ticket);
        EXPECT_EQ(result->recv_timeout(50ms).error(), core::RecvError::Timeout);
        abandoned = ticket->claim_for_abandoning();
    });
    worker.join();
    ASSERT_EQ(abandoned, PasteClaim::Won);

    // Now the main thread gets to the posted task, which sends nothing.
    std::optional<std::optional<core::ErrorOr<void>>> late_result;
    ASSERT_TRUE(pump_until([&] {
        if (auto arrived = result->try_recv())
            late_result = *arrived;
        return late_result.has_value();
    }));
    EXPECT_FALSE(late_result->has_value());

    // Had the late paste gone out, the entry would now read "late" first.
    copy("on time");
    PasteTicket on_time;
    auto sent = send_paste_keystroke(XTestKeySimulator::factory(), on_time);
    ASSERT_TRUE(sent && *sent);
    EXPECT_EQ(window.wait_for_text("on time"), "on time") << window.story();
    window.close();
}

TEST(XTestKeySimulatorCreation, FailsWithATextWithoutADisplay)
{
    auto simulator = XTestKeySimulator::create(":4097");
    ASSERT_FALSE(simulator);
    EXPECT_EQ(simulator.error().text(), "无法连接 X 显示服务器“:4097”");
}

// What the paste waits for: a key held on the keyboard (here xdotool's, as
// a user's hand still on the shortcut).
TEST(X11KeyboardState, TellsAHeldKey)
{
    auto keyboard = X11KeyboardState::open();
    ASSERT_TRUE(keyboard) << keyboard.error().text();
    EXPECT_FALSE((*keyboard)->key_held());
    for (char const* key : { "shift", "ctrl", "super", "space" }) {
        SCOPED_TRACE(key);
        ASSERT_EQ(x11_test::run_command({ "xdotool", "keydown", key }).exit_code, 0);
        EXPECT_TRUE((*keyboard)->key_held());
        ASSERT_EQ(x11_test::run_command({ "xdotool", "keyup", key }).exit_code, 0);
        EXPECT_FALSE((*keyboard)->key_held());
    }
}

}
}
