// copy_and_maybe_paste: puts a finished text on the clipboard and, when
// asked, pastes it into the application that had the focus.
//
// Runs on its caller's thread and takes no lock: the dictation step calls
// it on the executor or a task thread with the Host lock held; the history
// copy calls it on the hostless command lane without automatic paste. Both the
// clipboard write and the keystroke run on the main thread, which never
// waits on the Host lock, so the waits here always end (each at most its
// timing's limit).
#pragma once

#include "desktop/insertion/insertion_services.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/insertion/insertion_record.h"

#include <string_view>

namespace platform {
class Shell;
}

namespace desktop {

enum class AutoPaste {
    No,
    Yes,
};

InsertionOutcome copy_and_maybe_paste(platform::Shell& app, std::string_view text, AutoPaste auto_paste, InsertionTarget target);
InsertionOutcome copy_and_maybe_paste(InsertionServices const& services, std::string_view text, AutoPaste auto_paste, InsertionTarget target);

}
