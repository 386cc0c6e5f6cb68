/*
 * Builds the shared application state and gives locked access to its shortcut settings and status.
 * from_parts takes one snapshot of the repository and derives from it the Host's first contents,
 * so the first status already shows settings, counts and refiner availability. Afterwards the
 * shortcut getters read the repository under its lock, while set_shortcut_status writes to the
 * Host under the Host's own lock.
 */
#include "desktop/state/app_state.h"

#include "desktop/config/worker_launch.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/settings.h"

#include <fmt/format.h>

namespace desktop {

namespace {

std::string_view action_word(core::ShortcutMode mode)
{
    return mode == core::ShortcutMode::Hold ? "按住" : "按下";
}

}

AppState::AppState(Host initial_host, std::shared_ptr<SessionStateMirror> mirror, ModelDownloadManager models, AppStateParts parts, core::ShortcutMode mode)
    : host(std::move(initial_host))
    , model_download_manager(std::move(models))
    , browser_runtime_manager(std::move(parts.browser_runtime_manager))
    , refinement_pipeline(std::move(parts.refinement_pipeline))
    , repository_state(std::move(parts.repository_state))
    , shortcut_coordinator(core::ShortcutCoordinator(mode))
    , stop_pending(std::make_shared<std::atomic<bool>>(false))
    , session_state_mirror(std::move(mirror))
    , m_show_status(parts.show_status)
{
}

std::shared_ptr<AppState> AppState::from_parts(AppStateParts parts)
{
    // Everything needed from parts is read or copied from here on, before the final return moves
    // parts into the constructor. The settings reference points into this local snapshot, so that
    // move does not affect it.
    auto snapshot = parts.repository_state.snapshot();
    auto const& settings = snapshot.settings;
    auto const availability = parts.refinement_pipeline.availability(settings.textRefinerProvider);
    auto const mode = settings.shortcutMode;
    auto label = shortcut_binding_label(settings.shortcutBinding);

    // Built before the Host, whose model_available flag comes from this manager's status.
    ModelDownloadManager models(parts.model_dir, parts.model_download_environment);
    // The Host and the AppState hold this same mirror, so both refer to one session state.
    auto mirror = std::make_shared<SessionStateMirror>(core::SessionState::Idle);

    Host initial(mirror);
    initial.model_dir = parts.model_dir;
    initial.engine = kWorkerStartEngine;
    initial.shortcut_message = fmt::format("正在检查快捷键（{}模式）…", core::json::label(mode));
    // Formatted before label is moved into shortcut_label on the next line. In hold mode the text
    // says to hold the shortcut, otherwise to press it.
    initial.message = fmt::format("准备就绪。{} {}，或点击下方按钮开始一次整句识别。", action_word(mode), label);
    initial.shortcut_label = std::move(label);
    initial.settings = settings;
    initial.text_refiner_message = availability.message;
    initial.text_refiner_available = availability.available;
    initial.microphone_message = "尚未访问麦克风；只有开始录音后才会请求权限。";
    initial.persistence_message = snapshot.persistence_message;
    initial.worker_manager = std::make_shared<core::WorkerManager>(parts.worker_config);
    initial.dictionary_count = snapshot.dictionary_count;
    initial.history_count = snapshot.history_count;
    initial.engine_available = true;
    initial.model_available = models.status().installed;
    // Only this provider's availability message is turned into an overlay action; with another one
    // the Host keeps its initial value.
    if (settings.textRefinerProvider == TextRefinerProvider::ChatGptWeb)
        initial.overlay_action = overlay_action_for_chatgpt_message(availability.message);

    return std::shared_ptr<AppState>(new AppState(std::move(initial), std::move(mirror), std::move(models), std::move(parts), mode));
}

core::ShortcutMode AppState::current_shortcut_mode() const
{
    // A lock that cannot be taken leaves the edges in hold mode too.
    auto const mode = repository_state.with_locked([](RepositoryState const& current) { return current.settings_or_defaults().shortcutMode; });
    return mode.value_or(settings_without_repository().shortcutMode);
}

std::string AppState::current_shortcut_binding() const
{
    // The lambda returns the binding by value, so the caller gets its own string and the lock is
    // not needed while it is used. If the lock fails, the default binding is returned.
    auto binding = repository_state.with_locked([](RepositoryState const& current) { return current.settings_or_defaults().shortcutBinding; });
    return std::move(binding).value_or(Settings::defaults().shortcutBinding);
}

void AppState::set_shortcut_status(std::string_view binding, ShortcutRegistered registered, std::string message)
{
    // Label, flag and message change under one guard, so a reader holding the lock sees them
    // agree. If the lock cannot be taken the update is dropped without a report. Nothing is
    // published here: during setup the later show_host call does that.
    auto guard = host.lock();
    if (!guard)
        return;
    (*guard)->shortcut_label = shortcut_binding_label(binding);
    (*guard)->shortcut_registered = registered == ShortcutRegistered::Yes;
    (*guard)->shortcut_message = std::move(message);
}

}
