// invoke_handler: the one dispatcher of the application's 34 commands.
//
// Runs on the shell's serial command thread, never on the main thread. A
// name outside the table (compared exactly) is not handled, so the shell
// answers its own not-found text. A sync command reads its injected values
// and JSON arguments (the shell's argument text when one is missing or
// malformed, before the body runs), runs its body on the command thread
// and replies. An async command moves its reply into a task of the shell's
// task runtime and returns at once; the task replies itself. Nothing
// thrown crosses this function: an exception becomes the call's rejection.
//
// A command body is plugged in by its table entry in invoke_handler.cpp,
// which names the body, its injected values and its arguments; the bodies
// live beside it in desktop/commands/, one file per command group (the
// dictation steps in desktop/dictation/).
#pragma once

#include "platform/command_channel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

enum class CommandKind : std::uint8_t {
    Sync,
    Async,
};

struct CommandContext {
    platform::Shell& app;
    std::string_view command;
    nlohmann::json const& args;
};

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    platform::ReplyOutcome (*run)(CommandContext const& context);
};

// The 34 commands, in the order of the command table.
std::span<CommandEntry const> command_table();
// The names only, for the shell's access table.
std::span<std::string_view const> command_names();
CommandEntry const* find_command(std::string_view name);

platform::Handled invoke_handler(platform::Shell& app, platform::Invocation& invocation) noexcept;

}
