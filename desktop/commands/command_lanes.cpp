/*
 * Queues command steps on two threads and orders them across the lanes with shared marks. `submit`
 * gathers the marks a step must wait for and leaves its own mark for later commands; `run` waits
 * until the front step's marks are done, runs it unlocked and sets its marks. `stop` ends the
 * threads first and then answers what is left. One mutex guards queues, marks and the stop flag,
 * and one condition variable announces changes to them.
 */
#include "desktop/commands/command_lanes.h"

#include "core/exception_filter.h"

#include <algorithm>
#include <cassert>

namespace desktop {

namespace {

constexpr std::size_t lane_index(CommandLane lane)
{
    return lane == CommandLane::Host ? 0 : 1;
}

// Index 2 gives 1 << 2 = 4, which is `Dictionary`; the enum's bits must stay contiguous from 0 for
// the loops over the kinds to reach them.
constexpr CommandData data_kind(std::size_t index)
{
    return CommandData(std::uint8_t(1U << index));
}

Written run_step(LaneStep& step, LaneTurn turn)
{
    return core::run_logged("a command step", Written::All, [&] { return step(turn); });
}

}

Result<std::shared_ptr<CommandLanes>, core::Error> CommandLanes::start()
{
    // Should the second thread fail to start, the first is joined again as
    // the lanes go away.
    auto lanes = std::shared_ptr<CommandLanes>(new CommandLanes());
    for (auto const lane : { CommandLane::Host, CommandLane::Hostless }) {
        auto thread = TRY(core::start_named_thread(lane == CommandLane::Host ? "zorvane-host-lane" : "zorvane-hostless-lane",
            [raw = lanes.get(), lane] { raw->run(lane); }));
        std::lock_guard lock(lanes->m_mutex);
        lanes->m_lanes[lane_index(lane)].thread = std::move(thread);
    }
    return lanes;
}

CommandLanes::~CommandLanes()
{
    stop();
}

void CommandLanes::submit(std::string_view window, CommandSchedule const& schedule, LaneStep step, LaneStep report)
{
    assert((!report || schedule.lane == CommandLane::Hostless) && "a command that ends on the Host lane starts on the hostless one");
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        // The step runs on the caller's thread here, so the mutex is let go first.
        lock.unlock();
        (void)run_step(step, LaneTurn::ShuttingDown);
        if (report)
            (void)run_step(report, LaneTurn::ShuttingDown);
        return;
    }
    auto window_writes = m_windows.find(window);
    if (window_writes == m_windows.end())
        window_writes = m_windows.emplace(std::string(window), WindowWrites {}).first;
    auto& writers = window_writes->second;

    // The earlier marks are gathered before this command puts in its own, or a command that writes
    // would wait for itself. After an `update_settings`, the Settings and History slots hold the
    // same mark, and a snapshot that reads both waits for it once.
    Marks after;
    for (std::size_t kind = 0; kind < kCommandDataKinds; ++kind) {
        auto const& writer = writers[kind];
        if (holds(schedule.reads | schedule.writes, data_kind(kind)) && writer && !writer->done && std::ranges::find(after, writer) == after.end())
            after.push_back(writer);
    }
    auto written = std::make_shared<Mark>();
    // Keeping the last writer is enough, as that writer itself waits for the one before it.
    for (std::size_t kind = 0; kind < kCommandDataKinds; ++kind) {
        if (holds(schedule.writes, data_kind(kind)))
            writers[kind] = written;
    }
    auto ended = std::make_shared<Mark>();
    m_lanes[lane_index(schedule.lane)].queue.push_back({ .step = std::move(step), .after = std::move(after), .ended = ended, .written = written, .last = !report });
    // The report waits for `ended`, not `written`: a first step that answers `Later` leaves
    // `written` to the report, which would otherwise wait for itself.
    if (report)
        m_lanes[lane_index(CommandLane::Host)].queue.push_back({ .step = std::move(report), .after = { ended }, .ended = std::make_shared<Mark>(), .written = written, .last = true });
    m_changed.notify_all();
}

void CommandLanes::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joined without the mutex, which a running step's thread needs to finish its turn.
    for (auto& lane : m_lanes) {
        if (lane.thread.joinable())
            (void)lane.thread.join();
    }
    // The threads are gone; what they left queued is answered here.
    std::array<std::deque<Work>, 2> left;
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i].swap(m_lanes[i].queue);
    }
    for (auto& queue : left) {
        // The Host queue comes first, so a report may be told of the shutdown before its own first
        // step.
        for (auto& work : queue)
            (void)run_step(work.step, LaneTurn::ShuttingDown);
    }
}

void CommandLanes::run(CommandLane which)
{
    auto& lane = m_lanes[lane_index(which)];
    auto const ready = [](Work const& work) { return std::ranges::all_of(work.after, [](auto const& mark) { return mark->done; }); };
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !lane.queue.empty(); });
        if (m_stopping)
            return;
        // The step stays queued while it waits: should the lanes stop
        // meanwhile, it is handed its turn only once nothing runs any more,
        // never beside a step it waited for.
        m_changed.wait(lock, [&] { return m_stopping || ready(lane.queue.front()); });
        if (m_stopping)
            return;
        auto work = std::move(lane.queue.front());
        lane.queue.pop_front();
        lock.unlock();
        auto const written = run_step(work.step, LaneTurn::Run);
        // What the step holds goes before the lock is taken again.
        work.step = nullptr;
        lock.lock();
        work.ended->done = true;
        // After a first step that says `Later`, a later reader in that window keeps waiting until
        // the report has run.
        if (written == Written::All || work.last)
            work.written->done = true;
        m_changed.notify_all();
    }
}

}
