// The frame of the ten long commands: each runs as a task of the shell's
// task runtime, so the command thread is free again at once.
//
// `spawn_async_command` may be called from any thread and never waits.
// The task takes the managed AppState (the shell's missing-state text when
// there is none, without calling the body), calls the body directly on its
// own thread and settles the reply with the value's JSON or the message.
// Two tasks, even of the same command, may run at once; the bodies keep
// their own locks and checks.
#pragma once

#include "desktop/commands/invoke_handler.h"

namespace desktop {

void spawn_async_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation);

// The body of one task, behind a noexcept filter.
void run_async_command(platform::Shell& app, CommandEntry const& entry, platform::Reply reply) noexcept;

}
