/*
 * Answers the calls that begin, finish and cancel a dictation: each returns the shared
 * not-implemented result at once and reads none of its arguments.
 */
#include "desktop/shell/commands/dictation_commands.h"

#include "desktop/shell/commands/not_implemented.h"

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
