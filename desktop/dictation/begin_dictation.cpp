// begin_dictation: from a start request to a running recording with live
// recognition, told in the order it happens. The `active_capture` and Host
// locks are held from the refusals to the end, the worker start and the
// model load included; a stop or cancel that arrives meanwhile waits for
// the capture lock and then finds the stored capture.
//
// Every recognition of a dictation needs the model (live recognition loads
// it, the whole-recording fallback loads it again), so a start without an
// installed model is refused before the microphone opens: a recording
// that could only end in a failure would lose what the user said.

#include "desktop/audio/audio_error.h"
#include "desktop/audio/recording_session.h"
#include "desktop/config/worker_launch.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/dictation/escape_cancel.h"
#include "desktop/dictation/recording_messages.h"
#include "desktop/insertion/insertion_target.h"
#include "desktop/live_asr/live_asr_task.h"
#include "desktop/records/result.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/flow_views.h"
#include "desktop/state/host.h"
#include "desktop/state/host_scope.h"
#include "desktop/state/host_status.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/worker/model_load.h"
#include "desktop/worker/prepare_worker.h"
#include "platform/audio_host.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

Result<RecordingSession, AudioError> open_microphone(platform::Shell& app)
{
    auto audio = app.managed_state().get<platform::AudioHost>();
    if (!audio)
        return std::unexpected(AudioError::Device { "没有找到默认输入设备，请检查系统声音设置。" });
    return RecordingSession::start(*audio, app.paths().temp_dir());
}

// Live recognition needs the model in the worker; the recording runs on
// while it loads. Answers the reason when live recognition cannot start.
std::optional<std::string> load_model_for_live_recognition(HostScope const& host)
{
    // Asked of the worker as it is: a worker that was restarted since the
    // last load has no model, whatever the Host last heard.
    if (auto const worker = host->worker_manager->observe(); worker.engine == kModelEngine && worker.model_loaded)
        return std::nullopt;
    host.apply([](Host& shown) { shown.message = "正在听… 首次使用时同步载入实时识别模型。"; });
    (void)host->worker_manager->stream_cancel();
    auto loaded = host->worker_manager->load(kModelEngine);
    if (!loaded)
        return fmt::format("实时模型尚未就绪：{}", loaded.error().text());
    host.change([&](Host& shown) { apply_load_info(shown, *loaded); });
    return std::nullopt;
}

}

Result<HostStatus> begin_dictation(platform::Shell& app, AppState& state, FromShortcut from_shortcut)
{
    auto const view = DictationView::of(state);
    bool const shortcut = from_shortcut == FromShortcut::Yes;
    // Before any lock: the application in front is the one to paste into.
    InsertionTarget const target = shortcut ? capture_insertion_target(app) : std::nullopt;
    // Also before any lock: the model directory is checked on the disk.
    bool const model_installed = view.model_download_manager.refresh().installed;

    // Refusals that change nothing: a capture already stored, work
    // running, the last dictation still ending.
    auto capture_guard = view.active_capture.lock();
    if (!capture_guard)
        return std::unexpected("无法锁定录音状态");
    auto& stored_capture = **capture_guard;
    if (stored_capture)
        return std::unexpected("当前已经在录音，重复的开始事件已忽略。");
    // Held to the end across the worker start and the model load, with a status for each stage.
    auto scope = HostScope::lock(app, view.host);
    if (!scope)
        return std::unexpected("无法开始录音");
    auto const& host = *scope;
    TRY(refuse_when_busy(host.host()));
    if (view.dictation_phase.phase() != DictationPhase::None)
        return std::unexpected("上一项听写仍在结束，请稍候。");

    // No model to recognise with: told where the user looks, whichever way
    // the start came (a shortcut's start has no one to answer).
    host.change([&](Host& shown) { shown.model_available = model_installed; });
    if (!model_installed) {
        host.apply([](Host& shown) { shown.message = kDownloadModelFirstText; });
        return std::unexpected(kDownloadModelFirstText);
    }

    // The worker.
    host.change([](Host& shown) {
        shown.overlay_action.reset();
        shown.overlay_action_attached = false;
    });
    TRY(prepare_worker(host));
    if (auto const session = host->session_state(); session != core::SessionState::WorkerReady && session != core::SessionState::Ready)
        return std::unexpected("识别主机尚未准备好，暂时无法录音。");

    // The microphone.
    auto recording = open_microphone(app);
    if (!recording) {
        auto text = recording.error().text();
        host.apply([&](Host& shown) {
            shown.microphone_ready = false;
            shown.microphone_message = text;
            shown.message = text;
        });
        return std::unexpected(std::move(text));
    }
    host.change([](Host& shown) {
        shown.microphone_ready = true;
        shown.microphone_message = "麦克风正在录音。";
    });

    // Recording. A refused move drops the session, which stops the stream
    // and leaves no file.
    auto const start = recording_start(shortcut, stored_shortcut_mode(view.completion.repository));
    TRY(host.change([&](Host& shown) -> Result<void> {
        TRY(shown.transition(core::SessionState::Recording, std::string(first_recording_message(start))));
        shown.capture_mode = "microphone";
        shown.recording_started = std::chrono::steady_clock::now();
        shown.recording_level = recording->level;
        shown.live_status.reset();
        shown.insertion.reset();
        shown.cancel_available = true;
        return {};
    }));
    auto const generation = view.dictation_phase.begin();
    if (!generation)
        return std::unexpected("上一项听写仍在结束，请稍候。");

    // Escape, then the first recording status.
    std::optional<std::string> escape_failure;
    auto escape = enable_escape_cancel_shortcut(app);
    host.apply([&](Host& shown) { shown.escape_cancel_registered = escape.has_value(); });
    if (!escape)
        escape_failure = std::move(escape).error();

    // Live recognition, after the model when it is not loaded.
    std::optional<LiveAsrTask> live;
    auto live_failure = load_model_for_live_recognition(host);
    if (!live_failure) {
        auto started = LiveAsrTask::start(host->worker_manager, recording->samples, recording->sample_rate, dictionary_context(view.completion.repository));
        if (started) {
            host.change([&](Host& shown) { shown.live_status = started->status; });
            live = std::move(*started);
        } else {
            live_failure = fmt::format("实时识别未启动：{}", started.error());
        }
    }

    // The settled message, the stored capture, the status.
    host.change([&](Host& shown) { shown.message = settled_recording_message(start, live_failure, escape_failure); });
    stored_capture = ActiveCapture {
        .session = std::move(*recording),
        .live = std::move(live),
        .insertion_target = target,
        .started_by_shortcut = shortcut,
        .generation = *generation,
    };
    return host.emit_and_reply();
}

}
