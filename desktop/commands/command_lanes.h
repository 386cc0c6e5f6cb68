// CommandLanes: the two serial lanes the synchronous commands run on.
//
// The Host lane runs the commands that take the Host lock, which a
// dictation's stop holds through a whole recognition, refinement and
// paste; the hostless lane runs the commands that take none (the readers
// of the settings, history and dictionary, the repository step of an edit,
// the copy, the cancels, the system panes, the first part of a settings
// save). A command that waits for the Host lock so never holds up one that
// does not take it. A command that does both (an edit, a save) starts on
// the hostless lane and ends on the Host lane, in the place it took there
// when it arrived (`submit` with a report step).
//
// Each lane runs its steps one at a time in the order they were submitted,
// on a thread of its own ("zorvane-host-lane", "zorvane-hostless-lane").
// Across the lanes the commands of one window keep their order where one
// depends on another: a command waits until every earlier command of its
// window that writes data it reads or writes (`CommandData`) has written
// it. A command has written when its step ends, a two-step command when
// its first step ends and says so (`Written::All`: an edit's store), else
// when its report ends (a settings save that must check the Host first).
// A later writer does not wait for an earlier reader, so an answer may
// already show an edit sent after it. Every wait is for a command
// submitted earlier, so the lanes never wait for each other in a circle.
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
#include "desktop/records/result.h"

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
#include <vector>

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

// What a step has written of what its command writes: all of it, or the
// rest is left to the command's report.
enum class Written : std::uint8_t {
    All,
    Later,
};

using LaneStep = std::move_only_function<Written(LaneTurn)>;

class CommandLanes {
public:
    [[nodiscard]] static Result<std::shared_ptr<CommandLanes>, core::Error> start();
    ~CommandLanes();

    CommandLanes(CommandLanes const&) = delete;
    CommandLanes& operator=(CommandLanes const&) = delete;

    // `step` runs on the schedule's lane. A `report` (only beside a step on
    // the hostless lane) runs on the Host lane once `step` has run, in the
    // place it takes there now; what it answers is not looked at.
    void submit(std::string_view window, CommandSchedule const& schedule, LaneStep step, LaneStep report = nullptr);
    void stop();

private:
    CommandLanes() = default;

    // Set once under the lanes' mutex: a step has ended, or a command has
    // written.
    struct Mark {
        bool done { false };
    };
    using Marks = std::vector<std::shared_ptr<Mark>>;

    struct Work {
        LaneStep step;
        Marks after;                   // all done before the step runs
        std::shared_ptr<Mark> ended;   // done when the step ends
        std::shared_ptr<Mark> written; // done when the step says so, or it is the last
        bool last { true };
    };

    struct Lane {
        std::deque<Work> queue;
        core::Thread thread;
    };

    // Per kind of data, the last command of the window that writes it.
    using WindowWrites = std::array<std::shared_ptr<Mark>, kCommandDataKinds>;

    void run(CommandLane lane);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Lane, 2> m_lanes;
    std::map<std::string, WindowWrites, std::less<>> m_windows;
    bool m_stopping { false };
};

}
