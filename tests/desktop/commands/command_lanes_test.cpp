/*
 * Checks the order in which CommandLanes runs steps across its Host and Hostless lanes, and what
 * becomes of them when it stops. Steps built by the fixture write lines to a shared journal from
 * outside the test's thread, and a gate keeps a chosen step running for as long as a test needs. A
 * test submits its steps, waits for a line that proves how far a lane has come, then asserts on
 * the lines present or their order. A gate has to be opened before a test waits for anything
 * queued behind the held step.
 */
#include "desktop/commands/command_lanes.h"
#include "support/wait_until.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop {
namespace {

using namespace std::chrono_literals;

// What the steps did, in the order they did it: "<name>" when a step ran,
// "<name> ended" when a held step was let go, "<name> shut" for a step
// handed the shutting-down turn.
class LaneJournal {
public:
    // Steps of both lanes can add lines while the test thread reads, so each access to the vector
    // takes the mutex.
    void add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    // Hands out a copy made under the lock, so callers can search it while steps go on adding
    // lines.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // Compares whole lines: "status" is not found in "status ended" or "status shut", which is
    // what lets a test assert that a step started but has not ended, or was shut down without
    // running.
    bool has(std::string const& line) const
    {
        auto const all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    // Whether `first` came before `second`, both present.
    bool before(std::string const& first, std::string const& second) const
    {
        // Both searches use one copy, since iterators can only be compared within the same vector.
        // Where a line occurs twice, its first place counts.
        auto const all = lines();
        auto a = std::find(all.begin(), all.end(), first);
        auto b = std::find(all.begin(), all.end(), second);
        return a != all.end() && b != all.end() && a < b;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Holds the steps that wait on it until the test opens it. The limit only
// bounds a fault, so a broken lane ends the test instead of hanging it.
class LaneGate {
public:
    // A gate never closes again, so a step that reaches it after this call goes straight through.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    void pass() const
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so an earlier open() is not missed. The result
        // is dropped: after the limit the step carries on as if let go and still writes its
        // "ended" line.
        m_changed.wait_for(lock, 60s, [&] { return m_open; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open { false };
};

struct LaneFixture {
    // Declared before the lanes, so it is destroyed after the fixture gives up its hold on them;
    // the steps write to it through a captured `this`.
    LaneJournal journal;
    std::shared_ptr<CommandLanes> lanes { CommandLanes::start().value() };

    // Builds a step that outlives this call: the name is moved into it, but the fixture and the
    // gate are held by pointer and must live until the step has run. `written` is what the step
    // tells the lane about its writes once it has passed the gate.
    LaneStep step(std::string name, LaneGate const* gate = nullptr, Written written = Written::All)
    {
        return [this, name = std::move(name), gate, written](LaneTurn turn) {
            // Tested first, so a step that is shut down neither waits at its gate nor writes its
            // plain name. It answers Written::All even if built with Written::Later.
            if (turn == LaneTurn::ShuttingDown) {
                journal.add(name + " shut");
                return Written::All;
            }
            // Written before the gate is reached, so a held step already counts as having run;
            // only the "ended" line shows that it is through.
            journal.add(name);
            if (gate != nullptr) {
                gate->pass();
                journal.add(name + " ended");
            }
            return written;
        };
    }

    // Submits a single step without a report. It is built with the default Written::All, so tests
    // of Written::Later call the lanes directly.
    void submit(std::string window, CommandSchedule schedule, std::string name, LaneGate const* gate = nullptr)
    {
        lanes->submit(window, schedule, step(std::move(name), gate));
    }

    bool ran(std::string const& name) const
    {
        return test_support::wait_until([&] { return journal.has(name); });
    }

    // Gives a step that should wait the chance to show that it does not;
    // a correct lane passes however long this takes.
    static void let_a_wrong_step_show() { std::this_thread::sleep_for(100ms); }
};

// With the defaults a step declares no data, so nothing but the order of its own lane can hold it
// back.
constexpr CommandSchedule host_schedule(CommandData reads = CommandData::Nothing, CommandData writes = CommandData::Nothing)
{
    return { .lane = CommandLane::Host, .reads = reads, .writes = writes };
}

constexpr CommandSchedule hostless_schedule(CommandData reads = CommandData::Nothing, CommandData writes = CommandData::Nothing)
{
    return { .lane = CommandLane::Hostless, .reads = reads, .writes = writes };
}

// The held "status" only reads, so no later step has a write of its to wait for. "dismiss"
// declares no data either, and is held back purely by its place behind "status" on the Host lane.
TEST(CommandLanes, AHeldHostStepHoldsUpNothingOnTheHostlessLaneAndEachLaneKeepsItsOrder)
{
    LaneFixture l;
    LaneGate gate;
    l.submit("main", host_schedule(kSnapshotData), "status", &gate);
    l.submit("main", host_schedule(), "dismiss");
    l.submit("main", hostless_schedule(CommandData::History), "history");
    l.submit("main", hostless_schedule(CommandData::Dictionary), "dictionary");
    l.submit("overlay", hostless_schedule(), "copy");

    // "copy" went in last on the Hostless lane, so once it has run the two before it have run too,
    // although it belongs to another window.
    ASSERT_TRUE(l.ran("copy"));
    EXPECT_FALSE(l.journal.has("status ended")) << "the hostless steps ran while the Host step was held";
    EXPECT_FALSE(l.journal.has("dismiss"));
    EXPECT_TRUE(l.journal.before("history", "dictionary"));
    EXPECT_TRUE(l.journal.before("dictionary", "copy"));

    gate.open();
    ASSERT_TRUE(l.ran("dismiss"));
    EXPECT_TRUE(l.journal.before("status ended", "dismiss"));
}

// A later step waits when its reads or writes overlap what an earlier step of the same window
// writes. A save writing Settings and History holds up a read of History, but not a read of
// Dictionary, nor the same History read from "overlay". An earlier read holds up nothing, so the
// Dictionary edit runs past a held status, while a status sent after that edit waits for it.
TEST(CommandLanes, AStepWaitsOnlyForEarlierWritersOfItsWindowOnTheOtherLane)
{
    struct Case {
        char const* name;
        CommandSchedule earlier; // held until the later one has had its chance
        char const* later_window;
        CommandSchedule later;
        bool waits;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "a read of what a save writes", host_schedule(CommandData::Settings, CommandData::Settings | CommandData::History), "main", hostless_schedule(CommandData::History), true },
             { "the same read from another window", host_schedule(CommandData::Settings, CommandData::Settings | CommandData::History), "overlay", hostless_schedule(CommandData::History), false },
             { "a read of other data than a save writes", host_schedule(CommandData::Settings, CommandData::Settings | CommandData::History), "main", hostless_schedule(CommandData::Dictionary), false },
             { "a write after a status read", host_schedule(kSnapshotData), "main", hostless_schedule(CommandData::Nothing, CommandData::Dictionary), false },
             { "a status read after an edit", hostless_schedule(CommandData::Nothing, CommandData::Dictionary), "main", host_schedule(kSnapshotData), true },
             { "a cancel after a start", host_schedule(CommandData::Nothing, CommandData::ModelDownload), "main", hostless_schedule(CommandData::Nothing, CommandData::ModelDownload), true },
             { "a cancel after a start of the other download", host_schedule(CommandData::Nothing, CommandData::BrowserRuntime), "main", hostless_schedule(CommandData::Nothing, CommandData::ModelDownload), false },
         }) {
        SCOPED_TRACE(c.name);
        LaneFixture l;
        LaneGate gate;
        l.submit("main", c.earlier, "earlier", &gate);
        // The later step's lane runs this first, so it is free by then.
        l.submit(c.later_window, { .lane = c.later.lane }, "probe");
        l.submit(c.later_window, c.later, "later");
        ASSERT_TRUE(l.ran("probe"));
        // Waiting can only be shown by a line that stays absent after a pause. Running freely is
        // shown directly: "later" appears while the gate is still shut.
        if (c.waits) {
            LaneFixture::let_a_wrong_step_show();
            EXPECT_FALSE(l.journal.has("later"));
        } else {
            EXPECT_TRUE(l.ran("later"));
            EXPECT_FALSE(l.journal.has("earlier ended"));
        }
        gate.open();
        ASSERT_TRUE(l.ran("later"));
        if (c.waits) {
            EXPECT_TRUE(l.journal.before("earlier ended", "later"));
        }
    }
}

TEST(CommandLanes, AnEditStoresAtOnceAndReportsInTheHostPlaceItTookOnArrival)
{
    LaneFixture l;
    LaneGate host_held;
    l.submit("main", host_schedule(kSnapshotData), "status", &host_held);
    // The first step runs on the Hostless lane; the second is queued on the Host lane at the
    // moment of submitting, hence after "status" and before "save".
    l.lanes->submit("main", hostless_schedule(CommandData::Nothing, CommandData::Dictionary), l.step("store"), l.step("report"));
    l.submit("main", host_schedule(), "save");

    ASSERT_TRUE(l.ran("store"));
    EXPECT_FALSE(l.journal.has("status ended")) << "the store did not wait for the Host lane";
    host_held.open();
    ASSERT_TRUE(l.ran("save"));
    EXPECT_TRUE(l.journal.before("store", "status ended"));
    EXPECT_TRUE(l.journal.before("status ended", "report"));
    EXPECT_TRUE(l.journal.before("report", "save"));

    // A report never runs before its store, even on an idle Host lane.
    LaneGate store_held;
    // The Host lane has nothing left ahead of "slow report" now, so the unfinished store is the
    // one thing that can hold it back.
    l.lanes->submit("main", hostless_schedule(CommandData::Nothing, CommandData::History), l.step("slow store", &store_held), l.step("slow report"));
    ASSERT_TRUE(l.ran("slow store"));
    LaneFixture::let_a_wrong_step_show();
    EXPECT_FALSE(l.journal.has("slow report"));
    store_held.open();
    ASSERT_TRUE(l.ran("slow report"));
    EXPECT_TRUE(l.journal.before("slow store ended", "slow report"));
}

// A settings save that must check the Host before it stores writes in its
// second part: a read of what it writes waits for that part, on either
// lane, while one that changes nothing of the shortcut stores in its first.
TEST(CommandLanes, AWriteLeftToTheReportHoldsUpTheReadersUntilTheReportHasRun)
{
    // Both rounds submit the same steps and differ only in what "save begins" returns. With
    // Written::Later its declared writes stay outstanding until "save ends" has run, so "history"
    // waits; with Written::All they count as done at once, and "history" runs while "status" is
    // still held.
    for (auto const written : { Written::Later, Written::All }) {
        SCOPED_TRACE(written == Written::Later ? "written later" : "written at once");
        LaneFixture l;
        LaneGate host_held;
        l.submit("main", host_schedule(kSnapshotData), "status", &host_held);
        l.lanes->submit("main", hostless_schedule(CommandData::Settings, CommandData::Settings | CommandData::History),
            l.step("save begins", nullptr, written), l.step("save ends"));
        l.submit("main", hostless_schedule(CommandData::Dictionary), "dictionary");
        l.submit("main", hostless_schedule(CommandData::History), "history");
        // "dictionary" is ahead of "history" on the same lane and reads nothing the save writes.
        // Once it has run, only the save's writes can keep "history" waiting.
        ASSERT_TRUE(l.ran("dictionary"));
        if (written == Written::Later) {
            LaneFixture::let_a_wrong_step_show();
            EXPECT_FALSE(l.journal.has("history"));
        } else {
            EXPECT_TRUE(l.ran("history"));
            EXPECT_FALSE(l.journal.has("status ended"));
        }
        // "save ends" is queued behind "status" on the Host lane, so opening this gate is what
        // finally frees "history" in the Written::Later round.
        host_held.open();
        ASSERT_TRUE(l.ran("history"));
        if (written == Written::Later) {
            EXPECT_TRUE(l.journal.before("save ends", "history"));
        }
    }
}

TEST(CommandLanes, StoppingLetsTheRunningStepEndAndHandsTheQueuedOnesTheirShutdown)
{
    LaneFixture l;
    LaneGate gate;
    l.submit("main", host_schedule(), "running", &gate);
    l.submit("main", host_schedule(), "queued");
    l.lanes->submit("main", hostless_schedule(CommandData::Nothing, CommandData::Dictionary), l.step("store"), l.step("report"));
    // Both must have run before the stop begins: "running" would otherwise be shut down while
    // still queued, and "report" is only left waiting on the Host lane alone once its store is
    // done.
    ASSERT_TRUE(l.ran("running"));
    ASSERT_TRUE(l.ran("store"));

    // Stopping happens on a second thread because this one has to open the gate; a stop() that
    // waits here for "running" would keep it from doing so.
    std::thread stopping([&] { l.lanes->stop(); });
    // A step submitted once the stop has begun is handed its shutdown at
    // once; only then is the running step let go.
    int probes = 0;
    // Each try needs a new name, because a probe sent before the stop begins runs normally and
    // writes "probe 1" without "shut". The first one refused ends the loop.
    EXPECT_TRUE(test_support::wait_until([&] {
        auto const name = "probe " + std::to_string(++probes);
        l.submit("main", hostless_schedule(), name);
        return l.journal.has(name + " shut");
    }));
    gate.open();
    stopping.join();
    EXPECT_TRUE(l.journal.before("running", "running ended"));
    EXPECT_TRUE(l.journal.has("queued shut"));
    EXPECT_TRUE(l.journal.has("report shut")) << "the report waited behind the running step";
    // Matches the plain name only, so "queued shut" does not count: the step got its shutdown turn
    // and no running turn.
    EXPECT_FALSE(l.journal.has("queued"));

    // The journal is read without waiting, so the shutdown turn must have been given by the time
    // submit() returns.
    l.submit("main", hostless_schedule(), "late");
    EXPECT_TRUE(l.journal.has("late shut")) << "handed its shutdown at once";
}

}
}
