/*
 * Keeps the Host's engine, availability and session state in step with what the worker reports.
 * Preparation asks for the worker's health and a full load asks for its load answer; each copies
 * the answer into the Host, where the model counts as available only if its directory exists as
 * well. A worker error returns before the copy.
 */
#include "desktop/worker/prepare_worker.h"

#include "desktop/records/result.h"
#include "desktop/state/host_scope.h"

#include <fmt/format.h>
#include <system_error>

namespace desktop {

namespace {

// The worker's health answer in the Host.
void apply_health(Host& host, core::HealthInfo const& health)
{
    host.engine = health.engine;
    host.engine_available = health.engine_available;
    // Reads the engine just stored above. With the directory present, kModelEngine needs
    // engine_available as well, kWorkerStartEngine needs nothing more, and any other engine gives
    // false.
    host.model_available = model_directory_exists(host) && (host.engine == kModelEngine ? host.engine_available : host.engine == kWorkerStartEngine);
}

}

bool model_directory_exists(Host const& host)
{
    std::error_code ignored;
    // The error_code overload does not throw; a path that cannot be examined counts as absent.
    return std::filesystem::is_directory(host.model_dir, ignored);
}

Result<void> prepare_worker(HostScope const& host)
{
    auto const state = host->session_state();
    if (state == core::SessionState::Completed || state == core::SessionState::Failed)
        host.change([](Host& shown) { shown.force_session_state_unchecked(core::SessionState::Idle); });
    // The state is read again because the step above may have just made it Idle. A Ready session
    // skips both transitions and only has its health values refreshed.
    if (host->session_state() == core::SessionState::Idle)
        TRY(host.apply_unless_refused([](Host& shown) { return shown.transition(core::SessionState::StartingWorker, "正在启动本地识别主机…"); }));

    auto health = host->worker_manager->health();
    if (!health) {
        auto text = health.error().text();
        host.apply([&](Host& shown) { shown.fail(fmt::format("识别主机启动失败：{}", text)); });
        return std::unexpected(std::move(text));
    }
    host.change([&](Host& shown) { apply_health(shown, *health); });

    if (host->session_state() == core::SessionState::StartingWorker)
        TRY(host.change([](Host& shown) { return shown.transition(core::SessionState::WorkerReady, "本地识别主机已就绪。"); }));
    return {};
}

void apply_load_info(Host& host, core::LoadInfo const& info)
{
    host.engine = info.engine;
    host.engine_available = true;
    bool loaded = false;
    // For kModelEngine, model_loaded true with ready false still counts as not loaded.
    if (info.engine == kModelEngine)
        loaded = info.model_loaded && info.ready;
    else if (info.engine == kWorkerStartEngine)
        loaded = true;
    host.model_available = model_directory_exists(host) && loaded;
}

Result<void> load_full_engine(HostScope const& host)
{
    auto loaded = host->worker_manager->load(kModelEngine);
    if (!loaded) {
        auto text = loaded.error().text();
        host.apply([&](Host& shown) { shown.fail(fmt::format("模型载入失败：{}", text)); });
        return std::unexpected(std::move(text));
    }
    host.change([&](Host& shown) { apply_load_info(shown, *loaded); });
    return {};
}

}
