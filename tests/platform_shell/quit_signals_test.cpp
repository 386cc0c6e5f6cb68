// The termination signals on the default GLib context without a display,
// sent to this very process: while the watcher lives each one runs its
// handler on the loop instead of ending the process, a signal the process
// had ignored stays ignored, and once the watcher goes the default action
// is back.
#include "platform/linux/quit_signals.h"

#include "core/sys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

struct QuitSignal {
    char const* name;
    int number;
};

class QuitSignals : public testing::TestWithParam<QuitSignal> { };

// The loop's iterations until `done`, bounded only against a fault.
void run_loop_until(std::function<bool()> const& done)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
}

void (*handler_of(int signal))(int)
{
    auto action = core::sys::current_sigaction(signal);
    EXPECT_TRUE(action) << action.error().text();
    return action ? action->sa_handler : nullptr;
}

TEST_P(QuitSignals, RunTheHandlerOnTheLoopWhileTheWatcherLives)
{
    int const signal = GetParam().number;
    ASSERT_EQ(handler_of(signal), SIG_DFL);
    int handled = 0;
    {
        platform::QuitSignals watcher([&] { ++handled; });
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(handled, 0) << "only the loop runs the handler";
        run_loop_until([&] { return handled > 0; });
        EXPECT_EQ(handled, 1);
        ASSERT_EQ(::raise(signal), 0);
        run_loop_until([&] { return handled > 1; });
        EXPECT_EQ(handled, 2) << "every signal, not only the first";
    }
    EXPECT_EQ(handler_of(signal), SIG_DFL) << "the default action is back";
}

TEST_P(QuitSignals, ASignalIgnoredFromTheStartStaysIgnored)
{
    int const signal = GetParam().number;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_TRUE(core::sys::sigaction(signal, ignore));
    int handled = 0;
    {
        platform::QuitSignals watcher([&] { ++handled; });
        EXPECT_EQ(handler_of(signal), SIG_IGN);
        ASSERT_EQ(::raise(signal), 0);
        // Something else for the loop to run after the signal, so the
        // handler would have run by the time it has.
        bool idle_ran = false;
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer ran) { *static_cast<bool*>(ran) = true; return G_SOURCE_REMOVE; }, &idle_ran, nullptr);
        run_loop_until([&] { return idle_ran; });
        EXPECT_EQ(handled, 0);
    }
    EXPECT_EQ(handler_of(signal), SIG_IGN);
    struct sigaction restore {};
    restore.sa_handler = SIG_DFL;
    ASSERT_TRUE(core::sys::sigaction(signal, restore));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignals,
    testing::Values(QuitSignal { "SIGTERM", SIGTERM }, QuitSignal { "SIGINT", SIGINT }, QuitSignal { "SIGHUP", SIGHUP }),
    [](auto const& info) { return std::string(info.param.name); });

}
