#include "desktop/dictation/escape_cancel.h"

#include "desktop/dictation/dictation_steps.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

namespace desktop {

CommandResult<void> enable_escape_cancel_shortcut(platform::Shell& app)
{
    return register_escape_shortcut(app, [&app] {
        if (auto state = app.managed_state().get<AppState>())
            (void)request_dictation_cancel(app, *state);
    });
}

}
