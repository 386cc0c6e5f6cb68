// The global-shortcut service as the shortcut handling reaches it.
//
// The application registers its service in the shell's managed state under
// the interface type `platform::GlobalShortcuts`. When none was registered
// (no display could be opened for it), a stand-in answers every
// registration with the service's own "stopped" text, so the status says
// the shortcut is off instead of the program failing. Any thread.
#pragma once

#include "platform/global_shortcuts.h"

#include <memory>

namespace platform {
class Shell;
}

namespace desktop {

std::shared_ptr<platform::GlobalShortcuts> global_shortcuts(platform::Shell& app);

}
