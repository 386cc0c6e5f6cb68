/*
 * Takes one audio file from the open dialog to a finished transcription. The host scope is taken
 * after the dialog closes, and under it the session state moves from loading the model through
 * ready to transcribing, before the completion step receives the text. Steps wrapped in `TRY` end
 * the command at the first failure.
 */
#include "desktop/commands/audio_file_transcription.h"

#include "desktop/completion/complete_transcription.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/flow_views.h"
#include "desktop/state/host_scope.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/status/get_status.h"
#include "desktop/worker/prepare_worker.h"
#include "platform/file_dialog.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

// Two outcomes without a path are kept apart: an error when the dialog failed, an empty optional
// when nothing was chosen.
Result<std::optional<std::filesystem::path>> choose_audio_file(platform::Shell& app)
{
    auto chosen = platform::open_file_dialog(app, {
        .title = kAudioFileDialogTitle,
        .filters = { { .name = kAudioFileFilterName, .extensions = { "wav", "mp3", "m4a", "aac", "flac", "ogg", "opus" } } },
    });
    if (!chosen)
        return std::unexpected(chosen.error().text());
    return std::move(*chosen);
}

}

Result<HostStatus> select_and_transcribe_audio(platform::Shell& app, AppState& state)
{
    auto chosen = TRY(choose_audio_file(app));
    // Choosing nothing is no failure: the command answers with the current status and takes no
    // host scope.
    if (!chosen)
        return get_status(state);

    auto const completion = CompletionView::of(state);
    // Held across the model load and the transcription, with a status for each stage.
    auto scope = HostScope::lock(app, state.host_door());
    if (!scope)
        return std::unexpected("无法开始音频识别");
    auto const& host = *scope;
    // The busy check follows the lock, since another session may have begun while the dialog was
    // open.
    TRY(refuse_when_busy(host.host()));
    TRY(prepare_worker(host));
    TRY(host.apply_unless_refused([](Host& shown) { return shown.transition(core::SessionState::LoadingModel, "正在载入本地识别模型，这可能需要一点时间…"); }));

    TRY(load_full_engine(host));
    TRY(host.apply_unless_refused([](Host& shown) -> Result<void> {
        TRY(shown.transition(core::SessionState::Ready, "模型已就绪，开始识别选中的音频…"));
        return shown.transition(core::SessionState::Transcribing, "正在识别整段音频…");
    }));

    auto transcription = host->worker_manager->transcribe({ .audio_path = *chosen, .language = std::nullopt, .context = dictionary_context(completion.repository) });
    // The host is given the text with a prefix, the reply the bare text, so `text` is moved out
    // after the host has used it.
    if (!transcription) {
        auto text = transcription.error().text();
        host.apply([&](Host& shown) { shown.fail(fmt::format("音频识别失败：{}", text)); });
        return std::unexpected(std::move(text));
    }
    TRY(complete_transcription(host, completion, std::move(*transcription), {
        .source = "音频文件",
        .insertion_target = std::nullopt,
        .insert = false,
        .auto_paste = false,
        .record_history = true,
        .refine = true,
        .from_dictation = false,
    }));
    return host.emit_and_reply();
}

}
