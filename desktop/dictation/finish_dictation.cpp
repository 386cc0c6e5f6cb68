// finish_dictation: from a stop request to the recognised, refined, copied
// and kept text, told in the order it happens.
//
// The capture lock is taken only to move the capture out. The Host lock is
// held to enter transcribing, released while live recognition finishes
// and the WAV file is written, then held from the recording's result to
// the end: recognition, clean-up, refinement, paste and history. The Host
// is reached only through the view's door, held in a `HostScope`. Every
// ending leaves no WAV file, and whichever way the steps say the stop
// ends (`StopEnding`), one function ends it (`end_stop`): the cancel
// flags cleared, the dictation's phase ended, Escape unregistered and,
// unless the stop was overtaken, its status shown once.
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
#include "desktop/repository/recognized_speech.h"
#include "desktop/dictation/dictation_end.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/live_asr/live_asr_task.h"
#include "desktop/records/result.h"
#include "desktop/state/active_capture.h"
#include "desktop/state/dictation_phase.h"
#include "desktop/state/flow_views.h"
#include "desktop/state/host.h"
#include "desktop/state/host_scope.h"
#include "desktop/state/host_status.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/worker/prepare_worker.h"

#include <fmt/format.h>
#include <variant>

namespace desktop {

namespace {

constexpr char const* kStateChangedText = "录音状态已改变，本次结果没有提交。";
constexpr char const* kLiveSource = "麦克风 · 实时";
constexpr char const* kFallbackSource = "麦克风 · 整段回退";
constexpr char const* kRecheckSuffix = " · 无词典复核";
constexpr char const* kRecheckText = "识别结果只包含个人词典热词，正在关闭词典上下文进行本机复核…";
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

// The stage's sentence on show.
auto show_message(std::string text)
{
    return [text = std::move(text)](Host& host) { host.message = text; };
}

// The session failed with the sentence.
auto fail_with(std::string text)
{
    return [text = std::move(text)](Host& host) { host.fail(text); };
}

bool cancel_requested(DictationView const& view, DictationGeneration generation)
{
    return view.dictation_phase.phase_of(generation) == DictationPhase::CancelRequested;
}

// How a stop ends, chosen before the dictation is ended.
// A cancel came first: nothing of this dictation stays.
struct CancelledStop {
};
// The session moved on while the Host lock was released: a cancel that
// completed meanwhile has already shown its status, which this stop must
// not replace.
struct OvertakenStop {
};
// Otherwise what the recording, or recognition and completion, answered.
using StopEnding = std::variant<CancelledStop, OvertakenStop, Result<void>>;

// The stop's one ending, with the Host and its dictation's phase held: the
// dictation ends, and its status (the cancelled one, or the outcome's) is
// shown once, unless the stop was overtaken.
Result<HostStatus> end_stop(HostScope const& host, DictationView const& view, DictationGeneration generation, StopEnding const& ending)
{
    if (std::holds_alternative<CancelledStop>(ending))
        host.change(apply_cancelled_dictation_status);
    end_dictation(host.app(), view.dictation_phase, generation, &host.host());
    if (std::holds_alternative<OvertakenStop>(ending))
        return std::unexpected(kStateChangedText);
    auto status = host.emit_and_reply();
    if (auto const* outcome = std::get_if<Result<void>>(&ending); outcome != nullptr && !*outcome)
        return std::unexpected(outcome->error());
    return status;
}

// A cancel asked for before the stop got here: the capture discarded
// without any lock, then the cancelled ending.
Result<HostStatus> stop_cancelled_early(platform::Shell& app, DictationView const& view, ActiveCapture capture)
{
    auto const generation = capture.generation;
    ActiveCapture::cancel(std::move(capture));
    // Taken for the ending alone.
    auto scope = HostScope::lock(app, view.host);
    if (!scope)
        return std::unexpected("无法完成听写取消");
    return end_stop(*scope, view, generation, CancelledStop {});
}

// Recording left for transcribing, under a short Host lock. A session that
// is no longer this dictation's recording (a cancel completed after the
// capture was taken; the next dictation may already record) is left
// alone.
Result<void> enter_transcribing(platform::Shell& app, DictationView const& view, DictationGeneration generation)
{
    // Taken for this one change; the live task is joined without it.
    auto scope = HostScope::lock(app, view.host);
    if (!scope)
        return std::unexpected("无法更新实时识别状态");
    return scope->apply_unless_refused([&](Host& host) -> Result<void> {
        if (host.session_state() != core::SessionState::Recording || !view.dictation_phase.belongs_to(generation))
            return std::unexpected(kStateChangedText);
        clear_recording_fields(host);
        return host.transition(core::SessionState::Transcribing, "录音结束，正在补齐最后一小段尾音…");
    });
}

// A recognised text and where it came from.
struct Recognition {
    core::TranscriptionInfo transcription;
    std::string source;
};

// What live recognition gave the stop: its sentence, and its transcript
// when it holds text (none sends the stop to the whole recording).
struct LiveStage {
    std::string message;
    std::optional<Recognition> recognition;
};

std::string_view fallback_reason(LiveResult const& live)
{
    if (std::holds_alternative<NoLiveTask>(live))
        return "实时识别未启动";
    if (std::holds_alternative<std::string>(live))
        return "实时识别链路异常";
    return "实时识别结果为空";
}

LiveStage live_stage(LiveResult const& live)
{
    auto const* final = std::get_if<core::StreamingTranscriptionInfo>(&live);
    if (final == nullptr || core::trim(final->text).empty())
        return { .message = fmt::format("{}，正在自动整段回退识别…", fallback_reason(live)), .recognition = std::nullopt };
    return {
        .message = fmt::format("实时识别完成：录音 {:.1f} 秒，模型累计处理 {:.2f} 秒。", final->audio_seconds, final->latency_seconds),
        .recognition = Recognition {
            .transcription = {
                .text = final->text,
                .language = final->language,
                .duration_seconds = final->audio_seconds,
                .latency_seconds = final->latency_seconds,
                .engine = final->engine,
            },
            .source = kLiveSource,
        },
    };
}

// The live transcript when it holds text, else the whole recording
// recognised with the dictionary hint. The fallback always sends "load"
// with the recognition engine: a worker restarted since the start (on the
// light engine) must not recognise on it, and a loaded one answers that
// it is loaded already.
Result<Recognition> recognise(HostScope const& host, DictationView const& view, LiveResult const& live, CapturedAudio const& audio)
{
    auto stage = live_stage(live);
    host.apply(show_message(std::move(stage.message)));
    if (stage.recognition)
        return std::move(*stage.recognition);

    TRY(load_full_engine(host));
    auto transcribed = host->worker_manager->transcribe({ .audio_path = audio.path, .language = kRecognitionLanguage, .context = dictionary_context(view.completion.repository) });
    if (!transcribed) {
        auto text = transcribed.error().text();
        host.apply(fail_with(fmt::format("麦克风整段回退识别失败：{}", text)));
        return std::unexpected(std::move(text));
    }
    return Recognition { .transcription = std::move(*transcribed), .source = kFallbackSource };
}

// A text made only of dictionary words is the recogniser answering the
// hint rather than the speech.
bool needs_recheck(DictationView const& view, DictationGeneration generation, Recognition const& recognition)
{
    auto const dictionary = repository_preferences(view.completion.repository).dictionary;
    return !cancel_requested(view, generation) && is_dictionary_only_transcription(recognition.transcription.text, dictionary->entries);
}

// The recording recognised once more without the hint. A failure empties
// the text, so the completion step reports no speech.
Recognition recheck_without_dictionary(core::WorkerManager& worker, Recognition recognition, CapturedAudio const& audio)
{
    recognition.source += kRecheckSuffix;
    auto transcribed = worker.transcribe({ .audio_path = audio.path, .language = kRecognitionLanguage, .context = std::nullopt });
    if (transcribed)
        recognition.transcription = std::move(*transcribed);
    else
        recognition.transcription.text.clear();
    return recognition;
}

Result<void> recognise_and_complete(HostScope const& host, DictationView const& view, ActiveCapture const& capture, LiveResult const& live, CapturedAudio const& audio)
{
    auto recognition = TRY(recognise(host, view, live, audio));
    if (needs_recheck(view, capture.generation, recognition)) {
        host.apply(show_message(kRecheckText));
        recognition = recheck_without_dictionary(*host->worker_manager, std::move(recognition), audio);
    }
    TRY(complete_transcription(host, view.completion, std::move(recognition.transcription), {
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
    host.emit();
    return {};
}

// A recording that could not be finished: the session failed with its
// error. Too short or nothing at all: the microphone recorded what it was
// given, and stays shown as it is. Every other error is its own.
auto show_recording_failure(AudioError const& error)
{
    bool const microphone_worked = error.is<AudioError::TooShort>() || error.is<AudioError::Empty>();
    return [text = error.text(), microphone_worked](Host& host) {
        clear_recording_fields(host);
        host.fail(text);
        host.microphone_ready = microphone_worked;
        host.microphone_message = microphone_worked ? std::string(kMicrophoneIdleText) : text;
    };
}

// The stop whose recording could not be finished: cancelled, overtaken
// (like the recognition below), or the session failed with its error.
StopEnding stop_without_audio(HostScope const& host, DictationView const& view, DictationGeneration generation, AudioError const& error)
{
    if (cancel_requested(view, generation))
        return CancelledStop {};
    if (host->session_state() != core::SessionState::Transcribing)
        return OvertakenStop {};
    host.change(show_recording_failure(error));
    return std::unexpected(error.text());
}

// The stop with its recording: recognition and completion, unless a
// cancel came first or the session moved on. The WAV file goes before the
// ending is chosen, and a cancel that came by then ends the stop as
// cancelled.
StopEnding stop_with_audio(HostScope const& host, DictationView const& view, ActiveCapture const& capture, LiveResult const& live, CapturedAudio const& audio)
{
    auto const generation = capture.generation;
    host.change([](Host& shown) {
        shown.microphone_ready = true;
        shown.microphone_message = kMicrophoneIdleText;
        clear_recording_fields(shown);
    });
    StopEnding ending = CancelledStop {};
    if (!cancel_requested(view, generation)) {
        if (host->session_state() != core::SessionState::Transcribing)
            ending = OvertakenStop {};
        else
            ending = recognise_and_complete(host, view, capture, live, audio);
    }
    audio.cleanup();
    if (cancel_requested(view, generation))
        return CancelledStop {};
    return ending;
}

// The stop once the recording has its result: recognition, completion
// and the dictation's end, under the Host lock.
Result<HostStatus> finish_with_recording(platform::Shell& app, DictationView const& view, ActiveCapture const& capture, LiveResult const& live, Result<CapturedAudio, AudioError> recording)
{
    auto const generation = capture.generation;

    // Held from the recording's result to the end, across recognition,
    // refinement and paste, with a status for each stage.
    auto scope = HostScope::lock(app, view.host);
    if (!scope) {
        if (!recording)
            return std::unexpected("无法更新录音错误状态");
        recording->cleanup();
        return std::unexpected("无法开始整句识别");
    }
    auto const& host = *scope;
    if (!view.dictation_phase.belongs_to(generation)) {
        if (recording)
            recording->cleanup();
        return std::unexpected(kStateChangedText);
    }

    auto const ending = recording ? stop_with_audio(host, view, capture, live, *recording) : stop_without_audio(host, view, generation, recording.error());
    return end_stop(host, view, generation, ending);
}

}

Result<HostStatus> finish_dictation(platform::Shell& app, AppState& state, FromShortcut)
{
    auto const view = DictationView::of(state);

    // The capture taken out.
    std::optional<ActiveCapture> taken;
    {
        auto guard = view.active_capture.lock();
        if (!guard)
            return std::unexpected("无法锁定录音状态");
        taken = std::exchange(**guard, std::nullopt);
    }
    if (!taken)
        return std::unexpected("当前没有正在进行的录音，重复的停止事件已忽略。");
    auto capture = std::move(*taken);
    auto const generation = capture.generation;

    // The microphone stopped: no sample is added from here on.
    capture.session->stream.reset();

    if (cancel_requested(view, generation))
        return stop_cancelled_early(app, view, std::move(capture));
    // On a refusal the lock is gone before the capture, whose live task is
    // joined without the lock.
    TRY(enter_transcribing(app, view, generation));

    // Without any lock: the live task's last chunk, the WAV file.
    auto const live = finish_live_recognition(capture.live);
    capture.live.reset();
    auto recording = capture.session->finish_recording();

    auto finished = finish_with_recording(app, view, capture, live, std::move(recording));
    // A long recording's samples (tens of megabytes) and what the allocator
    // keeps free after them (the live chunks' encodings) go back to the
    // system now that the text is delivered, not on the stop's way to the
    // clipboard.
    capture.session.reset();
    core::sys::release_free_memory();
    return finished;
}

}
