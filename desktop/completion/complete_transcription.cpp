#include "desktop/completion/complete_transcription.h"

#include "core/cleanup.h"
#include "core/text.h"
#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/completion/recognized_speech.h"
#include "desktop/insertion/copy_and_paste.h"
#include "desktop/records/latest_result.h"
#include "desktop/records/overlay_action.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"
#include "desktop/refinement/refinement_records.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/history_entry.h"
#include "desktop/repository/repository_state.h"
#include "desktop/repository/settings.h"
#include "desktop/repository/write_id.h"
#include "desktop/shortcuts/escape_shortcut.h"
#include "desktop/state/app_state.h"
#include "desktop/state/refinement_progress.h"
#include "desktop/state/repository_preferences.h"
#include "desktop/status/emit_status.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>
#include <span>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

std::string_view rewriting_message(TextRefinerProvider provider)
{
    switch (provider) {
    case TextRefinerProvider::CodexAppServer:
        return "正在使用 Codex 智能整理识别结果…";
    case TextRefinerProvider::ChatGptWeb:
        return "正在通过 ChatGPT 对话整理识别结果…";
    case TextRefinerProvider::LocalRules:
        break;
    }
    return "正在应用本地规则整理识别结果…";
}

// "老师 => teacher" spoken as an instruction to the dictionary rather than
// as text to keep.
bool is_dictionary_instruction(std::string_view text, std::span<DictionaryEntry const> dictionary)
{
    if (dictionary.empty())
        return false;
    constexpr std::array<std::string_view, 4> kArrows { "=>", "->", "→", "⇒" };
    if (std::ranges::none_of(kArrows, [&](std::string_view arrow) { return text.find(arrow) != std::string_view::npos; }))
        return false;
    return context_tokens(text).empty() || is_dictionary_only_transcription(text, dictionary);
}

core::CleanupResult clean(std::string const& text, Settings const& settings, core::CompiledDictionary const& dictionary)
{
    core::CleanupOptions const options {
        .enabled = settings.cleanupEnabled,
        .remove_fillers = settings.removeFillers,
        .remove_repetitions = settings.removeRepetitions,
        .spoken_punctuation = settings.spokenPunctuation,
    };
    return core::cleanup_text_with_fillers(text, options, dictionary, settings.fillerWords);
}

Result<void> no_speech_ending(Host& host)
{
    host.insertion.reset();
    host.refinement_progress.reset();
    host.show_refinement_progress_in_overlay = false;
    return host.transition(core::SessionState::Completed, kNoSpeechText);
}

std::string completion_sentence(RefinementOutcome const& outcome, Settings const& settings)
{
    if (outcome.warning)
        return *outcome.warning;
    if (outcome.model_fallback)
        return fmt::format("{}额度暂不可用，已由 GPT-5.3 Codex Spark 整理完成。", label(settings.codexModel));
    return fmt::format("{}完成。", label(outcome.provider));
}

// The status line of the refiner the settings choose, which need not be
// the one that just ran.
void show_refiner_status(Host& host, AppState const& state, RefinementOutcome const& outcome, Settings const& settings)
{
    auto availability = state.refinement_pipeline.availability(settings.textRefinerProvider);
    host.text_refiner_available = !outcome.warning && availability.available;
    if (outcome.warning)
        host.text_refiner_message = *outcome.warning;
    else if (outcome.model_fallback)
        host.text_refiner_message = fmt::format("{}额度暂不可用；本次已自动使用 GPT-5.3 Codex Spark。", label(settings.codexModel));
    else
        host.text_refiner_message = std::move(availability.message);
}

LatestResult latest_result_of(core::TranscriptionInfo const& transcription, std::string const& uncleaned, RefinementOutcome const& outcome, std::string_view source)
{
    return {
        .recognition = {
            .finalText = outcome.text,
            .rawText = uncleaned,
            .wasCleaned = outcome.text != uncleaned,
            .language = transcription.language,
            .source = std::string(source),
            .durationSeconds = transcription.duration_seconds,
            .latencySeconds = transcription.latency_seconds,
            .refinementProvider = outcome.provider,
            .semanticRefined = outcome.semantic_refined,
            .refinementLatencySeconds = outcome.latency_seconds,
            .refinementModel = outcome.model,
            .refinementModelFallback = outcome.model_fallback,
        },
        .refinementWarning = outcome.warning,
        .engine = transcription.engine,
    };
}

HistoryEntry history_entry_of(LatestResult const& result)
{
    return { .id = make_record_id("history"), .recognition = result.recognition, .timestamp = now_millis() };
}

// The error text when the entry could not be kept; none when it was kept
// or history is switched off.
std::optional<std::string> record_history(AppState& state, LatestResult const& result)
{
    auto recorded = state.repository_state.with_locked([&](RepositoryState& current) -> std::optional<std::string> {
        if (!current.repository)
            return current.unavailable_text();
        if (auto written = current.repository->record_history(history_entry_of(result)); !written)
            return written.error().text();
        return std::nullopt;
    });
    if (!recorded)
        return "识别完成，但无法保存本地历史。";
    return std::move(*recorded);
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}

Result<void> complete_transcription(platform::Shell& app, AppState& state, Host& host, core::TranscriptionInfo transcription, CompletionRequest const& request)
{
    auto const cancel_requested = [&] {
        return request.from_dictation && state.dictation_phase.phase_of(request.generation) == DictationPhase::CancelRequested;
    };
    auto const cancelled_ending = [&]() -> Result<void> {
        apply_cancelled_dictation_status(host);
        emit_status(app, host);
        return {};
    };

    if (cancel_requested())
        return cancelled_ending();

    auto const preferences = repository_preferences(state);
    auto const& settings = preferences.settings;
    auto const& dictionary = preferences.dictionary->entries;

    if (!has_recognized_speech(transcription.text) || is_dictionary_instruction(transcription.text, dictionary))
        return no_speech_ending(host);

    std::string uncleaned = transcription.text;
    std::string cleaned = transcription.text;
    if (request.refine) {
        auto result = clean(transcription.text, settings, preferences.dictionary->cleanup);
        uncleaned = std::move(result.original);
        cleaned = std::move(result.cleaned);
    }
    if (!has_recognized_speech(cleaned))
        return no_speech_ending(host);

    auto const provider = request.refine ? settings.textRefinerProvider : TextRefinerProvider::LocalRules;
    bool const chatgpt = provider == TextRefinerProvider::ChatGptWeb;
    host.show_refinement_progress_in_overlay = chatgpt;
    if (!chatgpt)
        host.refinement_progress.reset();

    TRY(host.transition(core::SessionState::Rewriting, std::string(rewriting_message(provider))));
    if (chatgpt)
        start_refinement_progress(host);
    emit_status(app, host);
    auto const refinement_start = Clock::now();

    RefinementRequest refinement {
        .progress = nullptr,
        .cancelled = nullptr,
        .text = cleaned,
        .language = transcription.language,
        .codex_effort = settings.codexReasoningEffort,
        .codex_model = settings.codexModel,
        .codex_speed = settings.codexSpeed,
    };
    if (chatgpt) {
        refinement.progress = [&](RefinementProgressUpdate update) {
            if (cancel_requested())
                return;
            apply_refinement_progress(host, update);
            emit_status(app, host);
        };
    }
    if (request.from_dictation)
        refinement.cancelled = cancel_requested;
    auto const outcome = state.refinement_pipeline.refine(provider, refinement);

    if (request.from_dictation) {
        // The one point after which a cancel is refused: exactly one of
        // this swap and the cancel request's wins.
        if (cancel_requested() || !state.dictation_phase.swap(request.generation, DictationPhase::Active, DictationPhase::Committing))
            return cancelled_ending();
        host.cancel_available = false;
        host.escape_cancel_registered = false;
        disable_escape_cancel_shortcut(app);
    }

    auto const sentence = completion_sentence(outcome, settings);
    show_refiner_status(host, state, outcome, settings);
    if (chatgpt && outcome.provider != TextRefinerProvider::ChatGptWeb && outcome.warning) {
        host.offer_overlay_action(overlay_action_for_chatgpt_message(*outcome.warning));
        host.overlay_action_attached = host.overlay_action.has_value();
    } else {
        host.overlay_action.reset();
        host.overlay_action_attached = false;
    }
    host.latest_result = latest_result_of(transcription, uncleaned, outcome, request.source);

    TRY(host.transition(core::SessionState::Completed, fmt::format("{} 识别结果已保留在本机。", sentence)));

    if (request.insert) {
        host.insertion = copy_and_maybe_paste(app, host.latest_result->recognition.finalText, request.auto_paste ? AutoPaste::Yes : AutoPaste::No, request.insertion_target);
        host.message = fmt::format("{} {}", sentence, host.insertion->message);
    } else {
        host.insertion.reset();
    }

    if (request.record_history) {
        if (auto failed = record_history(state, *host.latest_result)) {
            host.persistence_message = *failed;
            host.message = host.insertion ? fmt::format("{} 本地历史未保存：{}", host.insertion->message, *failed) : fmt::format("识别完成，但本地历史未保存：{}", *failed);
        }
    }

    if (chatgpt) {
        // The progress operations write their own sentences; the message
        // of the steps above is the one to keep.
        auto kept = host.message;
        auto const elapsed = seconds_since(refinement_start);
        if (outcome.provider == TextRefinerProvider::ChatGptWeb)
            apply_refinement_progress(host, { .stage = RefinementStage::Completed, .seconds = elapsed });
        else
            fail_refinement_progress(host, outcome.warning.value_or("ChatGPT 对话整理没有返回有效结果。"), elapsed);
        host.message = std::move(kept);
        emit_status(app, host);
    }
    return {};
}

}
