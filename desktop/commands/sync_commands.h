// The frame of the 24 short commands: each runs on a command lane
// (command_lanes.h), so the shell's command thread is free again at once
// and a command never waits behind another for a lock it does not take.
//
// `submit_sync_command` is called on the shell's command thread, in the
// order the calls arrived, and never waits. The lanes are the shell's (its
// managed state holds them; the first call starts them), so every window's
// calls share them. On its lane a command reads its injected values and
// arguments, calls its body behind a noexcept filter and settles the reply;
// the first part of a two-part command replies at once only when it fails,
// and otherwise leaves its reply to the rest on the Host lane. A command
// still queued when the lanes stop is rejected with the shell's
// shutting-down text, also one whose first part has run.
#pragma once

#include "desktop/commands/invoke_handler.h"

namespace desktop {

void submit_sync_command(platform::Shell& app, CommandEntry const& entry, platform::Invocation& invocation);

}
