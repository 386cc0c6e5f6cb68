// The Escape cancel shortcut: registered while a dictation can still be
// cancelled, so that Escape cancels it from any application.
//
// Called by the dictation steps on their own threads; the handler runs on
// the service's handler thread and only asks for the cancel. Escape is
// never stored as the dictation binding.
#pragma once

#include "desktop/records/command_result.h"

namespace platform {
class Shell;
}

namespace desktop {

inline constexpr char const* kEscapeAccelerator = "Escape";

// Registers Escape unless it is registered already.
CommandResult<void> enable_escape_cancel_shortcut(platform::Shell& app);
// Unregisters Escape if it is registered; a failure changes nothing.
void disable_escape_cancel_shortcut(platform::Shell& app);

}
