/*
 * Puts the application state together in dependency order. The shell's paths give the model
 * folder, the worker configuration and the working directories; the opened repository gives the
 * settings; settings and environment then configure the refinement pipeline and the browser
 * runtime manager. Those two share one browser-start record and start from the same list of system
 * browsers. Without a data directory the repository is left unopened with a reason, and the
 * composition goes on.
 */
#include "desktop/startup/compose_app_state.h"

#include "core/sys.h"
#include "desktop/browser_runtime/browser_runtime_config.h"
#include "desktop/browser_runtime/browser_runtime_manager.h"
#include "desktop/browser_runtime/managed_browser_path.h"
#include "desktop/chatgpt_bridge/browser_discovery.h"
#include "desktop/chatgpt_bridge/chatgpt_bridge_config.h"
#include "desktop/config/model_path.h"
#include "desktop/config/worker_launch.h"
#include "desktop/config/working_directories.h"
#include "desktop/insertion/insertion_services.h"
#include "desktop/records/browser_start.h"
#include "desktop/refinement/app_server/app_server_config.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/repository/repository_state.h"
#include "desktop/status/emit_status.h"
#include "platform/shell.h"

#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <optional>

namespace desktop {

std::shared_ptr<AppState> compose_app_state(platform::Shell& app, LaunchEnvironment const& launch, RepositoryAccess const& repository_access)
{
    auto const& paths = app.paths();
    auto model_dir = model_path(launch, paths);
    std::optional<std::filesystem::path> resource_script;
    // Without a resource directory the script stays empty, and worker_config receives that
    // absence.
    if (auto const& resources = paths.resource_dir())
        resource_script = *resources / "zorvane_worker.py";
    auto config = worker_config(model_dir, resource_script, launch);

    WorkingDirectories directories;
    RepositoryState repository;
    if (auto const& data_dir = paths.app_data_dir()) {
        directories = working_directories_in(*data_dir);
        repository = RepositoryState::open_in(*data_dir, repository_access);
    } else {
        // With no shared data directory, the process id keeps the temporary directories of
        // simultaneous runs apart.
        directories = working_directories_in_temporary(paths.temp_dir(), core::sys::getpid());
        repository = RepositoryState::not_opened(fmt::format("无法定位 Zorvane 本地数据目录：{}", data_dir.error().text()));
    }
    // The app-server reports a sandbox it cannot use when it starts.
    (void)create_refiner_sandbox(directories);

    // Taken after the branch above has settled which repository this run has; the copy stays
    // usable when the repository is moved into the state below.
    auto const settings = repository.settings_or_defaults();
    // The bridge tells how its browser starts went; the browser card reads it.
    auto last_start = std::make_shared<BrowserStartRecord>();
    auto chatgpt = ChatGptBridgeConfig::from_environment(directories.browser_profile,
        managed_browser_executable(directories.browser_runtime_root), settings.chatGptBrowserDebug,
        [&launch](std::string_view name) { return launch.variable(name); });
    chatgpt.last_start = last_start;
    if (launch.system_browsers)
        chatgpt.system_browsers = *launch.system_browsers;
    // Copied before chatgpt is moved into the pipeline, so the runtime manager's search below gets
    // the same candidates, including a list given by the launch.
    auto system_browsers = chatgpt.system_browsers;
    RefinementPipeline pipeline({
        .app_server = CodexAppServerConfig::from_environment(launch.environment, directories.refiner_sandbox),
        .chatgpt = std::move(chatgpt),
        .chatgpt_model = settings.chatGptModel,
        .chatgpt_effort = settings.chatGptReasoningEffort,
        .focus = InsertionServices::from_app(app),
    });

    return AppState::from_parts({
        .model_dir = std::move(model_dir),
        .worker_config = std::move(config),
        .browser_runtime_manager = BrowserRuntimeManager(directories.browser_runtime_root, {
            .config = { .endpoints = BrowserRuntimeEndpoints::from_environment(launch.environment) },
            .find_system_browser = [environment = launch.environment, candidates = system_browsers] {
                // The lambda holds its own copies of the environment and the candidates, because
                // it may be called after the launch reference has ended. With no environment there
                // is nothing to read an override from.
                return environment ? find_system_browser_executable(environment, candidates) : find_system_browser_executable_without_override(candidates);
            },
            .last_start = std::move(last_start),
        }),
        .refinement_pipeline = std::move(pipeline),
        .repository_state = std::move(repository),
        .model_download_environment = launch.environment,
        .show_status = emit_status_and_reply,
    });
}

}
