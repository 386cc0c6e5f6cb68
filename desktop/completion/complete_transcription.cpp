/*
 * Takes a recognised text through cleaning, refinement, commit and delivery, and gathers the
 * outcome in a `Completion`. The helpers at the top each build one text or record, or make one
 * change to the Host; `complete_transcription` fixes their order. Cancelled and no-speech runs
 * leave early, before a result is stored. After the commit the result is shown first, then copied
 * and written to the history, and the final message is shown last because it depends on how those
 * two went.
 */
#include "desktop/completion/complete_transcription.h"

#include "core/cleanup.h"
#include "core/text.h"
#include "desktop/chatgpt_bridge/refinement_stage.h"
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/repository/recognized_speech.h"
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
#include "desktop/state/flow_views.h"
#include "desktop/state/host_scope.h"
#include "desktop/state/refinement_progress.h"
#include "desktop/state/repository_preferences.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>
#include <span>

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Local rules leave the switch for the last return, so any provider value gets a sentence.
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
    // With no dictionary entries an arrow is ordinary text and is kept.
    if (dictionary.empty())
        return false;
    constexpr std::array<std::string_view, 4> kArrows { "=>", "->", "→", "⇒" };
    if (std::ranges::none_of(kArrows, [&](std::string_view arrow) { return text.find(arrow) != std::string_view::npos; }))
        return false;
    // An arrow alone is not enough to discard the text: it must also have no context tokens left
    // or count as dictionary-only.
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

// The no-speech ending: nothing refined, the previous result kept.
Result<void> show_no_speech(Host& host)
{
    host.insertion.reset();
    host.refinement_progress.reset();
    host.show_refinement_progress_in_overlay = false;
    return host.transition(core::SessionState::Completed, kNoSpeechText);
}

// The refiner in use on show: its sentence, and the ChatGPT progress.
Result<void> enter_rewriting(Host& host, TextRefinerProvider provider)
{
    bool const chatgpt = provider == TextRefinerProvider::ChatGptWeb;
    host.show_refinement_progress_in_overlay = chatgpt;
    // Progress left from an earlier ChatGPT run would otherwise stay on the Host during a run that
    // reports none.
    if (!chatgpt)
        host.refinement_progress.reset();
    TRY(host.transition(core::SessionState::Rewriting, std::string(rewriting_message(provider))));
    // Started only once the session has moved to rewriting; a refused transition returns before
    // this.
    if (chatgpt)
        start_refinement_progress(host);
    return {};
}

// A warning outranks the model fallback, and the fallback outranks the plain sentence, so a run
// with both a warning and a fallback shows the warning alone.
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
void set_refiner_status(Completion& completion, CompletionView const& view, RefinementOutcome const& outcome, Settings const& settings)
{
    // Asked for the provider in the settings, not `outcome.provider`. When a request without
    // `refine` runs the local rules while the settings choose ChatGPT, the line still speaks of
    // ChatGPT. A warning marks the refiner unavailable whatever its availability says.
    auto availability = view.refinement_pipeline.availability(settings.textRefinerProvider);
    completion.text_refiner_available = !outcome.warning && availability.available;
    if (outcome.warning)
        completion.text_refiner_message = *outcome.warning;
    else if (outcome.model_fallback)
        completion.text_refiner_message = fmt::format("{}额度暂不可用；本次已自动使用 GPT-5.3 Codex Spark。", label(settings.codexModel));
    else
        completion.text_refiner_message = std::move(availability.message);
}

// `wasCleaned` compares the delivered text with the text before cleaning, so it is also true when
// cleaning changed nothing and only the refiner did.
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

// The refined result on show and the session completed; a refused move
// leaves the new result in place, copied and kept nowhere.
Result<void> show_result(Host& host, Completion const& completion)
{
    host.text_refiner_available = completion.text_refiner_available;
    host.text_refiner_message = completion.text_refiner_message;
    if (completion.overlay_action) {
        host.offer_overlay_action(completion.overlay_action);
        // Taken from what the Host holds after the offer, not from what was offered.
        host.overlay_action_attached = host.overlay_action.has_value();
    } else {
        host.overlay_action.reset();
        host.overlay_action_attached = false;
    }
    host.latest_result = completion.result;
    return host.transition(core::SessionState::Completed, completion.message);
}

// What copying and keeping the text answered.
void show_delivery(Host& host, Completion const& completion)
{
    host.insertion = completion.insertion;
    host.message = completion.message;
    // Written only on a failure; otherwise the earlier persistence message stays.
    if (completion.history_failure)
        host.persistence_message = *completion.history_failure;
}

// The ChatGPT progress ends completed or failed. The progress operations
// write their own sentences; the delivery's message is the one to keep.
void close_chatgpt_progress(Host& host, RefinementOutcome const& outcome, double elapsed)
{
    auto kept = host.message;
    // The provider that really produced the text decides: ChatGPT was chosen, but if another
    // refiner had to step in, its progress ends as failed, with the warning as the reason when
    // there is one.
    if (outcome.provider == TextRefinerProvider::ChatGptWeb)
        apply_refinement_progress(host, { .stage = RefinementStage::Completed, .seconds = elapsed });
    else
        fail_refinement_progress(host, outcome.warning.value_or("ChatGPT 对话整理没有返回有效结果。"), elapsed);
    host.message = std::move(kept);
}

HistoryEntry history_entry_of(LatestResult const& result)
{
    return { .id = make_record_id("history"), .recognition = result.recognition, .timestamp = now_millis() };
}

// The error text when the entry could not be kept; none when it was kept
// or history is switched off.
std::optional<std::string> record_history(RepositoryView stored, LatestResult const& result)
{
    // Two layers of failure: the outer result says the locked call itself failed, the optional
    // inside carries the repository's own error text. An empty optional is the success case.
    auto recorded = stored.repository_state.with_locked([&](RepositoryState& current) -> std::optional<std::string> {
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

// Measured on the steady clock, so a change of the system time does not distort it.
double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}

Result<Completion> complete_transcription(HostScope const& host, CompletionView const& view, core::TranscriptionInfo transcription, CompletionRequest const& request)
{
    // False for anything but a dictation, so audio files and the self test cannot end as
    // cancelled. The generation ties the question to this dictation and not to a later one.
    auto const cancel_requested = [&] {
        return request.from_dictation && view.dictation_phase.phase_of(request.generation) == DictationPhase::CancelRequested;
    };
    auto const cancelled_ending = [&]() -> Result<Completion> {
        host.apply(apply_cancelled_dictation_status);
        return Completion { .ending = CompletionEnding::Cancelled };
    };
    auto const no_speech_ending = [&]() -> Result<Completion> {
        // Uses `change`, which leaves showing the status to the caller, while the cancelled ending
        // uses `apply` and shows it itself.
        TRY(host.change(show_no_speech));
        return Completion { .ending = CompletionEnding::NoSpeech };
    };

    if (cancel_requested())
        return cancelled_ending();

    // One snapshot serves the whole run. `settings` and `dictionary` refer into it, so it must
    // stay alive until the function returns.
    auto const preferences = repository_preferences(view.repository);
    auto const& settings = preferences.settings;
    auto const& dictionary = preferences.dictionary->entries;

    if (!has_recognized_speech(transcription.text) || is_dictionary_instruction(transcription.text, dictionary))
        return no_speech_ending();

    // Without `refine` both stay equal to the transcription. With it, `uncleaned` becomes the raw
    // text of the result and `cleaned` goes to the refiner.
    std::string uncleaned = transcription.text;
    std::string cleaned = transcription.text;
    if (request.refine) {
        auto result = clean(transcription.text, settings, preferences.dictionary->cleanup);
        uncleaned = std::move(result.original);
        cleaned = std::move(result.cleaned);
    }
    // Checked again because cleaning can empty a text that passed the first check, for instance
    // one made only of filler words.
    if (!has_recognized_speech(cleaned))
        return no_speech_ending();

    auto const provider = request.refine ? settings.textRefinerProvider : TextRefinerProvider::LocalRules;
    bool const chatgpt = provider == TextRefinerProvider::ChatGptWeb;
    // A failure here returns before the refiner is called, so no result has been stored.
    TRY(host.apply_unless_refused([&](Host& shown) { return enter_rewriting(shown, provider); }));
    auto const refinement_start = Clock::now();

    // Both callbacks start as null: progress is set only for ChatGPT, the cancel check only for a
    // dictation.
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
        // Updates arriving after a cancel are dropped, so they do not overwrite the status. The
        // callback captures locals by reference and is valid only during this call.
        refinement.progress = [&](RefinementProgressUpdate update) {
            if (cancel_requested())
                return;
            host.apply([&](Host& shown) { apply_refinement_progress(shown, update); });
        };
    }
    if (request.from_dictation)
        refinement.cancelled = cancel_requested;
    auto const outcome = view.refinement_pipeline.refine(provider, refinement);

    // The swap succeeds only from `Active`. If a cancel arrives between the check and the swap,
    // the phase is no longer `Active`, the swap fails, and the refined text is dropped before
    // anything is stored or copied.
    if (request.from_dictation) {
        // The one point after which a cancel is refused: exactly one of
        // this swap and the cancel request's wins.
        if (cancel_requested() || !view.dictation_phase.swap(request.generation, DictationPhase::Active, DictationPhase::Committing))
            return cancelled_ending();
        // Withdrawn only after the commit, because until then a cancel could still be honoured.
        host.change([&](Host& shown) { withdraw_cancel_offer(host.app(), shown); });
    }

    Completion completion {
        .ending = CompletionEnding::Delivered,
        .result = latest_result_of(transcription, uncleaned, outcome, request.source),
        .sentence = completion_sentence(outcome, settings),
    };
    set_refiner_status(completion, view, outcome, settings);
    // A prompt needs all three: ChatGPT was chosen, another refiner supplied the text, and there
    // is a warning to derive the action from.
    if (chatgpt && outcome.provider != TextRefinerProvider::ChatGptWeb && outcome.warning)
        completion.overlay_action = overlay_action_for_chatgpt_message(*outcome.warning);
    // The message for a run that copies nothing; the steps below replace it as they learn more.
    completion.message = fmt::format("{} 识别结果已保留在本机。", completion.sentence);
    TRY(host.change([&](Host& shown) { return show_result(shown, completion); }));

    if (request.insert) {
        completion.insertion = copy_and_maybe_paste(host.app(), completion.text(), request.auto_paste ? AutoPaste::Yes : AutoPaste::No, request.insertion_target);
        // Keeps the refiner's sentence and replaces the part about the text staying on this
        // machine with what the insertion answered.
        completion.message = fmt::format("{} {}", completion.sentence, completion.insertion->message);
    }
    if (request.record_history) {
        completion.history_failure = record_history(view.repository, completion.result);
        if (completion.history_failure) {
            auto const& failed = *completion.history_failure;
            // A history failure replaces the whole message, the refiner's sentence included. With
            // insertion message M and failure F it reads "M 本地历史未保存：F"; without an insertion it is
            // "识别完成，但本地历史未保存：F". The text itself still counts as delivered.
            completion.message = completion.insertion ? fmt::format("{} 本地历史未保存：{}", completion.insertion->message, failed) : fmt::format("识别完成，但本地历史未保存：{}", failed);
        }
    }
    // Second change of the Host for the same result: the first made it visible, this one adds how
    // the delivery went.
    host.change([&](Host& shown) { show_delivery(shown, completion); });

    // Comes after the delivery is shown, so the message that closing the progress saves and puts
    // back is the final one. Tests the chosen provider, since the progress was started for it even
    // if another refiner finished the text.
    if (chatgpt) {
        auto const elapsed = seconds_since(refinement_start);
        host.apply([&](Host& shown) { close_chatgpt_progress(shown, outcome, elapsed); });
    }
    return completion;
}

}
