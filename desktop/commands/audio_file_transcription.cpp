#include "desktop/commands/audio_file_transcription.h"

#include "desktop/completion/complete_transcription.h"
#include "desktop/records/result.h"
#include "desktop/state/app_state.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/status/emit_status.h"
#include "desktop/status/get_status.h"
#include "desktop/worker/prepare_worker.h"
#include "platform/file_dialog.h"
#include "platform/shell.h"

#include <fmt/format.h>

namespace desktop {

namespace {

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
    if (!chosen)
        return get_status(state);

    // Not `change_host`: held across the model load and the transcription, with a status for each stage.
    auto guard = state.host.lock();
    if (!guard)
        return std::unexpected("无法开始音频识别");
    auto& host = **guard;
    if (is_busy(host.session_state()))
        return std::unexpected("当前已有任务正在进行，请稍候。");
    TRY(prepare_worker(app, host));
    TRY(host.transition(core::SessionState::LoadingModel, "正在载入本地识别模型，这可能需要一点时间…"));
    emit_status(app, host);

    TRY(load_full_engine(app, host));
    TRY(host.transition(core::SessionState::Ready, "模型已就绪，开始识别选中的音频…"));
    TRY(host.transition(core::SessionState::Transcribing, "正在识别整段音频…"));
    emit_status(app, host);

    auto transcription = host.worker_manager->transcribe({ .audio_path = *chosen, .language = std::nullopt, .context = dictionary_context(state) });
    if (!transcription) {
        auto text = transcription.error().text();
        host.fail(fmt::format("音频识别失败：{}", text));
        emit_status(app, host);
        return std::unexpected(std::move(text));
    }
    TRY(complete_transcription(app, state, host, std::move(*transcription), {
        .source = "音频文件",
        .insertion_target = std::nullopt,
        .insert = false,
        .auto_paste = false,
        .record_history = true,
        .refine = true,
        .from_dictation = false,
    }));
    return emit_status_and_reply(app, host);
}

}
