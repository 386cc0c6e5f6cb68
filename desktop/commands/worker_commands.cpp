/*
 * Answers the self test, model loading, audio file and worker shutdown commands with the
 * not-implemented result, without reading the shell or the state and without changing either.
 */
#include "desktop/commands/worker_commands.h"

#include "desktop/records/not_implemented.h"

namespace desktop {

CommandResult<HostStatus> run_self_test(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> load_model_inner(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> select_and_transcribe_audio(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

CommandResult<HostStatus> shutdown_worker(platform::Shell&, AppState&)
{
    return not_implemented<HostStatus>();
}

}
