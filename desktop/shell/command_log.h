// The command log: with `ZORVANE_LOG=commands` in the environment, one line
// on standard error for every command the pages call, written when its
// reply is settled ("zorvane: main get_status answered"). It lets a test or
// a benchmark see from outside when the pages are up and talking. Any
// thread; a line is written with one call.
#pragma once

#include "desktop/shell/launch_environment.h"
#include "platform/command_channel.h"

namespace desktop {

enum class CommandLog {
    Off,
    On,
};

CommandLog command_log_from(LaunchEnvironment const& launch);

// Replaces the invocation's reply by one that writes the line, then settles
// the original.
void log_reply_of(platform::Invocation& invocation);

}
