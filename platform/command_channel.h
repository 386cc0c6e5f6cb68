// The command channel: how pages call the application's commands.
//
// A page calls `invoke(command, args)`; the shell checks the call against
// its `CommandAccess` table, answers its own commands (event listening)
// itself, and hands every other call to the application's CommandHandler.
// The handler runs on ONE serial command thread, in the order the calls
// arrived, never on the main thread: a handler may wait for a lock without
// stalling the GTK loop (the application's hands each call on at once, so
// one call's wait never holds up the next). It answers through `invocation.reply`, at once or
// later from any thread (moving the Reply into a task). A handler that does
// not know the command returns `Handled::No`, and the shell rejects the call
// with its own not-found text.
#pragma once

#include "platform/command_channel_reply.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace platform {

enum class Handled {
    No,
    Yes,
};

struct Invocation {
    std::string window_label;
    std::string command;
    nlohmann::json args; // always an object
    Reply reply;
};

using CommandHandler = std::function<Handled(Invocation& invocation)>;

std::string command_not_found_text(std::string_view command);

// The rejection of a call that arrived, or still waited, when the
// application was ending.
inline constexpr char const* kShuttingDownText = "the application is shutting down";

// The rejection of a call whose handler or body threw: "command {} failed:
// {}" with the exception's text.
std::string command_failed_text(std::string_view command, std::string_view exception_text);

}
