// finish_dictation: from a stop request to the recognised, refined, copied
// and kept text, told in the order it happens.
//
// The capture lock is taken only to move the capture out. The Host lock is
// held to enter transcribing, released while live recognition finishes
// and the WAV file is written, then held from the recording's result to
// the end: recognition, clean-up, refinement, paste and history. Every
// ending from there on leaves no WAV file, clears the cancel flags, ends
// the dictation's phase and unregisters Escape.
//
// Everything that touches the phase, the cancel flags or Escape first
// checks that the phase word still belongs to this capture's generation:
// while the Host lock was released a cancel may have completed and the
// next dictation begun, and nothing of that one may change.

#include "core/sys.h"
#include "core/text.h"
#include "desktop/audio/audio_error.h"
#include "desktop/audio/captured_audio.h"
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/completion/complete_transcription.h"
#include "desktop/completion/recognized_speech.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/live_asr/live_asr_task.h"
#include "desktop/records/result.h"
#include "desktop/shortcuts/escape_shortcut.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/app_state.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/host.h"
#include "desktop/state/host_status.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/status/change_host.h"
#include "desktop/status/emit_status.h"
#include "desktop/worker/prepare_worker.h"

#include <fmt/format.h>
#include <variant>

namespace desktop {

namespace {

constexpr char const* kStateChangedText = "录音状态已改变，本次结果没有提交。";
constexpr char const* kLiveSource = "麦克风 · 实时";
constexpr char const* kFallbackSource = "麦克风 · 整段回退";
constexpr char const* kRecheckSuffix = " · 无词典复核";
constexpr char const* kRecognitionLanguage = "zh";

struct NoLiveTask {
};
// What live recognition left: no task, the task's error, or its final
// transcript.
using LiveResult = std::variant<NoLiveTask, std::string, core::StreamingTranscriptionInfo>;

LiveResult finish_live_recognition(std::optional<LiveAsrTask>& live)
{
    if (!live)
        return NoLiveTask {};
    if (!live->control.send(LiveAsrControl::Finish))
        return std::string("实时识别任务已经结束。");
    auto result = live->join();
    if (!result)
        return std::move(result).error();
    return std::move(*result);
}

void clear_recording_fields(Host& host)
{
    host.recording_started.reset();
    host.recording_level.reset();
    host.capture_mode.reset();
}

// The end of every stop from the recording's result on: the cancel offer
// gone, the phase of this dictation back to none, Escape off.
void end_dictation(platform::Shell& app, AppState& state, Host& host, DictationGeneration generation)
{
    host.cancel_available = false;
    host.escape_cancel_registered = false;
    state.dictation_phase.end(generation);
    disable_escape_cancel_shortcut(app);
}

void show_cancelled_stop(platform::Shell& app, AppState& state, Host& host, DictationGeneration generation)
{
    apply_cancelled_dictation_status(host);
    end_dictation(app, state, host, generation);
}

Result<HostStatus> cancelled_stop(platform::Shell& app, AppState& state, Host& host, DictationGeneration generation)
{
    show_cancelled_stop(app, state, host, generation);
    return emit_status_and_reply(app, host);
}

bool cancel_requested(AppState const& state, DictationGeneration generation)
{
    return state.dictation_phase.phase_of(generation) == DictationPhase::CancelRequested;
}

struct Recognition {
    core::TranscriptionInfo transcription;
    std::string source;
};

std::optional<core::TranscriptionInfo> usable_live_text(LiveResult const& live)
{
    auto const* final = std::get_if<core::StreamingTranscriptionInfo>(&live);
    if (final == nullptr || core::trim(final->text).empty())
        return std::nullopt;
    return core::TranscriptionInfo {
        .text = final->text,
        .language = final->language,
        .duration_seconds = final->audio_seconds,
        .latency_seconds = final->latency_seconds,
        .engine = final->engine,
    };
}

std::string_view fallback_reason(LiveResult const& live)
{
    if (std::holds_alternative<NoLiveTask>(live))
        return "实时识别未启动";
    if (std::holds_alternative<std::string>(live))
        return "实时识别链路异常";
    return "实时识别结果为空";
}

// The live transcript when it holds text, else the whole recording
// recognised with the dictionary hint. The fallback always sends "load"
// with the recognition engine: a worker restarted since the start (on the
// light engine) must not recognise on it, and a loaded one answers that
// it is loaded already.
Result<Recognition> recognise(platform::Shell& app, AppState& state, Host& host, LiveResult const& live, CapturedAudio const& audio)
{
    if (auto transcription = usable_live_text(live)) {
        auto const& final = std::get<core::StreamingTranscriptionInfo>(live);
        host.message = fmt::format("实时识别完成：录音 {:.1f} 秒，模型累计处理 {:.2f} 秒。", final.audio_seconds, final.latency_seconds);
        emit_status(app, host);
        return Recognition { .transcription = std::move(*transcription), .source = kLiveSource };
    }

    host.message = fmt::format("{}，正在自动整段回退识别…", fallback_reason(live));
    emit_status(app, host);
    TRY(load_full_engine(app, host));
    auto transcribed = host.worker_manager->transcribe({ .audio_path = audio.path, .language = kRecognitionLanguage, .context = dictionary_context(state) });
    if (!transcribed) {
        auto text = transcribed.error().text();
        host.fail(fmt::format("麦克风整段回退识别失败：{}", text));
        emit_status(app, host);
        return std::unexpected(std::move(text));
    }
    return Recognition { .transcription = std::move(*transcribed), .source = kFallbackSource };
}

// A text made only of dictionary words is the recogniser answering the
// hint rather than the speech: recognise once more without the hint. A
// failure empties the text, so the completion step reports no speech.
void recheck_without_dictionary(platform::Shell& app, AppState& state, Host& host, DictationGeneration generation, Recognition& recognition, CapturedAudio const& audio)
{
    auto const dictionary = repository_preferences(state).dictionary;
    if (cancel_requested(state, generation) || !is_dictionary_only_transcription(recognition.transcription.text, dictionary->entries))
        return;
    host.message = "识别结果只包含个人词典热词，正在关闭词典上下文进行本机复核…";
    emit_status(app, host);
    recognition.source += kRecheckSuffix;
    auto transcribed = host.worker_manager->transcribe({ .audio_path = audio.path, .language = kRecognitionLanguage, .context = std::nullopt });
    if (transcribed)
        recognition.transcription = std::move(*transcribed);
    else
        recognition.transcription.text.clear();
}

Result<void> recognise_and_complete(platform::Shell& app, AppState& state, Host& host, ActiveCapture const& capture, LiveResult const& live, CapturedAudio const& audio)
{
    auto recognition = TRY(recognise(app, state, host, live, audio));
    recheck_without_dictionary(app, state, host, capture.generation, recognition, audio);
    TRY(complete_transcription(app, state, host, std::move(recognition.transcription), {
        .source = recognition.source,
        .insertion_target = capture.insertion_target,
        .insert = true,
        // The start decides: a dictation a shortcut started pastes,
        // whatever stopped it; one the button started never does.
        .auto_paste = capture.started_by_shortcut,
        .record_history = true,
        .refine = true,
        .from_dictation = true,
        .generation = capture.generation,
    }));
    emit_status(app, host);
    return {};
}

// Steps 9 to 13 once the recording has its result, under the Host lock.
Result<HostStatus> finish_with_recording(platform::Shell& app, AppState& state, ActiveCapture const& capture, LiveResult const& live, Result<CapturedAudio, AudioError> recording)
{
    auto const generation = capture.generation;

    if (!recording) {
        auto const text = recording.error().text();
        // Not `change_host`: a cancelled stop answers its status, a failed one its emitted error.
        auto guard = state.host.lock();
        if (!guard)
            return std::unexpected("无法更新录音错误状态");
        auto& host = **guard;
        if (!state.dictation_phase.belongs_to(generation))
            return std::unexpected(kStateChangedText);
        if (cancel_requested(state, generation))
            return cancelled_stop(app, state, host, generation);
        // Like the recognition below: a cancel that completed meanwhile
        // has already shown its status, which a failure must not replace.
        if (host.session_state() != core::SessionState::Transcribing) {
            end_dictation(app, state, host, generation);
            return std::unexpected(kStateChangedText);
        }
        clear_recording_fields(host);
        host.fail(text);
        // Too short or nothing at all: the microphone recorded what it was
        // given, and stays shown as it is. Every other error is its own.
        bool const microphone_worked = recording.error().is<AudioError::TooShort>() || recording.error().is<AudioError::Empty>();
        host.microphone_ready = microphone_worked;
        host.microphone_message = microphone_worked ? std::string(kMicrophoneIdleText) : text;
        end_dictation(app, state, host, generation);
        emit_status(app, host);
        return std::unexpected(text);
    }

    auto const& audio = *recording;
    // Not `change_host`: held from here to the end across recognition and refinement, with a status for each stage.
    auto guard = state.host.lock();
    if (!guard) {
        audio.cleanup();
        return std::unexpected("无法开始整句识别");
    }
    auto& host = **guard;
    if (!state.dictation_phase.belongs_to(generation)) {
        audio.cleanup();
        return std::unexpected(kStateChangedText);
    }
    host.microphone_ready = true;
    host.microphone_message = kMicrophoneIdleText;
    clear_recording_fields(host);
    if (cancel_requested(state, generation)) {
        audio.cleanup();
        return cancelled_stop(app, state, host, generation);
    }
    if (host.session_state() != core::SessionState::Transcribing) {
        audio.cleanup();
        if (cancel_requested(state, generation))
            return cancelled_stop(app, state, host, generation);
        end_dictation(app, state, host, generation);
        return std::unexpected(kStateChangedText);
    }

    auto recognised = recognise_and_complete(app, state, host, capture, live, audio);
    audio.cleanup();

    bool const cancelled = cancel_requested(state, generation);
    if (cancelled)
        apply_cancelled_dictation_status(host);
    end_dictation(app, state, host, generation);
    auto status = emit_status_and_reply(app, host);
    if (!cancelled && !recognised)
        return std::unexpected(std::move(recognised).error());
    return status;
}

}

Result<HostStatus> finish_dictation(platform::Shell& app, AppState& state, FromShortcut)
{
    // 1. Take the capture.
    std::optional<ActiveCapture> taken;
    {
        auto guard = state.active_capture.lock();
        if (!guard)
            return std::unexpected("无法锁定录音状态");
        taken = std::exchange(**guard, std::nullopt);
    }
    if (!taken)
        return std::unexpected("当前没有正在进行的录音，重复的停止事件已忽略。");
    auto capture = std::move(*taken);
    auto const generation = capture.generation;

    // 2. No sample is added from here on.
    capture.session->stream.reset();

    // 3. A cancel asked for before the stop got here.
    if (cancel_requested(state, generation)) {
        ActiveCapture::cancel(std::move(capture));
        return change_host_and_reply(app, state.host, "无法完成听写取消", [&](Host& host) { show_cancelled_stop(app, state, host, generation); });
    }

    // 4. Leave recording. A session that is no longer this dictation's
    // recording (a cancel completed after step 1; the next dictation may
    // already record) is left alone. On these returns the lock goes
    // before the capture, whose live task is joined without the lock.
    TRY(change_host_and_reply(app, state.host, "无法更新实时识别状态", [&](Host& host) -> Result<void> {
        if (host.session_state() != core::SessionState::Recording || !state.dictation_phase.belongs_to(generation))
            return std::unexpected(kStateChangedText);
        clear_recording_fields(host);
        return host.transition(core::SessionState::Transcribing, "录音结束，正在补齐最后一小段尾音…");
    }));

    // 5-8. Without any lock: the live task's last chunk, the WAV file.
    auto const live = finish_live_recognition(capture.live);
    capture.live.reset();
    auto recording = capture.session->finish_recording();

    auto finished = finish_with_recording(app, state, capture, live, std::move(recording));
    // A long recording's samples (tens of megabytes) and what the allocator
    // keeps free after them (the live chunks' encodings) go back to the
    // system now that the text is delivered, not on the stop's way to the
    // clipboard.
    capture.session.reset();
    core::sys::release_free_memory();
    return finished;
}

}
