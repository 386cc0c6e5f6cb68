// CommandLanes: the two serial lanes the synchronous commands run on.
//
// The Host lane runs the commands that take the Host lock, which a
// dictation's stop holds through a whole recognition, refinement and
// paste; the hostless lane runs the commands that take none (the readers
// of the settings, history and dictionary, the repository step of an edit,
// the copy, the cancels, the system panes). A command that waits for the
// Host lock so never holds up one that does not take it. An edit stores on
// the hostless lane and then shows its status line on the Host lane, in
// the place it took there when it arrived (`submit` with a report step).
//
// Each lane runs its steps one at a time in the order they were submitted,
// on a thread of its own ("zorvane-host-lane", "zorvane-hostless-lane").
// Across the lanes the commands of one window keep their order where one
// depends on another: a step waits until every earlier command of its
// window on the other lane that writes data the step reads or writes
// (`CommandData`) has run. A later writer does not wait for an earlier
// reader, so an answer may already show an edit sent after it. Every wait
// is for a step submitted earlier, so the lanes never wait for each other
// in a circle.
//
// `submit` is called by one thread at a time, in the order the calls
// arrived (the shell's command thread), and never waits. Stopping (also
// the destructor) lets the running steps end and joins, then hands every
// step still queued `LaneTurn::ShuttingDown` instead of running it; a step
// submitted after that is handed it at once. The lanes are kept in the
// shell's managed state, so they stop while the rest of the shell is
// whole.
#pragma once

#include "core/error.h"
#include "core/thread.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace desktop {

enum class CommandLane : std::uint8_t {
    Host,
    Hostless,
};

// The shared data besides the Host that the synchronous commands read or
// write, as a set of bits.
enum class CommandData : std::uint8_t {
    Nothing = 0,
    Settings = 1 << 0,
    History = 1 << 1,
    Dictionary = 1 << 2,
    ModelDownload = 1 << 3,
    BrowserRuntime = 1 << 4,
};

inline constexpr std::size_t kCommandDataKinds = 5;

constexpr CommandData operator|(CommandData a, CommandData b)
{
    return CommandData(std::uint8_t(a) | std::uint8_t(b));
}

constexpr bool holds(CommandData set, CommandData kind)
{
    return (std::uint8_t(set) & std::uint8_t(kind)) != 0;
}

// What a status snapshot reads of the repository (the settings and the two
// counts).
inline constexpr CommandData kSnapshotData = CommandData::Settings | CommandData::History | CommandData::Dictionary;

struct CommandSchedule {
    CommandLane lane { CommandLane::Host };
    CommandData reads { CommandData::Nothing };
    CommandData writes { CommandData::Nothing };
};

enum class LaneTurn : std::uint8_t {
    Run,
    ShuttingDown,
};

using LaneStep = std::move_only_function<void(LaneTurn)>;

class CommandLanes {
public:
    [[nodiscard]] static core::ErrorOr<std::shared_ptr<CommandLanes>> start();
    ~CommandLanes();

    CommandLanes(CommandLanes const&) = delete;
    CommandLanes& operator=(CommandLanes const&) = delete;

    // `step` runs on the schedule's lane. A `report` (only beside a step on
    // the hostless lane) runs on the Host lane once `step` has run.
    void submit(std::string_view window, CommandSchedule const& schedule, LaneStep step, LaneStep report = nullptr);
    void stop();

private:
    CommandLanes() = default;

    struct Work {
        LaneStep step;
        // The position on the other lane that must have run first; 0: none.
        std::uint64_t after { 0 };
    };

    struct Lane {
        std::deque<Work> queue;
        std::uint64_t submitted { 0 };
        std::uint64_t finished { 0 };
        core::Thread thread;
    };

    // Per lane and kind of data, the position of the window's last command
    // that writes it there.
    using WindowWrites = std::array<std::array<std::uint64_t, kCommandDataKinds>, 2>;

    std::uint64_t enqueue(CommandLane lane, Work work);
    void run(CommandLane lane);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Lane, 2> m_lanes;
    std::map<std::string, WindowWrites, std::less<>> m_windows;
    bool m_stopping { false };
};

}
