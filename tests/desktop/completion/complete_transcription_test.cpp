// The completion step with its three callers' requests, over the real
// local rules, scripted ChatGPT and app-server refiners, the fake
// clipboard and key simulator, and a real data file.
#include "desktop/completion/cancelled_dictation.h"
#include "desktop/completion/complete_transcription.h"
#include "desktop/dictation/dictation_steps.h"
#include "desktop/records/result.h"
#include "desktop/state/host_scope.h"
#include "desktop/state/refinement_progress.h"
#include "desktop/state/repository_preferences.h"
#include "support/dictation_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace desktop {
namespace {

using dictation_test::DictationFixture;

// The fixed duration of 1.5 seconds and the engine name are checked again in the stored result and
// history, so changing them here breaks those tests.
core::TranscriptionInfo transcription_of(std::string text)
{
    return { .text = std::move(text), .language = "zh", .duration_seconds = 1.5, .latency_seconds = 0.25, .engine = "mlx" };
}

// The completion step inside a scope of the fixture's Host, as its flows
// run it.
Result<Completion> complete_in(DictationFixture& fixture, std::string text, CompletionRequest const& request)
{
    // The scope ends when this function returns, after the answer is built, so a test can read the
    // Host's status right after the call.
    auto host = HostScope::lock(fixture.app.shell, fixture.state->host_door());
    return complete_transcription(*host, CompletionView::of(*fixture.state), transcription_of(std::move(text)), request);
}

// Drops the value so that a test can compare success or failure directly with an expected
// Result<void>, without building a Completion.
Result<void> without_value(Result<Completion> const& done)
{
    if (!done)
        return std::unexpected(done.error());
    return {};
}

// Carries no generation. A test that needs a running dictation copies this constant and fills in
// the value that dictation_phase.begin() gives, as dictation() does.
CompletionRequest const kDictation {
    .source = "麦克风 · 实时",
    .insertion_target = std::nullopt,
    .insert = true,
    .auto_paste = true,
    .record_history = true,
    .refine = true,
    .from_dictation = true,
};
// Asks for refining and history but leaves insertion out, so the clipboard must stay untouched.
CompletionRequest const kAudioFile { .source = "音频文件", .record_history = true, .refine = true };
// Names just its source. The remaining steps stay at the request's defaults, and the self-test
// below expects no clean-up, no copy and no history entry from them.
CompletionRequest const kSelfTest { .source = "自检" };

// Keeps one started application whose session is in Transcribing, the state from which the tests
// run the completion step.
class CompleteTranscription : public ::testing::Test {
protected:
    // Local rules are the default because they need no scripted answer. A test that wants another
    // refiner passes settings with a different provider.
    void start(Settings settings = dictation_test::local_rules_settings(), std::vector<DictionaryEntry> dictionary = {})
    {
        f.start(std::move(settings), std::move(dictionary));
        set_transcribing();
    }

    // Sets the state directly instead of walking through a recording. A second completion on the
    // same application needs this again, because the first one leaves the session in Completed.
    void set_transcribing() { app_test::set_session_state(*f.state, core::SessionState::Transcribing); }

    // A dictation's request, with the phase of a running dictation.
    CompletionRequest dictation()
    {
        auto request = kDictation;
        // Begins a new phase on each call, so a test takes the request once and reuses it.
        request.generation = *f.state->dictation_phase.begin();
        return request;
    }

    Result<void> complete(std::string text, CompletionRequest const& request) { return without_value(complete_in(f, std::move(text), request)); }

    // An empty optional means that nothing was copied, which differs from a copied empty text.
    std::optional<std::string> clipboard() const { return f.app.clipboard->text_for_testing(); }

    DictationFixture f;
};

TEST_F(CompleteTranscription, ADictationIsCleanedCopiedPastedKeptAndCommitted)
{
    start();
    auto request = dictation();
    // The filler at the front is removed and the repeated word is merged, giving "今天 天气很好". The
    // raw text keeps the recognised wording beside it.
    ASSERT_TRUE(complete("嗯 今天 今天 天气很好", request));

    auto const status = f.status();
    EXPECT_EQ(status.sessionState, core::SessionState::Completed);
    ASSERT_TRUE(status.latestResult);
    EXPECT_EQ(status.latestResult->recognition.finalText, "今天 天气很好");
    EXPECT_EQ(status.latestResult->recognition.rawText, "嗯 今天 今天 天气很好");
    EXPECT_TRUE(status.latestResult->recognition.wasCleaned);
    EXPECT_EQ(status.latestResult->recognition.source, "麦克风 · 实时");
    EXPECT_EQ(status.latestResult->engine, "mlx");
    EXPECT_EQ(status.latestResult->recognition.refinementProvider, TextRefinerProvider::LocalRules);
    // The sentence joins the refiner's part and the insertion's part with a space; the insertion
    // field repeats the second part alone.
    EXPECT_EQ(status.message, "本地规则整理完成。 已复制，并粘贴到刚才保持焦点的应用。");
    EXPECT_EQ(status.insertion, (InsertionOutcome { .state = InsertionState::Pasted, .message = "已复制，并粘贴到刚才保持焦点的应用。" }));
    EXPECT_EQ(clipboard(), "今天 天气很好");
    EXPECT_EQ(f.app.keys.events_for_testing().size(), 3u) << "Control, V, Control";

    auto const history = f.history();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_TRUE(history[0].id.starts_with("history-"));
    EXPECT_EQ(history[0].recognition.finalText, "今天 天气很好");
    EXPECT_EQ(history[0].recognition.source, "麦克风 · 实时");
    EXPECT_EQ(history[0].recognition.durationSeconds, 1.5);

    // The phase stays at Committing with the same generation: the completion step does not end the
    // phase, and from this point the dictation can no longer be cancelled.
    EXPECT_EQ(f.state->dictation_phase.load(), (DictationPhaseValue { .generation = request.generation, .phase = DictationPhase::Committing }));
    EXPECT_FALSE(status.cancelAvailable);
    auto const messages = f.messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "正在应用本地规则整理识别结果…") << "one emission on entering rewriting; the caller emits the end";
}

// The flows read what was delivered from the answer: it is the text the
// clipboard, the history and the Host got, not a copy that could differ.
TEST_F(CompleteTranscription, TheAnswerCarriesTheTextItCopiedKeptAndShowed)
{
    start();
    // Uses complete_in directly, because complete() would drop the Completion that is compared
    // here.
    auto done = complete_in(f, "嗯 今天 今天 天气很好", dictation());
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->ending, CompletionEnding::Delivered);
    EXPECT_EQ(done->text(), "今天 天气很好");
    EXPECT_EQ(clipboard(), done->text());
    auto const history = f.history();
    ASSERT_EQ(history.size(), 1u);
    // The whole recognition record is compared, so a field that differs between history and answer
    // fails the test, not just a different text.
    EXPECT_EQ(history[0].recognition, done->result.recognition);
    auto const status = f.status();
    EXPECT_EQ(status.latestResult, done->result);
    EXPECT_EQ(status.insertion, done->insertion);
    EXPECT_EQ(status.message, done->message);
    EXPECT_EQ(done->history_failure, std::nullopt);
}

// Having no speech and being cancelled are both successful answers, told apart by the ending and
// not by an error.
TEST_F(CompleteTranscription, TheAnswerSaysHowTheCompletionEnded)
{
    struct Case {
        char const* name;
        std::string text;
        bool cancel_first;
        CompletionEnding ending;
    };
    // The list type is written out because a range-for cannot deduce it from nested braces.
    for (auto const& c : std::initializer_list<Case> {
             { "a text", "一段 文字", false, CompletionEnding::Delivered },
             { "no speech", "，。", false, CompletionEnding::NoSpeech },
             { "a cancel first", "一段 文字", true, CompletionEnding::Cancelled },
         }) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so an earlier copy cannot remain on the clipboard and
        // each run begins its own phase.
        DictationFixture g;
        g.start();
        app_test::set_session_state(*g.state, core::SessionState::Transcribing);
        auto request = kDictation;
        request.generation = *g.state->dictation_phase.begin();
        if (c.cancel_first) {
            // The callback does nothing and reports success. The cancel is already requested when
            // the step starts, so even a text with real words must not be delivered.
            ASSERT_TRUE(request_dictation_cancel(g.app.shell, *g.state, [](platform::Shell&, DictationGeneration) -> core::ErrorOr<void> { return {}; }));
        }
        auto done = complete_in(g, c.text, request);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(done->ending, c.ending);
        // The clipboard is filled for the delivered case alone; the other two endings must leave
        // it empty.
        EXPECT_EQ(g.app.clipboard->text_for_testing(), c.ending == CompletionEnding::Delivered ? std::optional<std::string>(done->text()) : std::nullopt);
    }
}

// Text can count as no speech in several ways: it has punctuation or arrows only, it consists of
// fillers, or it repeats a dictionary entry as "spoken -> replacement". The second case matches
// the entry from Alpha to Beta exactly.
TEST_F(CompleteTranscription, TextsWithoutSpeechEndWithoutRefiningCopyingOrKeeping)
{
    struct Case {
        char const* name;
        std::string text;
        std::vector<DictionaryEntry> dictionary;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "punctuation only", "，。！？ ...", {} },
             { "a dictionary instruction", "Alpha -> Beta", { { .id = "d1", .spoken = "Alpha", .replacement = "Beta" } } },
             { "an arrow and no words", "→ ⇒", { { .id = "d1", .spoken = "Alpha", .replacement = "Beta" } } },
             { "fillers only", "嗯 呃 um 。", {} },
         }) {
        SCOPED_TRACE(c.name);
        DictationFixture g;
        g.start(dictation_test::local_rules_settings(), c.dictionary);
        // An earlier result is planted to prove that the no-speech ending leaves the last real
        // result on display instead of clearing it.
        LatestResult const previous { .recognition = { .finalText = "上一次", .source = "自检" } };
        {
            // Result and state are set under one lock, and the block releases it before the
            // completion step locks the Host.
            auto host = g.state->host.lock();
            (*host)->latest_result = previous;
            (*host)->force_session_state_unchecked(core::SessionState::Transcribing);
        }
        {
            auto done = complete_in(g, c.text, kDictation);
            ASSERT_TRUE(done) << done.error();
        }
        auto const status = g.status();
        EXPECT_EQ(status.sessionState, core::SessionState::Completed);
        EXPECT_EQ(status.message, kNoSpeechText);
        EXPECT_EQ(status.latestResult, previous);
        EXPECT_EQ(status.insertion, std::nullopt);
        EXPECT_EQ(g.app.clipboard->text_for_testing(), std::nullopt);
        EXPECT_TRUE(g.history().empty());
        EXPECT_TRUE(g.app.statuses().empty()) << "the no-speech ending emits nothing";
    }
}

// The extra word "gamma" makes the text more than a restated dictionary entry, so it is treated as
// speech and yields a result.
TEST_F(CompleteTranscription, AnArrowBesideAWordOutsideTheDictionaryGoesOnToCleanUp)
{
    start(dictation_test::local_rules_settings(), { { .id = "d1", .spoken = "Alpha", .replacement = "Beta" } });
    ASSERT_TRUE(complete("Alpha -> Beta gamma", kAudioFile));
    EXPECT_EQ(f.status().sessionState, core::SessionState::Completed);
    ASSERT_TRUE(f.status().latestResult);
    EXPECT_EQ(f.status().latestResult->recognition.rawText, "Alpha -> Beta gamma");
}

// Guards the prepared dictionary against going stale: after each kind of change the next
// completion must use the new pairs, while a change elsewhere in the data file must not cause a
// new preparation.
TEST_F(CompleteTranscription, TheCleanUpFollowsEveryChangeOfTheDictionary)
{
    start(dictation_test::local_rules_settings(), { { .id = "d1", .spoken = "欧凯", .replacement = "OK" } });
    // Returns to Transcribing before each run, since the previous one ended in Completed. The
    // placeholder text turns an absent result into a readable mismatch.
    auto cleaned = [&](std::string text) -> std::string {
        set_transcribing();
        EXPECT_TRUE(complete(std::move(text), kAudioFile));
        auto const status = f.status();
        return status.latestResult ? status.latestResult->recognition.finalText : std::string("(no result)");
    };
    // Holds the repository lock just for the change; it is released when the lambda returns,
    // before the next completion reads the dictionary. The assertions leave the lambda and not the
    // test.
    auto change = [&](auto&& operation) {
        auto current = f.state->repository_state.lock();
        ASSERT_TRUE(current);
        ASSERT_TRUE(operation(*(*current)->repository));
    };

    // Contains the spoken forms of the later steps from the beginning, so each step changes a
    // visible part of the same sentence.
    std::string const text = "这样欧凯吗 用大模型";
    EXPECT_EQ(cleaned(text), "这样OK吗 用大模型");
    // Keeping the history entry changes the data file but not the
    // dictionary: the same preparation serves the next text.
    auto const kept = repository_preferences(*f.state).dictionary;
    // The first run has added a history entry by now, so this one runs against a changed data
    // file.
    EXPECT_EQ(cleaned(text), "这样OK吗 用大模型");
    EXPECT_EQ(repository_preferences(*f.state).dictionary, kept);

    struct Step {
        char const* what;
        std::function<bool(JsonRepository&)> operation;
        std::string cleaned;
    };
    // The steps build on one another, so their order matters. The edit turns 欧凯 into okay, the
    // addition turns 大模型 into LLM, and the import turns 这样 into So, giving "Sookay吗 用LLM".
    // Deleting d1 then brings 欧凯 back while the other two pairs stay.
    std::vector<Step> const steps {
        { "edit", [](JsonRepository& r) { return r.update_dictionary("d1", "欧凯", "okay").has_value(); }, "这样okay吗 用大模型" },
        { "add", [](JsonRepository& r) { return r.add_dictionary("大模型", "LLM").has_value(); }, "这样okay吗 用LLM" },
        { "import", [](JsonRepository& r) { return r.import_dictionary_text("txt", "这样\tSo").has_value(); }, "Sookay吗 用LLM" },
        { "delete", [](JsonRepository& r) { return r.delete_dictionary("d1").value_or(false); }, "So欧凯吗 用LLM" },
    };
    for (Step const& step : steps) {
        change(step.operation);
        EXPECT_EQ(cleaned(text), step.cleaned) << "after the " << step.what;
        // The result is the one the stored pairs give without any cache.
        auto const stored = repository_preferences(*f.state).dictionary->entries;
        std::vector<core::DictionaryReplacement> pairs;
        for (auto const& entry : stored)
            pairs.push_back({ .from = entry.spoken, .to = entry.replacement });
        // Options and filler words have to match the settings the fixture was started with,
        // otherwise this direct call could differ from the completion for reasons unrelated to the
        // dictionary.
        auto const bare = core::cleanup_text_with_fillers(text, { .enabled = true, .remove_fillers = true, .remove_repetitions = true, .spoken_punctuation = true }, pairs, Settings::defaults().fillerWords);
        EXPECT_EQ(bare.cleaned, step.cleaned) << "after the " << step.what;
    }
}

TEST_F(CompleteTranscription, TheSelfTestIsNeitherRefinedCopiedNorKept)
{
    auto settings = dictation_test::local_rules_settings();
    // An app-server refiner is configured so that its count of zero is meaningful: it is skipped
    // because the request does not ask for refining, not because local rules were chosen.
    settings.textRefinerProvider = TextRefinerProvider::CodexAppServer;
    start(settings);
    // The text holds a filler and a repetition that clean-up would remove, so finding it unchanged
    // proves that clean-up did not run.
    ASSERT_TRUE(complete("嗯 自检 自检", kSelfTest));
    auto const status = f.status();
    ASSERT_TRUE(status.latestResult);
    EXPECT_EQ(status.latestResult->recognition.finalText, "嗯 自检 自检") << "no clean-up";
    // The record names local rules although another provider is configured, because that provider
    // did no work on this text.
    EXPECT_EQ(status.latestResult->recognition.refinementProvider, TextRefinerProvider::LocalRules);
    EXPECT_EQ(status.latestResult->recognition.source, "自检");
    EXPECT_EQ(f.codex->refined, 0);
    EXPECT_EQ(status.insertion, std::nullopt);
    EXPECT_EQ(clipboard(), std::nullopt);
    EXPECT_TRUE(f.history().empty());
    EXPECT_EQ(status.message, "本地规则整理完成。 识别结果已保留在本机。");
}

TEST_F(CompleteTranscription, AnAudioFileIsKeptButNotCopied)
{
    start();
    {
        // An outcome from an earlier run is planted, since the step has to clear it; otherwise an
        // audio file would appear to have been copied.
        auto host = f.state->host.lock();
        (*host)->insertion = InsertionOutcome { .state = InsertionState::CopiedOnly, .message = "上一次的复制" };
    }
    ASSERT_TRUE(complete("一段 音频", kAudioFile));
    EXPECT_EQ(f.status().insertion, std::nullopt);
    EXPECT_EQ(clipboard(), std::nullopt);
    ASSERT_EQ(f.history().size(), 1u);
    EXPECT_EQ(f.history()[0].recognition.source, "音频文件");
}

TEST_F(CompleteTranscription, TheHistoryStepReportsWhyNothingWasKept)
{
    // History switched off: no entry and no error.
    {
        // With history off, the missing entry is the user's choice, so neither the message nor
        // persistenceMessage mentions it.
        auto settings = dictation_test::local_rules_settings();
        settings.historyEnabled = false;
        start(settings);
        ASSERT_TRUE(complete("不保存", dictation()));
        EXPECT_TRUE(f.history().empty());
        EXPECT_EQ(f.status().message, "本地规则整理完成。 已复制，并粘贴到刚才保持焦点的应用。");
        EXPECT_EQ(f.status().persistenceMessage, std::nullopt);
    }
    // A poisoned repository lock, with and without an insertion.
    for (auto const* request : { &kDictation, &kAudioFile }) {
        DictationFixture g;
        g.start();
        // Poisoned after the start, so the application itself comes up normally and just the
        // completion meets the broken lock.
        g.state->repository_state.poison_for_testing();
        app_test::set_session_state(*g.state, core::SessionState::Transcribing);
        // Copied because the constants are shared by other tests and the dictation needs a
        // generation of its own.
        auto asked = *request;
        if (asked.from_dictation)
            asked.generation = *g.state->dictation_phase.begin();
        ASSERT_TRUE(complete_in(g, "锁坏了", asked));
        auto const status = g.status();
        // persistenceMessage holds the bare reason in both runs. The message places it after the
        // insertion outcome if there was one, and otherwise after a sentence saying that
        // recognition finished.
        EXPECT_EQ(status.persistenceMessage, "识别完成，但无法保存本地历史。");
        if (request->insert)
            EXPECT_EQ(status.message, "已复制，并粘贴到刚才保持焦点的应用。 本地历史未保存：识别完成，但无法保存本地历史。");
        else
            EXPECT_EQ(status.message, "识别完成，但本地历史未保存：识别完成，但无法保存本地历史。");
        EXPECT_EQ(status.sessionState, core::SessionState::Completed) << "the step still succeeds";
    }
}

// Losing the history must not lose the text: the step succeeds without a repository and repeats
// the reason given when the file was opened.
TEST_F(CompleteTranscription, ARepositoryThatDidNotOpenAnswersItsReason)
{
    dictation_test::DictationFixture g;
    test_support::write_model_directory(g.worker.model_dir());
    // Started directly instead of through start(), because the open error has to be passed in. The
    // pipeline holds no refiners, and the completion still ends with a result.
    g.state = g.app.start_with(RefinementPipeline::with_refiners({}), "数据文件已损坏", g.worker.config());
    app_test::set_session_state(*g.state, core::SessionState::Transcribing);
    ASSERT_TRUE(complete_in(g, "没有仓库", kAudioFile));
    EXPECT_EQ(g.status().message, "识别完成，但本地历史未保存：数据文件已损坏");
    EXPECT_EQ(g.status().persistenceMessage, "数据文件已损坏");
}

TEST_F(CompleteTranscription, TheSparkFallbackNamesTheConfiguredModel)
{
    auto settings = dictation_test::local_rules_settings();
    settings.textRefinerProvider = TextRefinerProvider::CodexAppServer;
    settings.codexModel = CodexModel::Gpt56Terra;
    start(settings);
    // The script answers with a different model from the configured one and sets the fallback
    // flag, as happens when the configured model has no quota left.
    f.codex->answer_with([](RefinementRequest const& request) -> Result<RefinerResult, RefinerError> {
        return RefinerResult { .text = std::string(request.text) + "。", .model = CodexModel::Gpt53CodexSpark, .model_fallback = true };
    });
    ASSERT_TRUE(complete("额度 用完", kAudioFile));
    auto const status = f.status();
    // The sentence needs both names: the unavailable model comes from the settings, the one that
    // did the work from the answer.
    EXPECT_EQ(status.message, "GPT-5.6 Terra额度暂不可用，已由 GPT-5.3 Codex Spark 整理完成。 识别结果已保留在本机。");
    EXPECT_EQ(status.textRefinerMessage, "GPT-5.6 Terra额度暂不可用；本次已自动使用 GPT-5.3 Codex Spark。");
    EXPECT_TRUE(status.textRefinerAvailable);
    ASSERT_TRUE(status.latestResult);
    EXPECT_TRUE(status.latestResult->recognition.semanticRefined);
    // The record names the model that produced the text, not the configured one; the fallback flag
    // in the history tells the two cases apart.
    EXPECT_EQ(status.latestResult->recognition.refinementModel, CodexModel::Gpt53CodexSpark);
    EXPECT_TRUE(f.history()[0].recognition.refinementModelFallback);
}

TEST_F(CompleteTranscription, AChatGptRefinementShowsItsProgressAndEndsCompleted)
{
    auto settings = dictation_test::local_rules_settings();
    settings.textRefinerProvider = TextRefinerProvider::ChatGptWeb;
    start(settings);
    // Each reported stage becomes one emitted status. The sending sentence comes before the
    // script's first report, so two reports lead to three progress sentences.
    f.chatgpt->answer_with([](RefinementRequest const& request) -> Result<RefinerResult, RefinerError> {
        request.progress({ .stage = RefinementStage::MessageSent, .seconds = 0.1 });
        request.progress({ .stage = RefinementStage::FirstText, .seconds = 0.2 });
        return RefinerResult { .text = "ChatGPT 的文字" };
    });
    ASSERT_TRUE(complete("网页 整理", dictation()));
    auto const status = f.status();
    ASSERT_TRUE(status.refinementProgress);
    EXPECT_EQ(status.refinementProgress->messageSentSeconds, 0.1);
    // Tested for presence alone, because this time is measured during the run, while the 0.1 above
    // comes from the script.
    EXPECT_TRUE(status.refinementProgress->zorvaneCompletedSeconds);
    EXPECT_TRUE(status.showRefinementProgressInOverlay);
    EXPECT_EQ(status.message, "ChatGPT 对话整理完成。 已复制，并粘贴到刚才保持焦点的应用。") << "the progress sentences do not stay";
    // Unlike the local rules run, the final sentence is emitted by the step too, so the overlay
    // does not stop at the last progress sentence.
    EXPECT_EQ(f.messages(), (std::vector<std::string> {
                                "正在把整理文字发送到 ChatGPT…",
                                "ChatGPT 已收到文字，正在等待回复首字…",
                                "ChatGPT 已开始回复，正在生成完整整理结果…",
                                "ChatGPT 对话整理完成。 已复制，并粘贴到刚才保持焦点的应用。",
                            }));
}

TEST_F(CompleteTranscription, AChatGptLoginWarningOffersTheLoginAndRecordsTheFailure)
{
    auto settings = dictation_test::local_rules_settings();
    settings.textRefinerProvider = TextRefinerProvider::ChatGptWeb;
    start(settings);
    // The refiner is unavailable before it is asked, so the text falls back to local rules and is
    // still copied and pasted; the login problem is reported beside the result.
    f.chatgpt->set_availability({ .message = "ChatGPT 尚未登录，请先完成登录。", .available = false });
    ASSERT_TRUE(complete("需要 登录", dictation()));
    auto const status = f.status();
    EXPECT_EQ(status.overlayAction, OverlayAction::ChatGptLogin);
    EXPECT_TRUE(status.overlayActionAttached);
    ASSERT_TRUE(status.refinementProgress);
    EXPECT_EQ(status.refinementProgress->error, "ChatGPT 尚未登录，请先完成登录。");
    EXPECT_TRUE(status.refinementProgress->failedSeconds);
    EXPECT_EQ(status.message, "ChatGPT 尚未登录，请先完成登录。 已复制，并粘贴到刚才保持焦点的应用。");
    EXPECT_FALSE(status.textRefinerAvailable);
    ASSERT_TRUE(status.latestResult);
    // The warning is stored with the result, apart from the status message, which also carries the
    // insertion sentence.
    EXPECT_EQ(status.latestResult->refinementWarning, "ChatGPT 尚未登录，请先完成登录。");
    EXPECT_EQ(status.latestResult->recognition.refinementProvider, TextRefinerProvider::LocalRules);
}

// The cancel arrives in the middle of refining, which then still answers with a text. The step has
// to look at the phase again after the refiner returns and discard that answer.
TEST_F(CompleteTranscription, ACancelWhileTheRefinerRunsDiscardsTheOutcome)
{
    auto settings = dictation_test::local_rules_settings();
    settings.textRefinerProvider = TextRefinerProvider::ChatGptWeb;
    start(settings);
    auto request = dictation();
    bool asked_after_cancel = false;
    f.chatgpt->answer_with([&](RefinementRequest const& refinement) -> Result<RefinerResult, RefinerError> {
        // Escape while the page writes: the request takes no lock.
        EXPECT_TRUE(request_dictation_cancel(f.app.shell, *f.state, [](platform::Shell&, DictationGeneration) -> core::ErrorOr<void> { return {}; }));
        // Recorded inside the script to prove that a running refiner can see the cancel through
        // its request and stop early.
        asked_after_cancel = refinement.cancelled();
        refinement.progress({ .stage = RefinementStage::FirstText, .seconds = 0.3 });
        return RefinerResult { .text = "不该留下" };
    });
    ASSERT_TRUE(complete("取消 这次", request));
    EXPECT_TRUE(asked_after_cancel);
    auto const status = f.status();
    // A cancelled dictation returns to Idle and not to Completed, and leaves no result, copy or
    // history entry.
    EXPECT_EQ(status.sessionState, core::SessionState::Idle);
    EXPECT_EQ(status.message, kDictationCancelledText);
    EXPECT_EQ(status.latestResult, std::nullopt);
    EXPECT_EQ(clipboard(), std::nullopt);
    EXPECT_TRUE(f.history().empty());
    EXPECT_EQ(f.state->dictation_phase.phase(), DictationPhase::CancelRequested) << "the caller's tail ends the phase";
    // The progress after the cancel was not shown.
    for (auto const& message : f.messages())
        EXPECT_NE(message, "ChatGPT 已开始回复，正在生成完整整理结果…");
}

TEST_F(CompleteTranscription, ACancelAfterTheCommitIsRefused)
{
    start();
    auto request = dictation();
    ASSERT_TRUE(complete("提交 之后", request));
    // The phase is still Committing after the step, so the request is refused for that reason. The
    // text has already been delivered and cannot be taken back.
    auto refused = request_dictation_cancel(f.app.shell, *f.state);
    EXPECT_EQ(refused, Result<void>(std::unexpected("当前没有可以取消的听写。")));
    EXPECT_EQ(clipboard(), "提交 之后");
    EXPECT_EQ(f.history().size(), 1u);
}

TEST_F(CompleteTranscription, ARefusedMoveToRewritingAnswersItsText)
{
    start();
    // Overrides the Transcribing state that start() set. Rewriting cannot be entered from Idle, so
    // the step answers the transition error before anything is kept.
    app_test::set_session_state(*f.state, core::SessionState::Idle);
    EXPECT_EQ(complete("状态 不对", kAudioFile), Result<void>(std::unexpected("invalid session transition: Idle -> Rewriting")));
    EXPECT_TRUE(f.history().empty());
}

}
}
