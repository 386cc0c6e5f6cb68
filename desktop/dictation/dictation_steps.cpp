/*
 * Answers start, stop and cancel with not_implemented in each one's result type, reading no
 * argument and changing no Host, capture or phase.
 */
#include "desktop/dictation/dictation_steps.h"

#include "desktop/records/not_implemented.h"

namespace desktop {

CommandResult<HostStatus> begin_dictation(platform::Shell&, AppState&, FromShortcut)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> finish_dictation(platform::Shell&, AppState&, FromShortcut)
{
    return not_implemented<HostStatus>();
}

CommandResult<void> request_dictation_cancel(platform::Shell&, AppState&)
{
    return not_implemented<void>();
}

}
