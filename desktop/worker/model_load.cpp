#include "desktop/worker/model_load.h"

#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/status/emit_status.h"
#include "desktop/worker/prepare_worker.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

Result<HostStatus> load_model_inner(platform::Shell& app, AppState& state)
{
    auto const model = state.model_download_manager.refresh();
    std::shared_ptr<core::WorkerManager> worker;
    // Not `change_host`: the lock is let go while the model loads, and each side may fail after its status.
    {
        auto guard = state.host.lock();
        if (!guard)
            return std::unexpected("无法载入识别模型");
        auto& host = **guard;
        host.model_available = model.installed;
        if (!model.installed)
            return std::unexpected(kDownloadModelFirstText);
        if (is_busy(host.session_state()))
            return std::unexpected("当前已有任务正在进行，请稍候。");
        TRY(prepare_worker(app, host));
        TRY(host.transition(core::SessionState::LoadingModel, "正在载入本地识别模型，这可能需要一点时间…"));
        emit_status(app, host);
        worker = host.worker_manager;
    }

    auto loaded = worker->load(kModelEngine);

    auto guard = state.host.lock();
    if (!loaded) {
        auto text = loaded.error().text();
        if (guard) {
            (*guard)->fail(fmt::format("模型载入失败：{}", text));
            emit_status(app, **guard);
        }
        return std::unexpected(std::move(text));
    }
    if (!guard)
        return std::unexpected("模型已经载入，但无法更新本地状态。");
    auto& host = **guard;
    apply_load_info(host, *loaded);
    if (auto ready = host.transition(core::SessionState::Ready, "模型已就绪，可以开始整句识别。"); !ready) {
        host.fail(ready.error());
        emit_status(app, host);
        return std::unexpected(std::move(ready).error());
    }
    return emit_status_and_reply(app, host);
}

void start_automatic_model_load(platform::Shell& app, AppState& state)
{
    bool wanted = false;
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
