#include "desktop/state/app_state.h"

#include "core/sys.h"
#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/managed_browser_path.h"
#include "desktop/chatgpt_bridge/browser_discovery.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/config/model_path.h"
#include "desktop/config/worker_launch.h"
#include "desktop/config/working_directories.h"
#include "desktop/insertion/insertion_services.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/shortcut_text.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/settings.h"
#include "platform/shell.h"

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
{
}

std::shared_ptr<AppState> AppState::from_app(platform::Shell& app, LaunchEnvironment const& launch, RepositoryAccess const& repository_access)
{
    auto const& paths = app.paths();
    auto model_dir = model_path(launch, paths);
    std::optional<std::filesystem::path> resource_script;
    if (auto const& resources = paths.resource_dir())
        resource_script = *resources / "zorvane_worker.py";
    auto config = worker_config(model_dir, resource_script, launch);

    WorkingDirectories directories;
    RepositoryState repository;
    if (auto const& data_dir = paths.app_data_dir()) {
        directories = working_directories_in(*data_dir);
        repository = RepositoryState::open_in(*data_dir, repository_access);
    } else {
        directories = working_directories_in_temporary(paths.temp_dir(), core::sys::getpid());
        repository = RepositoryState::not_opened(fmt::format("无法定位 Zorvane 本地数据目录：{}", data_dir.error().text()));
    }
    // The app-server reports a sandbox it cannot use when it starts.
    (void)create_refiner_sandbox(directories);

    auto const settings = repository.settings_or_defaults();
    // The bridge tells how its browser starts went; the browser card reads it.
    auto last_start = std::make_shared<BrowserStartRecord>();
    auto chatgpt = ChatGptBridgeConfig::from_environment(directories.browser_profile,
        managed_browser_executable(directories.browser_runtime_root), settings.chatGptBrowserDebug,
        [&launch](std::string_view name) { return launch.variable(name); });
    chatgpt.last_start = last_start;
    if (launch.system_browsers)
        chatgpt.system_browsers = *launch.system_browsers;
    auto system_browsers = chatgpt.system_browsers;
    RefinementPipeline pipeline({
        .app_server = CodexAppServerConfig::from_environment(launch.environment, directories.refiner_sandbox),
        .chatgpt = std::move(chatgpt),
        .chatgpt_model = settings.chatGptModel,
        .chatgpt_effort = settings.chatGptReasoningEffort,
        .focus = InsertionServices::from_app(app),
    });

    return with_worker({
        .model_dir = std::move(model_dir),
        .worker_config = std::move(config),
        .browser_runtime_manager = BrowserRuntimeManager(directories.browser_runtime_root, {
            .config = { .endpoints = BrowserRuntimeEndpoints::from_environment(launch.environment) },
            .find_system_browser = [environment = launch.environment, candidates = system_browsers] {
                return environment ? find_system_browser_executable(environment, candidates) : find_system_browser_executable_without_override(candidates);
            },
            .last_start = std::move(last_start),
        }),
        .refinement_pipeline = std::move(pipeline),
        .repository_state = std::move(repository),
        .model_download_environment = launch.environment,
    });
}

std::shared_ptr<AppState> AppState::with_worker(AppStateParts parts)
{
    auto snapshot = parts.repository_state.snapshot();
    auto const& settings = snapshot.settings;
    auto const availability = parts.refinement_pipeline.availability(settings.textRefinerProvider);
    auto const mode = settings.shortcutMode;
    auto label = shortcut_binding_label(settings.shortcutBinding);

    ModelDownloadManager models(parts.model_dir, parts.model_download_environment);
    auto mirror = std::make_shared<SessionStateMirror>(core::SessionState::Idle);

    Host initial(mirror);
    initial.model_dir = parts.model_dir;
    initial.engine = kWorkerStartEngine;
    initial.shortcut_message = fmt::format("正在检查快捷键（{}模式）…", core::json::label(mode));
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
    auto binding = repository_state.with_locked([](RepositoryState const& current) { return current.settings_or_defaults().shortcutBinding; });
    return std::move(binding).value_or(Settings::defaults().shortcutBinding);
}

void AppState::set_shortcut_status(std::string_view binding, ShortcutRegistered registered, std::string message)
{
    auto guard = host.lock();
    if (!guard)
        return;
    (*guard)->shortcut_label = shortcut_binding_label(binding);
    (*guard)->shortcut_registered = registered == ShortcutRegistered::Yes;
    (*guard)->shortcut_message = std::move(message);
}

}
