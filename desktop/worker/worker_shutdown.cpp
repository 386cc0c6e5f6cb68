/*
 * Stops the worker, then the refiners, then resets the Host's engine, session and insertion
 * fields, all within one Host change whose result becomes the reply.
 */
#include "desktop/worker/worker_shutdown.h"

#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/status/change_host.h"
#include "desktop/worker/prepare_worker.h"

#include <fmt/format.h>

namespace desktop {

Result<HostStatus> shutdown_worker(platform::Shell& app, AppState& state)
{
    return change_host_and_reply(app, state.host, "无法结束本地工作进程", [&](Host& host) -> Result<void> {
        TRY(refuse_when_busy(host, "录音或识别正在进行，完成后才能结束工作进程。"));
        // A failed stop returns here, with the refiners not yet asked to stop and the Host fields
        // below untouched.
        if (auto stopped = host.worker_manager->shutdown(); !stopped)
            return std::unexpected(fmt::format("结束本地工作进程失败：{}", stopped.error().text()));

        // Local rules, ChatGPT web page, app-server: the pipeline's order.
        state.refinement_pipeline.shutdown_all();

        host.engine = kWorkerStartEngine;
        host.engine_available = true;
        // The start engine needs only the directory, the same rule apply_health uses.
        host.model_available = model_directory_exists(host);
        host.force_session_state_unchecked(core::SessionState::Idle);
        host.insertion.reset();
        host.message = "本地工作进程已结束。";
        return {};
    });
}

}
