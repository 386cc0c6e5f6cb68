/*
 * Carries a model load through two holds of the Host lock with the slow part between them. The
 * first hold records whether the model is installed, prepares the worker and hands out a shared
 * pointer to it; the second writes the load's outcome into the session and replies with the
 * status. The start-up path reads two Host flags and runs the same function as a background task.
 */
#include "desktop/worker/model_load.h"

#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/flow_views.h"
#include "desktop/state/host_scope.h"
#include "desktop/worker/prepare_worker.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// The Host held for the checks, the worker's start and the move to
// loadingModel; answers the worker to load into.
Result<std::shared_ptr<core::WorkerManager>> enter_loading(platform::Shell& app, WorkerView const& view, bool installed)
{
    // Held across the worker's start, with a status for each stage; let go before the load itself.
    auto scope = HostScope::lock(app, view.host);
    if (!scope)
        return std::unexpected("无法载入识别模型");
    auto const& host = *scope;
    // Stored before the refusal below, so the Host's flag is current even when the load goes no
    // further.
    host.change([&](Host& shown) { shown.model_available = installed; });
    if (!installed)
        return std::unexpected(kDownloadModelFirstText);
    TRY(refuse_when_busy(host.host()));
    TRY(prepare_worker(host));
    TRY(host.apply_unless_refused([](Host& shown) { return shown.transition(core::SessionState::LoadingModel, "正在载入本地识别模型，这可能需要一点时间…"); }));
    return host->worker_manager;
}

}

Result<HostStatus> load_model_inner(platform::Shell& app, AppState& state)
{
    auto const view = WorkerView::of(state);
    auto const model = view.model_download_manager.refresh();
    auto worker = TRY(enter_loading(app, view, model.installed));

    auto loaded = worker->load(kModelEngine);

    // Taken again for the load's answer: one change and its status.
    auto scope = HostScope::lock(app, view.host);
    // When the second lock fails too, the load error is still returned; only the session's failure
    // goes unrecorded.
    if (!loaded) {
        auto text = loaded.error().text();
        if (scope)
            scope->apply([&](Host& shown) { shown.fail(fmt::format("模型载入失败：{}", text)); });
        return std::unexpected(std::move(text));
    }
    if (!scope)
        return std::unexpected("模型已经载入，但无法更新本地状态。");
    auto const& host = *scope;
    auto ready = host.change([&](Host& shown) {
        apply_load_info(shown, *loaded);
        return shown.transition(core::SessionState::Ready, "模型已就绪，可以开始整句识别。");
    });
    // The lock was free during the load, so the move to Ready can be refused; that refusal fails
    // the session.
    if (!ready) {
        host.apply([&](Host& shown) { shown.fail(ready.error()); });
        return std::unexpected(std::move(ready).error());
    }
    return host.emit_and_reply();
}

void start_automatic_model_load(platform::Shell& app, AppState& state)
{
    bool wanted = false;
    // The guard ends with this statement, before the task that takes the same lock is spawned.
    if (auto guard = state.host.lock())
        wanted = (*guard)->model_available && (*guard)->settings.autoLoadModel;
    if (!wanted)
        return;
    (void)app.task_runtime().spawn_blocking([shell = app.shared_from_this()] {
        if (auto owner = shell->managed_state().get<AppState>())
            (void)load_model_inner(*shell, *owner);
    });
}

}
