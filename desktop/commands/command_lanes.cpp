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

constexpr CommandLane other_lane(CommandLane lane)
{
    return lane == CommandLane::Host ? CommandLane::Hostless : CommandLane::Host;
}

constexpr CommandData data_kind(std::size_t index)
{
    return CommandData(std::uint8_t(1U << index));
}

}

core::ErrorOr<std::shared_ptr<CommandLanes>> CommandLanes::start()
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
    assert((!report || schedule.lane == CommandLane::Hostless) && "an edit stores on the hostless lane");
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        lock.unlock();
        core::run_logged("a command step", [&] { step(LaneTurn::ShuttingDown); });
        if (report)
            core::run_logged("a command step", [&] { report(LaneTurn::ShuttingDown); });
        return;
    }
    auto window_writes = m_windows.find(window);
    if (window_writes == m_windows.end())
        window_writes = m_windows.emplace(std::string(window), WindowWrites {}).first;
    auto& writes = window_writes->second;

    auto const here = lane_index(schedule.lane);
    auto const there = lane_index(other_lane(schedule.lane));
    std::uint64_t after = 0;
    for (std::size_t kind = 0; kind < kCommandDataKinds; ++kind) {
        if (holds(schedule.reads | schedule.writes, data_kind(kind)))
            after = std::max(after, writes[there][kind]);
    }
    auto const position = enqueue(schedule.lane, { .step = std::move(step), .after = after });
    for (std::size_t kind = 0; kind < kCommandDataKinds; ++kind) {
        if (holds(schedule.writes, data_kind(kind)))
            writes[here][kind] = position;
    }
    if (report)
        enqueue(CommandLane::Host, { .step = std::move(report), .after = position });
    m_changed.notify_all();
}

std::uint64_t CommandLanes::enqueue(CommandLane lane, Work work)
{
    auto& queue = m_lanes[lane_index(lane)];
    queue.queue.push_back(std::move(work));
    return ++queue.submitted;
}

void CommandLanes::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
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
        for (auto& work : queue)
            core::run_logged("a command step", [&] { work.step(LaneTurn::ShuttingDown); });
    }
}

void CommandLanes::run(CommandLane which)
{
    auto& lane = m_lanes[lane_index(which)];
    auto const& other = m_lanes[lane_index(other_lane(which))];
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !lane.queue.empty(); });
        if (m_stopping)
            return;
        // The step stays queued while it waits: should the lanes stop
        // meanwhile, it is handed its turn only once nothing runs any more,
        // never beside the step it waited for.
        m_changed.wait(lock, [&] { return m_stopping || other.finished >= lane.queue.front().after; });
        if (m_stopping)
            return;
        auto work = std::move(lane.queue.front());
        lane.queue.pop_front();
        lock.unlock();
        core::run_logged("a command step", [&] { work.step(LaneTurn::Run); });
        // What the step holds goes before the lock is taken again.
        work = {};
        lock.lock();
        ++lane.finished;
        m_changed.notify_all();
    }
}

}
