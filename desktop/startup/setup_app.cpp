#include "desktop/startup/setup_app.h"

#include "desktop/startup/compose_app_state.h"
#include "desktop/audio/recording_path.h"
#include "desktop/dictation/shortcut_executor.h"
#include "desktop/overlay/overlay_decision.h"
#include "desktop/overlay/overlay_geometry.h"
#include "desktop/overlay/overlay_window.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/state/app_state.h"
#include "desktop/status/change_host.h"
#include "desktop/worker/model_load.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

SetupSteps SetupSteps::defaults()
{
    return {
        .start_shortcut_executor = desktop::start_shortcut_executor,
        .apply_shortcut_binding = desktop::apply_shortcut_binding,
        .start_automatic_model_load = desktop::start_automatic_model_load,
    };
}

namespace {

void prepare_overlay(platform::Shell& app)
{
    auto* overlay = app.window(kOverlayWindowLabel);
    if (overlay == nullptr || !overlay->exists())
        return;
    (void)overlay->set_ignore_cursor_events(platform::IgnoreCursorEvents::Yes);
    position_overlay(app.screen(), *overlay, kOverlayCardHeight);
}

void start_shortcut(platform::Shell& app, AppState& state, SetupSteps const& steps)
{
    auto const binding = state.current_shortcut_binding();
    if (auto started = steps.start_shortcut_executor(app); !started) {
        state.set_shortcut_status(binding, ShortcutRegistered::No, fmt::format("快捷键后台任务不可用（{}）；仍可使用手动录音按钮。", started.error()));
        return;
    }
    auto applied = steps.apply_shortcut_binding(app, state, binding, PromptAccessibility::No);
    if (!applied) {
        state.set_shortcut_status(binding, ShortcutRegistered::No, fmt::format("快捷键未启用（{}）；仍可使用下方手动录音按钮。", applied.error()));
        return;
    }
    if (applied->registered) {
        state.set_shortcut_status(binding, ShortcutRegistered::Yes, shortcut_registered_message(binding, state.current_shortcut_mode()));
        return;
    }
    state.set_shortcut_status(binding, ShortcutRegistered::No, std::move(applied->message));
}

}

void setup_app(platform::Shell& app, SetupOptions const& options)
{
    // Before this run records anything: whatever is found under a
    // recording's name of a process that has ended was left by a kill.
    (void)remove_stale_recordings(app.paths().temp_dir());
    auto& managed = app.managed_state();
    managed.manage(compose_app_state(app, options.launch, options.repository_access));
    auto state = managed.get<AppState>();

    prepare_overlay(app);
    start_shortcut(app, *state, options.steps);
    // The first status, of a Host nothing has changed yet. The main thread
    // takes the Host lock here, once, before any command is served: only a
    // dictation the shortcut just registered started could hold it, and
    // none waits for the main thread before its paste.
    (void)show_host(app, state->host);
    options.steps.start_automatic_model_load(app, *state);
}

}
