#include "desktop/commands/self_test.h"

#include "desktop/completion/complete_transcription.h"
#include "desktop/config/worker_launch.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/host.h"
#include "desktop/status/emit_status.h"
#include "desktop/worker/prepare_worker.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// Back on the light engine, with or without a worker process.
Result<void> switch_to_light_engine(platform::Shell& app, Host& host)
{
    host.message = "正在结束识别模型，切换到轻量自检引擎…";
    emit_status(app, host);
    auto stopped = host.worker_manager->shutdown();
    host.force_session_state_unchecked(core::SessionState::Idle);
    if (!stopped) {
        auto text = stopped.error().text();
        host.message = fmt::format("无法切换到自检引擎：{}", text);
        emit_status(app, host);
        return std::unexpected(std::move(text));
    }
    host.engine = kWorkerStartEngine;
    host.engine_available = true;
    host.model_available = model_directory_exists(host);
    host.message = "已切换到轻量自检引擎。";
    emit_status(app, host);
    return {};
}

}

std::filesystem::path self_test_audio_path()
{
    return "/tmp/zorvane-self-test.wav";
}

Result<HostStatus> run_self_test(platform::Shell& app, AppState& state)
{
    // Not `change_host`: held across the worker's start and transcription, with a status for each stage.
    auto guard = state.host.lock();
    if (!guard)
        return std::unexpected("无法启动本地自检");
    auto& host = **guard;
    if (is_busy(host.session_state()))
        return std::unexpected("当前已有任务正在进行，请稍候。");
    if (host.engine != kWorkerStartEngine || host.worker_manager->observe().model_loaded)
        TRY(switch_to_light_engine(app, host));

    TRY(prepare_worker(app, host));
    emit_status(app, host);
    TRY(host.transition(core::SessionState::Transcribing, "正在运行轻量自检…"));
    emit_status(app, host);

    auto transcription = host.worker_manager->transcribe({ .audio_path = self_test_audio_path(), .language = "zh", .context = std::nullopt });
    if (!transcription) {
        auto text = transcription.error().text();
        host.fail(fmt::format("自检未完成：{}", text));
        emit_status(app, host);
        return std::unexpected(std::move(text));
    }
    TRY(complete_transcription(app, state, host, std::move(*transcription), { .source = "自检" }));
    return emit_status_and_reply(app, host);
}

}
