#include "desktop/dictation/escape_cancel.h"

#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "platform/shell.h"

namespace desktop {

Result<void> enable_escape_cancel_shortcut(platform::Shell& app)
{
    auto state = app.managed_state().get<AppState>();
    // The keys of a held binding are down while a hold-mode dictation runs.
    auto const modifiers = state ? binding_modifiers(state->current_shortcut_binding()) : platform::ModifierSet {};
    return register_escape_shortcut(app, modifiers, [&app] {
        if (auto state = app.managed_state().get<AppState>())
            (void)request_dictation_cancel(app, *state);
    });
}

}
