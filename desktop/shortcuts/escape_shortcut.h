// The Escape shortcut: registered while a dictation can still be
// cancelled, so that Escape cancels it from any application.
//
// Called by the dictation steps and the completion step on their own
// threads; the press handler runs on the service's handler thread and must
// not wait for the Host lock. Escape is never stored as the dictation
// binding. The handler the dictation registers lives with the cancel
// (dictation/escape_cancel.h); the unregistering is here, below the
// completion step that needs it too.
#pragma once

#include "desktop/records/command_result.h"

#include <functional>

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kEscapeAccelerator = "Escape";

// Registers Escape with `on_press` (called for presses only) unless it is
// registered already.
CommandResult<void> register_escape_shortcut(platform::Shell& app, std::function<void()> on_press);
// Unregisters Escape if it is registered; a failure changes nothing.
void disable_escape_cancel_shortcut(platform::Shell& app);

}
