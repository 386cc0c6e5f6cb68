/*
 * Checks the monitor that turns Globe key events from a system-wide tap into press and release
 * edges, using a fake tap that is fed by hand. The monitor runs its own thread: start() waits for
 * that thread to report the tap ready, events are then answered and their edges passed to a sink
 * on it, and destroying the monitor stops it. Tests wait until the fake reports its events handled
 * before they read the log. Failed starts and the opening of the settings panes are covered at the
 * end.
 */
#include "desktop/globe_shortcut/globe_shortcut_monitor.h"
#include "desktop/records/result.h"
#include "platform/fake/fake_globe_tap.h"
#include "platform/fake/fake_system_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <pthread.h>

namespace desktop {
namespace {

using core::ShortcutEdge;
using ReplyKind = platform::GlobeTapReply::Kind;
using namespace std::chrono_literals;

// A start that succeeds answers as soon as its thread reports; the wait
// only bounds a fault.
constexpr std::chrono::milliseconds kAmpleStartWait = 60s;

constexpr std::uint64_t kFnFlag = 0x800000;
// The down event carries the Fn flag and the up event does not, so the up event has no flag to
// strip and is answered with a plain pass.
constexpr platform::GlobeTapEvent kGlobeDown { 10, 63, kFnFlag };
constexpr platform::GlobeTapEvent kGlobeUp { 11, 63, 0 };

// The edges a monitor delivered, with the names of the threads they came
// on (in full, and as the operating system holds them).
class EdgeLog {
public:
    // The sink keeps a pointer to this log, so the log is declared before the monitor in each test
    // and outlives its thread.
    GlobeShortcutMonitor::EdgeSink sink()
    {
        return [this](ShortcutEdge edge) {
            // Room for 15 characters and the terminator, the limit for thread names on Linux.
            // "zorvane-globe-shortcut" is longer and reads back as "zorvane-globe-s".
            char os_name[16] = {};
            pthread_getname_np(pthread_self(), os_name, sizeof os_name);
            // Edges arrive on the monitor's thread while the test reads from its own. One lock
            // covers the three vectors, so their entries stay matched by index.
            std::lock_guard lock(m_mutex);
            m_edges.push_back(edge);
            m_threads.push_back(core::current_thread_name());
            m_os_threads.emplace_back(os_name);
        };
    }
    std::vector<ShortcutEdge> edges() const
    {
        // Returns a copy made under the lock, so the caller can compare it while more edges
        // arrive.
        std::lock_guard lock(m_mutex);
        return m_edges;
    }
    std::vector<std::string> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    std::vector<std::string> os_threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_os_threads;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ShortcutEdge> m_edges;
    std::vector<std::string> m_threads;
    std::vector<std::string> m_os_threads;
};

TEST(GlobeShortcutMonitor, DeliversOneEdgePerChangeOnItsOwnThreadAndPollsInTenthsOfASecond)
{
    auto tap = std::make_shared<platform::FakeGlobeTap>();
    EdgeLog log;
    auto started = GlobeShortcutMonitor::start(tap, log.sink(), kAmpleStartWait);
    ASSERT_TRUE(started) << started.error();
    // Kept in an optional so that reset() destroys the monitor at a chosen point and the log can
    // be checked afterwards.
    std::optional<GlobeShortcutMonitor> monitor(std::move(*started));
    EXPECT_EQ(tap->live_sessions_for_testing(), 1);

    // The first down gives the press, the two repeats give no edge, and the up gives the release:
    // four events, two edges. Each event still gets its own reply, with all three downs swallowed.
    ASSERT_TRUE(tap->feed_for_testing({ kGlobeDown, kGlobeDown, kGlobeDown, kGlobeUp }));
    ASSERT_TRUE(tap->wait_until_handled_for_testing(60s));
    EXPECT_EQ(log.edges(), (std::vector { ShortcutEdge::Press, ShortcutEdge::Release }));
    EXPECT_EQ(log.threads(), (std::vector<std::string>(2, "zorvane-globe-shortcut")));
    EXPECT_EQ(log.os_threads(), (std::vector<std::string>(2, "zorvane-globe-s")));
    EXPECT_EQ(tap->replies_for_testing(), (std::vector<platform::GlobeTapReply> { { ReplyKind::Swallow }, { ReplyKind::Swallow }, { ReplyKind::Swallow }, { ReplyKind::Pass } }));

    monitor.reset();
    EXPECT_EQ(tap->live_sessions_for_testing(), 0) << "the tap is released before the drop returns";
    EXPECT_EQ(log.edges().size(), 2U) << "a key that is up gets no release at the stop";
    // The fake records how long each wait of the monitor's loop was asked to last. Short slices
    // let the thread notice a stop request soon even when no key event arrives.
    auto slices = tap->slices_for_testing();
    ASSERT_FALSE(slices.empty());
    EXPECT_TRUE(std::ranges::all_of(slices, [](auto slice) { return slice == 100ms; }));
}

// If the monitor went away during a hold without a release, whoever receives the edges would be
// left with a key that never comes up. The stop therefore has to supply the release itself.
TEST(GlobeShortcutMonitor, AStopWhileTheKeyIsHeldReleasesItOnceAndNothingComesAfterTheDrop)
{
    auto tap = std::make_shared<platform::FakeGlobeTap>();
    EdgeLog log;
    {
        auto monitor = GlobeShortcutMonitor::start(tap, log.sink(), kAmpleStartWait);
        ASSERT_TRUE(monitor) << monitor.error();
        ASSERT_TRUE(tap->feed_for_testing({ kGlobeDown, kGlobeDown }));
        ASSERT_TRUE(tap->wait_until_handled_for_testing(60s));
        EXPECT_EQ(log.edges(), (std::vector { ShortcutEdge::Press }));
        // A monitor moved to its owner stops once, there.
        GlobeShortcutMonitor owner = std::move(*monitor);
    }
    // Two objects were destroyed at the brace, the owner and then the moved-from monitor. A single
    // release shows that the second one did nothing.
    EXPECT_EQ(log.edges(), (std::vector { ShortcutEdge::Press, ShortcutEdge::Release }));
    // The closing release also comes from the monitor's thread, so the sink is not called from the
    // thread that drops the monitor.
    EXPECT_EQ(log.threads().back(), "zorvane-globe-shortcut");
    EXPECT_FALSE(tap->feed_for_testing({ kGlobeUp, kGlobeDown })) << "no tap is left to deliver";
    EXPECT_EQ(log.edges().size(), 2U);
}

struct FailedStart {
    char const* name;
    std::optional<platform::FakeGlobeTap::Create> create; // none: no tap at all
    std::chrono::milliseconds create_delay;
    // How long the start waits for the thread's report: ample where the
    // report comes, short where the point is that none does.
    std::chrono::milliseconds wait;
    char const* text;
    // Zero where no session was ever created, one where a session existed and had to be given back
    // before start() returned.
    int sessions_released;
};

// Each failure has to leave nothing running: no live session, no edge and no thread that could
// still call a sink about to be destroyed.
TEST(GlobeShortcutMonitor, AStartThatFailsHasStoppedItsThreadAndSaysWhy)
{
    for (auto const& c : std::initializer_list<FailedStart> {
             { "no permission for the tap", platform::FakeGlobeTap::Create::Refused, 0ms, 60s, "macOS 没有允许 Zorvane 接管地球键事件", 0 },
             { "a system without a tap", std::nullopt, 0ms, 60s, "macOS 没有允许 Zorvane 接管地球键事件", 0 },
             { "the thread ends without a report", platform::FakeGlobeTap::Create::AttachFails, 0ms, 60s, "地球键监听任务意外结束", 1 },
             // The tap comes far later than the wait ends.
             { "no report within the wait", platform::FakeGlobeTap::Create::Session, 3s, 100ms, "启动地球键监听超时", 1 },
         }) {
        // Created even for the row without a tap, where null is passed instead, so the checks
        // below can stay the same for each row.
        auto tap = std::make_shared<platform::FakeGlobeTap>();
        std::atomic<int> released { 0 };
        tap->on_release_for_testing([&] { ++released; });
        if (c.create)
            tap->set_create_for_testing(*c.create);
        tap->delay_create_for_testing(c.create_delay);
        EdgeLog log;

        auto started = GlobeShortcutMonitor::start(c.create ? tap : nullptr, log.sink(), c.wait);
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error(), c.text) << c.name;
        // Read straight after start() returns, without waiting. In the timeout row the session
        // comes after 3 s although the wait is 100 ms, so a count of one means start() also waited
        // for the late session to be released.
        EXPECT_EQ(released.load(), c.sessions_released) << c.name << ": the thread had ended when start answered";
        EXPECT_EQ(tap->live_sessions_for_testing(), 0) << c.name;
        EXPECT_TRUE(log.edges().empty()) << c.name;
    }
}

TEST(GlobeShortcutMonitor, SettingsPanesAreAskedForByAddressAndTheirFailuresWorded)
{
    struct Pane {
        // A plain function pointer is enough because both openers are static: the settings can be
        // opened without a running monitor.
        Result<void> (*open)(platform::SystemSettings*);
        char const* address;
        char const* lead_in;
    };
    for (auto const& pane : std::initializer_list<Pane> {
             { GlobeShortcutMonitor::open_keyboard_settings, "x-apple.systempreferences:com.apple.Keyboard-Settings.extension", "无法打开 macOS 键盘设置：" },
             { GlobeShortcutMonitor::open_accessibility_settings, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility", "无法打开 macOS 辅助功能设置：" },
         }) {
        platform::FakeSystemSettings settings;
        EXPECT_TRUE(pane.open(&settings));
        EXPECT_EQ(settings.opened_for_testing(), (std::vector<std::string> { pane.address }));
        // The system's own message is appended to the pane's lead-in. A null settings object,
        // tried last, gets a fixed text in the same place.
        settings.fail_for_testing("No such file or directory");
        EXPECT_EQ(pane.open(&settings).error(), std::string(pane.lead_in) + "No such file or directory");
        EXPECT_EQ(pane.open(nullptr).error(), std::string(pane.lead_in) + "此系统没有 macOS 系统设置");
    }
}

}
}
