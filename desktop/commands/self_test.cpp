/*
 * Runs a fixed recording through the worker's light engine to show that the chain from worker to
 * completion step works. One `HostScope` is passed from step to step: refuse if busy, switch
 * engines if needed, prepare the worker, enter Transcribing, transcribe, complete, reply. A step
 * that fails ends the run with its error, and the later steps do not run.
 */
#include "desktop/commands/self_test.h"

#include "desktop/completion/complete_transcription.h"
#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/flow_views.h"
#include "desktop/state/host.h"
#include "desktop/state/host_scope.h"
#include "desktop/worker/prepare_worker.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// The worker stopped and the session back to idle: the light engine is
// what the next start brings up.
void show_light_engine(Host& host)
{
    host.engine = kWorkerStartEngine;
    host.engine_available = true;
    host.model_available = model_directory_exists(host);
    host.message = "已切换到轻量自检引擎。";
}

// Back on the light engine, with or without a worker process.
Result<void> switch_to_light_engine(HostScope const& host)
{
    host.apply([](Host& shown) { shown.message = "正在结束识别模型，切换到轻量自检引擎…"; });
    auto stopped = host->worker_manager->shutdown();
    // Done before the result is examined, so the session returns to Idle even when the shutdown
    // failed.
    host.change([](Host& shown) { shown.force_session_state_unchecked(core::SessionState::Idle); });
    if (!stopped) {
        // Copied out first because the text is needed twice, in the status line and in the
        // returned error.
        auto text = stopped.error().text();
        host.apply([&](Host& shown) { shown.message = fmt::format("无法切换到自检引擎：{}", text); });
        return std::unexpected(std::move(text));
    }
    host.apply(show_light_engine);
    return {};
}

}

std::filesystem::path self_test_audio_path()
{
    return "/tmp/zorvane-self-test.wav";
}

Result<HostStatus> run_self_test(platform::Shell& app, AppState& state)
{
    // Held across the worker's start and transcription, with a status for each stage.
    auto scope = HostScope::lock(app, state.host_door());
    if (!scope)
        return std::unexpected("无法启动本地自检");
    auto const& host = *scope;
    TRY(refuse_when_busy(host.host()));
    // Both conditions matter: the Host may already name the start engine while the worker still
    // has the model loaded. If neither holds, no shutdown is needed.
    if (host->engine != kWorkerStartEngine || host->worker_manager->observe().model_loaded)
        TRY(switch_to_light_engine(host));

    TRY(prepare_worker(host));
    host.emit();
    // Comes after the worker is prepared; a refused transition returns before any audio is sent.
    TRY(host.apply_unless_refused([](Host& shown) { return shown.transition(core::SessionState::Transcribing, "正在运行轻量自检…"); }));

    auto transcription = host->worker_manager->transcribe({ .audio_path = self_test_audio_path(), .language = "zh", .context = std::nullopt });
    if (!transcription) {
        auto text = transcription.error().text();
        // The Host was moved to Transcribing above, so the failure is recorded there before the
        // error is returned.
        host.apply([&](Host& shown) { shown.fail(fmt::format("自检未完成：{}", text)); });
        return std::unexpected(std::move(text));
    }
    TRY(complete_transcription(host, CompletionView::of(state), std::move(*transcription), { .source = "自检" }));
    return host.emit_and_reply();
}

}
