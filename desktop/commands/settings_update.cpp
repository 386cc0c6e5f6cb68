// update_settings: stores the settings the user saved and brings the rest
// of the program in line with them (the shortcut binding, the shortcut
// handling, the refiners and the overlay action).
//
// The locks are taken strictly one after the other (repository, Host,
// repository, coordinator, last toggle, Host), and none is held while the
// binding is applied, since that takes locks of its own and reads the
// stored mode. A save that changes neither the binding nor the mode takes
// no Host lock before it stores, so it stores in `begin_settings_save`.

#include "desktop/commands/command_views.h"
#include "desktop/commands/repository_commands.h"
#include "desktop/commands/settings_summary.h"
#include "desktop/commands/shortcut_commands.h"
#include "desktop/records/result.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_state.h"
#include "desktop/repository/settings.h"
#include "desktop/shortcuts/shortcut_binding.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/state/host_access.h"
#include "desktop/state/refiner_availability.h"
#include "desktop/state/with_repository.h"
#include "desktop/status/change_host.h"

#include <optional>

namespace desktop {

namespace {

Result<Settings> current_settings(RepositoryCommandsView const& state)
{
    auto settings = state.repository_state.with_locked([](RepositoryState const& current) { return current.settings_or_defaults(); });
    if (!settings)
        return std::unexpected("无法读取当前快捷键设置。");
    return std::move(*settings);
}

Result<void> refuse_while_busy(AppState& state)
{
    return refuse_when_host_busy(state.host, "无法检查当前识别状态。", "录音或识别进行中，完成后才能修改快捷键。");
}

Result<Settings> store(RepositoryCommandsView const& state, Settings const& settings)
{
    return with_repository(state, "无法保存本地设置。", [&](JsonRepository& repository) -> Result<Settings> {
        auto stored = repository.update_settings(settings);
        if (!stored)
            return std::unexpected(stored.error().text());
        return std::move(*stored);
    });
}

void reset_shortcut_handling(AppState& state, core::ShortcutMode mode)
{
    if (auto coordinator = state.shortcut_coordinator.lock())
        **coordinator = core::ShortcutCoordinator(mode);
    if (auto last = state.last_toggle.lock())
        **last = std::nullopt;
}

void show_stored(Host& host, AppState const& state, Settings const& stored, std::optional<ShortcutRegistrationStatus> const& registration)
{
    // Choosing the ChatGPT refiner again brings back the prompts put off.
    if (host.settings.textRefinerProvider != TextRefinerProvider::ChatGptWeb && stored.textRefinerProvider == TextRefinerProvider::ChatGptWeb)
        host.forget_dismissed_overlay_actions();
    host.settings = stored;
    host.shortcut_label = shortcut_binding_label(stored.shortcutBinding);

    auto const& pipeline = state.refinement_pipeline;
    pipeline.set_chatgpt_browser_debug(stored.chatGptBrowserDebug);
    if (stored.textRefinerProvider == TextRefinerProvider::LocalRules)
        pipeline.shutdown_all();
    show_refiner_availability(host, stored.textRefinerProvider, pipeline.availability(stored.textRefinerProvider));

    if (registration) {
        host.shortcut_registered = registration->registered;
        host.shortcut_message = registration->registered ? shortcut_registered_message(stored.shortcutBinding, stored.shortcutMode) : registration->message;
    } else if (host.shortcut_registered) {
        host.shortcut_message = shortcut_registered_message(stored.shortcutBinding, stored.shortcutMode);
    }

    host.message = settings_summary(stored);
}

}

Result<SettingsSave> begin_settings_save(RepositoryCommandsView const& state, Settings settings)
{
    auto wanted = settings.normalized();
    if (auto valid = validate_shortcut_binding(wanted.shortcutBinding); !valid)
        return std::unexpected(valid.error());

    auto current = current_settings(state);
    if (!current)
        return std::unexpected(current.error());
    SettingsSave save {
        .binding_changed = wanted.shortcutBinding != current->shortcutBinding,
        .mode_changed = wanted.shortcutMode != current->shortcutMode,
        .wanted = std::move(wanted),
        .current = std::move(*current),
        .stored = std::nullopt,
    };
    // Nothing of the shortcut changes: no busy check and no binding come
    // before the store, so it needs no Host lock.
    if (!save.binding_changed && !save.mode_changed)
        save.stored = TRY(store(state, save.wanted));
    return save;
}

Result<Settings> finish_settings_save(platform::Shell& app, AppState& state, SettingsSave save)
{
    std::optional<ShortcutRegistrationStatus> registration;
    if (!save.stored) {
        if (auto idle = refuse_while_busy(state); !idle)
            return std::unexpected(idle.error());
        if (save.binding_changed) {
            auto prompt = is_globe_binding(save.wanted.shortcutBinding) ? PromptAccessibility::Yes : PromptAccessibility::No;
            auto applied = apply_shortcut_binding(app, state, save.wanted.shortcutBinding, prompt);
            if (!applied)
                return std::unexpected(applied.error());
            registration = std::move(*applied);
        }
        auto stored = store(state, save.wanted);
        if (!stored) {
            // The new key must not stay live while the old one is the
            // stored choice.
            if (registration)
                (void)apply_shortcut_binding(app, state, save.current.shortcutBinding, PromptAccessibility::No);
            return std::unexpected(stored.error());
        }
        // A press half-way through the old handling must not leak into the
        // new one; a save that kept both leaves a held key alone.
        reset_shortcut_handling(state, stored->shortcutMode);
        save.stored = std::move(*stored);
    }

    auto const& stored = *save.stored;
    if (!change_host(app, state.host, [&](Host& host) { show_stored(host, state, stored, registration); }))
        return std::unexpected("无法更新本地设置状态。");
    return stored;
}

Result<Settings> update_settings(platform::Shell& app, AppState& state, Settings settings)
{
    auto save = TRY(begin_settings_save(state, std::move(settings)));
    return finish_settings_save(app, state, std::move(save));
}

}
