// AppServerProcess: one running Codex app-server child, and the plain
// steps of its JSON-lines exchange: reading events, sending one message,
// putting events back, stopping.
//
// The child is a `core::PipedChild` (its own process group, killed as a
// group; writes bounded by the refinement's deadline). Its reader thread
// "zorvane-codex-reader" reads the output through an 8192-byte buffer, one
// line at a time (a trailing "\r" dropped, a line capped at 16 MiB), and
// sends one `AppServerEvent` per line; it ends at the end of the output, at
// a read error, at a line that is not one JSON value (an over-long line
// included), or when its events can no longer be delivered. Lines are read
// with the strict reader in their generic form (keys in byte order, the
// last of repeated keys kept).
//
// An AppServerProcess is used only by the refinement that holds the
// refiner's process lock; the reader thread touches only the output and the
// channel's sending end.
#pragma once

#include "core/child_process_io.h"
#include "core/json_value.h"
#include "core/piped_child.h"
#include "desktop/records/result.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/refinement/text_refiner.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>

namespace desktop {

using core::Deadline;
using core::json::JsonValue;

struct AppServerEvent {
    struct Message {
        JsonValue value;
    };
    // The output could not be read, or a line was not JSON; the reader has
    // ended. The text is the whole sentence for the user.
    struct Error {
        std::string text;
    };
    // The output ended; the reader has ended.
    struct Closed { };

    std::variant<Message, Error, Closed> value;
};

inline constexpr char const* kCodexReaderThreadName = "zorvane-codex-reader";
inline constexpr std::size_t kMaxAppServerLineBytes = 16 * 1024 * 1024;

struct AppServerProcess {
    core::PipedChild<AppServerEvent> child;
    // Received but not yet consumed, oldest first.
    std::deque<AppServerEvent> pending;
    bool initialized { false };
};

// Spawns the configured program with its arguments in `cwd`, standard
// error discarded, and starts the reader. Failures are `Startup` errors with
// their fixed texts; a child that was spawned is killed and reaped first.
Result<AppServerProcess, RefinerError> spawn_app_server(CodexAppServerConfig const& config);

// The reader thread's body.
void read_events(core::ChildOutput output, core::Sender<AppServerEvent> events);

// The next message: from `pending` first, else from the reader until the
// deadline (`Timeout`); the reader's failures, the end of the output and a
// reader that is gone are `Protocol` errors.
Result<JsonValue, RefinerError> receive_event(AppServerProcess& process, Deadline deadline);

// One compact line; the write gives up at the deadline (`Timeout`).
Result<void, RefinerError> send_message(AppServerProcess& process, nlohmann::json const& value, Deadline deadline);

// `queue`'s events go before what `pending` held, in their own order.
void requeue(AppServerProcess& process, std::deque<AppServerEvent> queue);

// Kills the child's group, reaps it, closes its input, drops its events and
// joins the reader. Nothing happens for none.
void stop_process(std::optional<AppServerProcess> process);

}
