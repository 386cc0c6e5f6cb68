// Escape as the cancel key of a running dictation: `begin_dictation`
// registers it once the recording runs, and a press asks for the cancel.
//
// The handler runs on the shortcut service's handler thread and only asks
// (`request_dictation_cancel` takes no lock). Unregistering is
// `disable_escape_cancel_shortcut` (shortcuts/escape_shortcut.h).
#pragma once

#include "desktop/records/result.h"
#include "desktop/shortcuts/escape_shortcut.h"

namespace platform {
class Shell;
}

namespace desktop {

// Registers Escape unless it is registered already, alone and with the
// modifiers of the stored binding.
Result<void> enable_escape_cancel_shortcut(platform::Shell& app);

}
