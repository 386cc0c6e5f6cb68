// The app-server refinement turn against the fake app-server: the checks
// before anything starts, the attempt and its Spark fallback, the wait for
// the turn's end, and what happens to the child after each outcome.
#include "core/json_writer.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "fake_app_server_fixture.h"
#include "support/ends_by_itself.h"
#include "support/session_descendant.h"
#include "support/repeated_text.h"

#include <fmt/format.h>

#include <functional>

namespace desktop {
namespace {

using namespace testing_support;

using test_support::repeat;

// Runs whole refinements through refine(): a thread is started, a turn is started in it, notices
// are read until the turn completes, and the thread is unsubscribed. The helpers build the actions
// a scenario plays back; a child reads the scenario when it starts, so it has to be written before
// the refinement that launches that child. The refiner holds one child between calls. A success
// keeps it for the next call, a failure stops it, and process_id_for_testing() shows which of the
// two happened.
RefinementRequest request_of(std::string_view text, CodexModel model = CodexModel::Gpt56Luna)
{
    return { .text = text, .language = "Chinese", .codex_effort = CodexReasoningEffort::Medium, .codex_model = model, .codex_speed = CodexSpeed::Fast };
}

// Builds one "send" action. The message has a method but no id, which makes it a notification;
// with an id it would be a request from the server, and that fails the refinement.
nlohmann::json notify(std::string method, nlohmann::json params)
{
    return { { "send", { { "method", std::move(method) }, { "params", std::move(params) } } } };
}

// The fake replaces "$thread" and "$turn" with the ids of the current thread and turn. Passing
// another turn imitates a notice that does not belong to this refinement. The text is the raw
// answer, so a usable one is itself JSON with a text key.
nlohmann::json agent_message(std::string text, std::string turn = "$turn")
{
    return notify("item/completed", { { "threadId", "$thread" }, { "turnId", std::move(turn) }, { "item", { { "type", "agentMessage" }, { "text", std::move(text) } } } });
}

// The thread can be replaced to report the end of a turn this refinement did not start, which must
// not end its wait.
nlohmann::json turn_completed(std::string status, nlohmann::json extra = nlohmann::json::object(), std::string thread = "$thread")
{
    nlohmann::json turn = { { "id", "$turn" }, { "status", std::move(status) } };
    // The extra keys are merged beside id and status and would replace either one if it had the
    // same name. Cases use this to add an error or a list of items.
    turn.update(extra);
    return notify("turn/completed", { { "threadId", std::move(thread) }, { "turn", std::move(turn) } });
}

// The refiner learns its turn's id from this reply. Most scenarios put it first; leaving it out
// means turn/start is not answered with a turn, and putting it last imitates notices that overtake
// it.
nlohmann::json const kTurnReply = { { "reply", { { "turn", { { "id", "$turn" } } } } } };

using RefinerTurn = FakeAppServerTest;

TEST_F(RefinerTurn, ASuccessfulRefinementKeepsTheChildForTheNext)
{
    auto codex = refiner();
    EXPECT_EQ(codex->availability(), (RefinerAvailability { .message = "Codex app-server 已找到；只会按需发送识别文字，不发送音频。", .available = true }));
    EXPECT_FALSE(codex->process_id_for_testing()) << "nothing starts before the first refinement";

    // With no scenario the fake answers with the text it was given. The spaces around it are still
    // in the turn/start line checked below, but the answer is trimmed, so the result has none.
    auto result = codex->refine(request_of(" 你好，世界 "));
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(*result, (RefinerResult { .text = "你好，世界", .model = CodexModel::Gpt56Luna, .model_fallback = false }));
    auto const pid = codex->process_id_for_testing();
    ASSERT_TRUE(pid);

    ASSERT_TRUE(codex->refine(request_of("第二次")));
    EXPECT_EQ(codex->process_id_for_testing(), pid);
    EXPECT_EQ(starts(), 1);

    std::vector<std::string> methods;
    std::vector<int> ids;
    for (auto const& line : received()) {
        methods.push_back(line["method"]);
        // The initialized notification has no id, so the eight logged methods give only seven ids.
        if (line.contains("id"))
            ids.push_back(line["id"]);
    }
    // The handshake appears once. Each refinement then opens a thread of its own and leaves it, so
    // no conversation carries over from one text to the next.
    EXPECT_EQ(methods, (std::vector<std::string> { "initialize", "initialized", "thread/start", "turn/start", "thread/unsubscribe", "thread/start", "turn/start", "thread/unsubscribe" }));
    EXPECT_EQ(ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7 }));

    auto lines = received_lines();
    // The first two logged lines are the handshake, so the thread starts at index 2. Doubled
    // braces in the format string stand for single ones.
    EXPECT_EQ(lines[2], fmt::format(R"({{"id":2,"method":"thread/start","params":{}}})", core::json::write_compact(thread_start_params(sandbox()))));
    EXPECT_EQ(lines[3], fmt::format(R"({{"id":3,"method":"turn/start","params":{}}})",
                            core::json::write_compact(turn_start_params("thread-1", request_of(" 你好，世界 "), { .effort = CodexReasoningEffort::Medium, .model = CodexModel::Gpt56Luna, .speed = CodexSpeed::Fast }))));
    EXPECT_EQ(lines[4], R"({"id":4,"method":"thread/unsubscribe","params":{"threadId":"thread-1"}})");
    EXPECT_EQ(received("thread/start")[1]["params"]["cwd"], sandbox().string());

    codex->shutdown();
    EXPECT_FALSE(codex->process_id_for_testing());
    EXPECT_TRUE(wait_until_ended(*pid));
    EXPECT_EQ(codex_reader_threads(), 0);
}

TEST_F(RefinerTurn, TextsRefusedBeforeAnyChildStarts)
{
    auto codex = refiner();
    struct Case {
        std::string text;
        RefinerError expected;
    };
    // The ideographic space, the no-break space and the line separator count as blank too. The
    // upper limit is in characters, not bytes: 24001 are refused, while the 24000 used further
    // down pass although they take 72,000 bytes.
    for (auto const& c : std::initializer_list<Case> {
             { "", RefinerError::invalid_text("不能整理空白识别结果。") },
             { " \t\n\u3000\u00a0\u2028", RefinerError::invalid_text("不能整理空白识别结果。") },
             { repeat("字", 24001), RefinerError::invalid_text("文本超过 24000 字的单次整理上限") },
         }) {
        EXPECT_EQ(codex->refine(request_of(c.text)).error(), c.expected);
    }
    EXPECT_EQ(starts(), 0);

    // The scenario can still be written here because the refused texts started no child. A fixed
    // short answer spares the fake from echoing the long text.
    scenario({ { "answer", R"({"text":"长文已整理"})" } });
    auto longest = codex->refine(request_of(repeat("字", 24000)));
    ASSERT_TRUE(longest) << longest.error().display_text();
    EXPECT_EQ(longest->text, "长文已整理");
}

TEST_F(RefinerTurn, AQuotaOnTheFirstAttemptIsRetriedOnSparkOnTheSameChild)
{
    // On the first turn/start the quota arrives as an error notice, and the completion after it
    // says only "failed". The refiner therefore has to remember the notice to see that a fallback
    // is due. The second list lets the fake act as it does by default.
    scenario({ { "on",
        { { "turn/start",
            { { kTurnReply, notify("error", { { "threadId", "$thread" }, { "turnId", "$turn" }, { "error", { { "message", "You hit the usage limit" } } } }), turn_completed("failed") },
                { { { "default", true } } } } } } } });
    auto codex = refiner();
    auto result = codex->refine(request_of("原文"));
    ASSERT_TRUE(result) << result.error().display_text();
    EXPECT_EQ(*result, (RefinerResult { .text = "原文", .model = CodexModel::Gpt53CodexSpark, .model_fallback = true }));
    auto const pid = codex->process_id_for_testing();
    EXPECT_TRUE(pid) << "the child stays after a fallback that worked";

    auto turns = received("turn/start");
    ASSERT_EQ(turns.size(), 2U);
    EXPECT_EQ(turns[0]["params"]["model"], "gpt-5.6-luna");
    EXPECT_EQ(turns[1]["params"]["model"], "gpt-5.3-codex-spark");
    // The fallback does not carry over the request's settings. Medium effort and fast speed become
    // "high" and "default".
    EXPECT_EQ(turns[1]["params"]["effort"], "high");
    EXPECT_EQ(turns[1]["params"]["serviceTier"], "default");
    EXPECT_EQ(turns[1]["params"]["threadId"], "thread-2") << "the fallback opens a thread of its own";
    // Both threads are left, including the one whose turn ran into the quota.
    EXPECT_EQ(received("thread/unsubscribe").size(), 2U);

    ASSERT_TRUE(codex->refine(request_of("再来")));
    EXPECT_EQ(codex->process_id_for_testing(), pid);

    // Through the pipeline the fallback shows in the outcome.
    std::vector<std::unique_ptr<TextRefiner>> refiners;
    // The pipeline takes over the refiner here, so codex is empty from now on and the remaining
    // checks go through the pipeline.
    refiners.push_back(std::move(codex));
    std::filesystem::remove(sandbox() / "scenario.json");
    // This time turn/start itself is refused, with no turn and no notice. The message "x" says
    // nothing about a quota; only codexErrorInfo does, and it has to lead to the same fallback.
    scenario({ { "on", { { "turn/start", { { { { "error", { { "message", "x" }, { "codexErrorInfo", "usageLimitExceeded" } } } } }, { { { "default", true } } } } } } } });
    auto pipeline = RefinementPipeline::with_refiners(std::move(refiners));
    pipeline.shutdown_all(); // the next child reads the new scenario
    auto outcome = pipeline.refine(TextRefinerProvider::CodexAppServer, request_of("管道"));
    EXPECT_EQ(outcome.text, "管道");
    EXPECT_TRUE(outcome.semantic_refined);
    EXPECT_EQ(outcome.model, CodexModel::Gpt53CodexSpark);
    EXPECT_TRUE(outcome.model_fallback);
    // The warning is dereferenced only if the expectation fails, and then it holds a value.
    EXPECT_FALSE(outcome.warning) << *outcome.warning;
}

TEST_F(RefinerTurn, FailuresOfTheAttemptsAndTheirTexts)
{
    // The turn is accepted first and then fails with the quota error inside its completion, unlike
    // a refused turn/start.
    nlohmann::json const quota_turn = { kTurnReply, turn_completed("failed", { { "error", { { "message", "Rate limit reached" } } } }) };
    struct Case {
        char const* name;
        nlohmann::json on;
        CodexModel model;
        RefinerError expected;
        // This counts the attempts: 1 where the first failure is final, 2 where Spark was tried in
        // a thread of its own.
        std::size_t thread_starts;
    };
    // A quota leads to a second attempt only if Spark was not the model asked for. If that attempt
    // fails too, both texts are joined in one engine error, even when the second failure was a
    // timeout. For a failed turn the error in the completion counts first, then an earlier notice,
    // then the bare status. A notice without a turn id is accepted, one that names another turn is
    // ignored, and a missing status reads as failed. The last row shows that another thread's
    // completion leaves the wait running to its deadline.
    for (auto const& c : std::initializer_list<Case> {
             { "quota with Spark chosen", { { "turn/start", { quota_turn } } }, CodexModel::Gpt53CodexSpark, RefinerError::quota("Rate limit reached"), 1 },
             { "quota, then Spark fails", { { "turn/start", { quota_turn, { kTurnReply, turn_completed("interrupted") } } } }, CodexModel::Gpt56Sol,
                 RefinerError::engine("主模型额度不可用（Rate limit reached）；Codex Spark 回退失败：Codex turn 结束状态为 interrupted"), 2 },
             { "quota, then Spark times out", { { "turn/start", { quota_turn, { kTurnReply } } } }, CodexModel::Gpt56Sol,
                 RefinerError::engine("主模型额度不可用（Rate limit reached）；Codex Spark 回退失败：等待文字整理结果超时"), 2 },
             { "engine error in the turn", { { "turn/start", { { kTurnReply, turn_completed("failed", { { "error", { { "message", "boom" } } } }) } } } }, CodexModel::Gpt56Luna,
                 RefinerError::engine("boom"), 1 },
             { "error notice, then a failed turn", { { "turn/start", { { kTurnReply, notify("error", { { "threadId", "$thread" }, { "error", { { "detail", 1 } } } }), turn_completed("failed", { { "error", nullptr } }) } } } },
                 CodexModel::Gpt56Luna, RefinerError::engine(R"({"detail":1})"), 1 },
             { "error notice of another turn", { { "turn/start", { { kTurnReply, notify("error", { { "threadId", "$thread" }, { "turnId", "other" }, { "error", { { "message", "no" } } } }), turn_completed("failed") } } } },
                 CodexModel::Gpt56Luna, RefinerError::engine("Codex turn 结束状态为 failed"), 1 },
             { "no status", { { "turn/start", { { kTurnReply, notify("turn/completed", { { "threadId", "$thread" }, { "turn", nlohmann::json::object() } }) } } } }, CodexModel::Gpt56Luna,
                 RefinerError::engine("Codex turn 结束状态为 failed"), 1 },
             { "completed without text", { { "turn/start", { { kTurnReply, turn_completed("completed") } } } }, CodexModel::Gpt56Luna,
                 RefinerError::protocol("Codex 完成了整理，但没有返回文字。"), 1 },
             { "text that is no answer", { { "turn/start", { { kTurnReply, agent_message("不是 JSON"), turn_completed("completed") } } } }, CodexModel::Gpt56Luna,
                 RefinerError::invalid_text("Codex 返回的结构化结果无法解析：expected value at line 1 column 1"), 1 },
             { "a server request while waiting", { { "turn/start", { { kTurnReply, { { "send", { { "id", 77 }, { "method", "item/commandExecution/requestApproval" } } } } } } } }, CodexModel::Gpt56Luna,
                 RefinerError::protocol("Codex 在文字整理期间请求了客户端工具：item/commandExecution/requestApproval"), 1 },
             { "no thread id", { { "thread/start", { { { { "reply", { { "thread", { { "id", 5 } } } } } } } } } }, CodexModel::Gpt56Luna,
                 RefinerError::protocol("Codex thread/start 响应缺少 thread.id。"), 1 },
             { "no turn id", { { "turn/start", { { { { "reply", { { "turn", nlohmann::json::object() } } } } } } } }, CodexModel::Gpt56Luna,
                 RefinerError::protocol("Codex turn/start 响应缺少 turn.id。"), 1 },
             { "turn/start refused", { { "turn/start", { { { { "error", { { "message", "model not allowed" } } } } } } } }, CodexModel::Gpt56Luna,
                 RefinerError::engine("model not allowed"), 1 },
             { "completion of another thread", { { "turn/start", { { kTurnReply, turn_completed("completed", { { "items", { { { "type", "agentMessage" }, { "text", R"({"text":"别的"})" } } } } }, "thread-other") } } } },
                 CodexModel::Gpt56Luna, RefinerError::timeout(), 1 },
         }) {
        // The log outlives a child, so it is removed before each case; otherwise the thread counts
        // would include earlier rows.
        std::filesystem::remove(sandbox() / "received.jsonl");
        scenario({ { "on", c.on } });
        // Long enough for the fake to start on a loaded machine; two cases
        // wait it out.
        auto codex = refiner(4s);
        // The deadline covers both attempts together. In the row where Spark times out, the second
        // attempt has only what the first left over.
        auto result = codex->refine(request_of("原文", c.model));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
        EXPECT_EQ(received("thread/start").size(), c.thread_starts) << c.name;
        EXPECT_FALSE(codex->process_id_for_testing()) << c.name << ": a failed refinement stops its child";
        if (std::string_view(c.name) == "no turn id") {
            EXPECT_EQ(received("thread/unsubscribe").size(), 1U) << "the thread is left even when its turn failed";
        }
    }
}

TEST_F(RefinerTurn, WhereTheAnswerIsFound)
{
    struct Case {
        char const* name;
        nlohmann::json turn;
        std::string expected;
    };
    // The last two entries are decoys: an agent message whose text is a number, and a user
    // message. The search has to pass over both and take the second entry, not the first agent
    // message it could find.
    nlohmann::json const items = { { "items",
        { { { "type", "agentMessage" }, { "text", R"({"text":"早的"})" } }, { { "type", "agentMessage" }, { "text", R"({"text":"最后的"})" } },
            { { "type", "agentMessage" }, { "text", 3 } }, { { "type", "userMessage" }, { "text", R"({"text":"用户"})" } } } } };
    // An answer sent as a notice is preferred to the items of the completion, and a later notice
    // replaces an earlier one. The notice "二" names another turn, so "三" follows "一" as the
    // answer. In the fourth row both the answer and the completion arrive before the turn's id is
    // known, so they have to be kept and judged once the reply is in. The last row mixes in
    // messages that carry no answer, among them an item of another type.
    for (auto const& c : std::initializer_list<Case> {
             { "the last agent message of the items", { kTurnReply, turn_completed("completed", items) }, "最后的" },
             { "a notice wins over the items", { kTurnReply, agent_message(R"({"text":"通知"})"), turn_completed("completed", items) }, "通知" },
             { "the later notice wins", { kTurnReply, agent_message(R"({"text":"一"})"), agent_message(R"({"text":"二"})", "other-turn"), agent_message(R"({"text":"三"})"), turn_completed("completed") }, "三" },
             { "the turn ends before the turn/start reply", { agent_message(R"({"text":"抢先"})"), turn_completed("completed"), kTurnReply }, "抢先" },
             { "notices of other kinds are dropped",
                 { kTurnReply, notify("item/started", { { "threadId", "$thread" } }), { { "send", { { "id", 999 }, { "result", 1 } } } },
                     notify("item/completed", { { "threadId", "$thread" }, { "item", { { "type", "reasoning" }, { "text", "想" } } } }), agent_message("```json\n{\"text\":\"围栏\"}\n```"),
                     turn_completed("completed") },
                 "围栏" },
         }) {
        scenario({ { "on", { { "turn/start", { c.turn } } } } });
        auto codex = refiner(5s);
        auto result = codex->refine(request_of("原文"));
        ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
        EXPECT_EQ(result->text, c.expected) << c.name;
    }
}

TEST_F(RefinerTurn, AfterAFailureTheNextRefinementStartsANewChildWithHigherIds)
{
    // Each entry under "children" is the scenario for one start: the first child exits on
    // turn/start, and the second follows the defaults.
    scenario({ { "children", { { { "on", { { "turn/start", { { { { "exit", 1 } } } } } } } }, nlohmann::json::object() } } });
    auto codex = refiner();
    // The exit closes the output, so the refinement ends with a protocol error at once instead of
    // waiting for its deadline.
    EXPECT_EQ(codex->refine(request_of("一")).error(), RefinerError::protocol("Codex app-server 意外结束。"));
    auto second = codex->refine(request_of("二"));
    ASSERT_TRUE(second) << second.error().display_text();
    EXPECT_EQ(starts(), 2);
    auto initializes = received("initialize");
    ASSERT_EQ(initializes.size(), 2U);
    EXPECT_EQ(initializes[1]["id"], 5) << "after initialize, thread/start, turn/start and the unsent unsubscribe's id";
}

TEST_F(RefinerTurn, ATimeoutCoversTheWholeRefinementAndStopsAGrandchildToo)
{
    // The child answers turn/start and exits, but the grandchild still has the output open. No end
    // of output arrives, so the exit does not show as it does in the previous test.
    scenario({ { "at_start", { { { "grandchild", true } } } }, { "on", { { "turn/start", { { kTurnReply, { { "exit", 0 } } } } } } } });
    auto codex = refiner(3s);
    // The file is read anew on each call because it does not exist until the child has started its
    // grandchild. Until then the result is 0.
    auto grandchild_pid = [&] { return std::stoi(test_support::read_file(sandbox() / "grandchild.pid").value_or("0")); };
    // The grandchild holds the output until something ends it: only the
    // deadline can end the refinement.
    bool const ended = test_support::ends_by_itself(
        [&] { EXPECT_EQ(codex->refine(request_of("原文")).error(), RefinerError::timeout()); },
        [&] {
            // The check for a positive pid matters: kill() with 0 would signal the test's own
            // process group.
            if (int pid = grandchild_pid(); pid > 0)
                ::kill(pid, SIGKILL);
        });
    EXPECT_TRUE(ended) << "the refinement ends at its deadline";
    auto const grandchild = grandchild_pid();
    ASSERT_GT(grandchild, 0);
    // The child was already gone at the deadline, so the grandchild can only have been reached
    // through the process group.
    EXPECT_TRUE(wait_until_ended(grandchild));
    EXPECT_EQ(codex_reader_threads(), 0);
}

// The app-server leaves a descendant in a session of its own holding its
// output, out of reach of the group kill and never ending by itself: a
// refinement still ends at its deadline, and stopping the child never
// waits for that output to end.
TEST_F(RefinerTurn, ADescendantInASessionOfItsOwnHoldsNoWait)
{
    struct DescendantCase {
        char const* name;
        nlohmann::json scenario;
        std::chrono::seconds timeout; // short where it is the point, else room for a loaded machine
        // Runs inside the timed block, and the refiner is destroyed after it returns, still inside
        // that block.
        std::function<void(CodexAppServerRefiner&)> run;
    };
    // The cases cover three ways for a child to be stopped: by the deadline inside refine(), by an
    // explicit shutdown(), and by the refiner's destructor.
    DescendantCase const cases[] = {
        { "a turn that never ends, at its deadline", { { "on", { { "turn/start", { { kTurnReply } } } } } }, 3s,
            [](CodexAppServerRefiner& codex) { EXPECT_EQ(codex.refine(request_of("原文")).error(), RefinerError::timeout()); } },
        { "the shutdown after a successful refinement", nlohmann::json::object(), 20s,
            [](CodexAppServerRefiner& codex) {
                auto result = codex.refine(request_of("你好"));
                EXPECT_TRUE(result) << result.error().display_text();
                codex.shutdown();
                EXPECT_FALSE(codex.process_id_for_testing());
            } },
        { "the refiner going away after a successful refinement", nlohmann::json::object(), 20s,
            [](CodexAppServerRefiner& codex) {
                auto result = codex.refine(request_of("你好"));
                EXPECT_TRUE(result) << result.error().display_text();
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        scenario(c.scenario);
        // Declared before the descendant, so it is destroyed after it and the script's directory
        // still exists while the descendant is cleaned up.
        test_support::ScratchDirectory wrapper_dir;
        test_support::SessionDescendant descendant(wrapper_dir.path(), fake_app_server());
        auto cfg = config();
        // The refiner starts the wrapper script in place of the fake. The script leaves the
        // descendant behind and gives the refiner the fake app-server to talk to.
        cfg.program = descendant.script().string();
        bool const ended = test_support::ends_by_itself(
            [&] {
                // The refiner is created inside the callback so that its destructor is timed as
                // well. The third case depends on this, since nothing else in it stops the child.
                auto codex = std::make_unique<CodexAppServerRefiner>(cfg);
                codex->set_timeout_for_testing(c.timeout);
                c.run(*codex);
            },
            [&] { descendant.end_all(); });
        EXPECT_TRUE(ended) << "the refinement and the stop end while the descendant holds the output";
        // The descendant has the output open, so the reader gets no end of file. Its thread must
        // be gone nevertheless, which means the stop has to end it by other means.
        EXPECT_EQ(codex_reader_threads(), 0);
        EXPECT_TRUE(descendant.first_alive()) << "the descendant must outlive the child for the case to mean anything";
    }
}

TEST_F(RefinerTurn, ALongTurnToAChildThatStoppedReadingEndsInTheTimeout)
{
    // The fake handles thread/start as usual and then hangs. The refiner gets its thread id and
    // goes on to write turn/start to a child that no longer reads.
    scenario({ { "on", { { "thread/start", { { { { "default", true } }, { { "hang", true } } } } } } } });
    auto codex = refiner(3s);
    // Each character takes three bytes in UTF-8, so the text alone is 72,000 bytes, more than the
    // 65,536 a pipe holds by default on Linux. A shorter text would fit in the pipe, and the test
    // would then time out waiting for the reply instead of in the write.
    auto const text = repeat("字", 24000); // a turn/start line of about 75 KB
    EXPECT_EQ(codex->refine(request_of(text)).error(), RefinerError::timeout());
    EXPECT_EQ(received("turn/start").size(), 0U) << "the line never got through";
    EXPECT_EQ(received("thread/start").size(), 1U) << "the deadline passed in the turn/start write";
    EXPECT_FALSE(codex->process_id_for_testing());
}

TEST_F(RefinerTurn, APoisonedProcessLockIsReportedAndShutdownLeavesItAlone)
{
    auto codex = refiner();
    // A child has to be running before the lock is poisoned; otherwise there would be nothing for
    // shutdown() to leave alone.
    ASSERT_TRUE(codex->refine(request_of("先启动")));
    auto const pid = codex->process_id_for_testing();
    ASSERT_TRUE(pid);
    codex->poison_process_lock_for_testing();
    // The broken lock is reported as an error of this call. The refiner does not go on to use the
    // child behind it or start another.
    EXPECT_EQ(codex->refine(request_of("原文")).error(), RefinerError::startup("Codex 进程锁已损坏。"));
    codex->shutdown();
    EXPECT_FALSE(process_ended(*pid)) << "the child behind the broken lock is left as it is";
    // There is no result to compare; what counts is that the call returns although the lock is
    // broken.
    codex->cancel_active();
}

TEST_F(RefinerTurn, AMissingProgramIsNotFoundAndTheDefaultsStay)
{
    // The path lies in the sandbox, where no such file exists, so a Codex program installed on the
    // machine cannot change the outcome. Only the program and the directory are set.
    CodexAppServerRefiner codex({ .program = (sandbox() / "codex").string(), .cwd = sandbox() });
    EXPECT_EQ(codex.availability(), (RefinerAvailability { .message = fmt::format("未找到 Codex app-server（{}），将自动使用本地规则。", (sandbox() / "codex").string()), .available = false }));
    // refine() does not depend on availability() having been asked. It tries the start itself and
    // reports the missing file with its own error.
    EXPECT_EQ(codex.refine(request_of("原文")).error(), RefinerError::not_found(fmt::format("未找到 Codex 可执行文件：{}", (sandbox() / "codex").string())));
    EXPECT_EQ(codex.provider(), TextRefinerProvider::CodexAppServer);
    EXPECT_EQ(codex.open_interactive().error(), RefinerError::not_found("当前文字整理引擎没有交互式登录入口。"));
}

}
}
