// The diagnostic log: `ZORVANE_LOG` in the environment names, separated by
// commas, what the program writes to standard error, one line each:
// - "commands": every command the pages call, when its reply is settled
//   ("zorvane: main get_status answered", or "… rejected: <text>");
// - "events": every event the shell hands to a page that listens for it
//   ("zorvane: main received zorvane://status").
// Other names are ignored. It lets a test or a benchmark see from outside
// when the pages are up and talking. Any thread; a line is written with
// one call.
#pragma once

#include "desktop/config/launch_environment.h"
#include "platform/command_channel.h"

#include <string_view>

namespace desktop {

struct DiagnosticLog {
    bool commands { false };
    bool events { false };

    bool operator==(DiagnosticLog const&) const = default;
};

DiagnosticLog diagnostic_log_from(LaunchEnvironment const& launch);

// Replaces the invocation's reply by one that writes the line, then settles
// the original.
void log_reply_of(platform::Invocation& invocation);

void log_event_delivery(std::string_view window_label, std::string_view event);

}
