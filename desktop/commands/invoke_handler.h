// invoke_handler: the one dispatcher of the application's 34 commands.
//
// Runs on the shell's serial command thread, never on the main thread, and
// never waits there. A name outside the table (compared exactly) is not
// handled, so the shell answers its own not-found text. A sync command is
// handed to the command lanes (command_lanes.h) with its schedule: there
// it reads its injected values and JSON arguments (the shell's argument
// text when one is missing or malformed, before the body runs), runs its
// body and replies. An async command moves its reply into a task of the
// shell's task runtime; the task replies itself. Nothing thrown crosses
// this function: an exception becomes the call's rejection.
//
// A command body is plugged in by its table entry in invoke_handler.cpp,
// which names the body, its injected values, its arguments and, for a sync
// command, its lane and the data it reads and writes; the bodies live
// beside it in desktop/commands/, one file per command group (the
// dictation steps in desktop/dictation/).
#pragma once

#include "desktop/commands/command_lanes.h"
#include "desktop/records/result.h"
#include "platform/command_channel.h"
#include "platform/shell.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace desktop {

class AppState;

enum class CommandKind : std::uint8_t {
    Sync,
    Async,
};

struct CommandContext {
    platform::Shell& app;
    std::string_view command;
    nlohmann::json const& args;
};

// What a command that starts on the hostless lane leaves for the Host
// lane: the rest of it, and whether the first part has written all that
// the command writes. With an `answer` the call is answered as soon as the
// first part has run (an edit, whose reply is the stored value and whose
// status line changes nothing of it), and what `finish` answers is
// dropped; without one `finish` answers it.
struct HostContinuation {
    std::optional<Result<platform::PageJson>> answer;
    std::move_only_function<Result<platform::PageJson>(platform::Shell& app)> finish;
    Written written { Written::All };
};

// A command has either `run` (one step on its lane) or `begin` (the first
// part on the hostless lane, then the continuation it answers on the Host
// lane: an edit's status line, the rest of a settings save). A `begin`
// that fails answers at once.
struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandSchedule schedule {};
    Result<platform::PageJson> (*run)(CommandContext const& context) { nullptr };
    Result<HostContinuation> (*begin)(CommandContext const& context) { nullptr };
};

// The 34 commands, in the order of the command table.
std::span<CommandEntry const> command_table();
// The names only, for the shell's access table.
std::span<std::string_view const> command_names();
CommandEntry const* find_command(std::string_view name);

platform::Handled invoke_handler(platform::Shell& app, platform::Invocation& invocation) noexcept;

}
