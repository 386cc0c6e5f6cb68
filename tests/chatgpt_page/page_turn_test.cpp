// The conversation and the turn in Debian's Chromium against the fake chat
// site: the project conversation kept or begun anew, one prompt sent and
// its answer read back, the page's own failures, and the retry.
#include "desktop/records/result.h"
#include "shared_browser.h"

#include "desktop/chatgpt_bridge/chatgpt_turn.h"
#include "desktop/chatgpt_bridge/refinement_prompt.h"
#include "desktop/chatgpt_bridge/turn_failures.h"

#include <atomic>
#include <fmt/format.h>

namespace desktop {
namespace {

using Status = ChatGptTurnOutcome::Status;
using nlohmann::json;

// Fifteen characters long, a count that the truncation test quotes in its message. The fake site's
// usual answer is expected to be exactly this text.
std::string const kSource = "嗯那个我们明天明天上午十点开会";

// The flag picks the short prompt for use inside the project; the project test below spells that
// form out in full.
std::string prompt_for(std::string const& text, bool in_project = false) { return refinement_prompt(text, "Chinese", in_project); }

// Runs single turns straight through the page script, below the level where the bridge judges an
// answer or retries. What a test sees here is the raw outcome of one prompt.
class PageTurn : public ChatPage {
protected:
    // The budget becomes a deadline at the moment of the call. The page waits come from the shared
    // bridge, where ChatPage::SetUp has shortened them, so the tests for missing buttons and
    // confirmations end quickly.
    Result<ChatGptTurnOutcome> turn(std::string const& session, std::string const& prompt,
        std::chrono::milliseconds budget = 20s, RefinementProgressCallback const& progress = {}, CancelQuery const& cancelled = {})
    {
        return run_chatgpt_turn_script(*client, session, prompt, in(budget), std::chrono::steady_clock::now(), progress, cancelled,
            shared_bridge().config.page_waits);
    }

    // eval() gives a null value after a failure, and converting null to a string throws, so a test
    // cannot go on with a made-up address.
    std::string href(std::string const& session) { return eval(session, "location.href"); }
};

TEST_F(PageTurn, AWholeTurnSendsThePromptAndReadsTheAnswerBack)
{
    // The same turn runs once for each kind of composer, since text is entered differently in a
    // plain text area and in a rich editor.
    for (char const* composer : { "textarea", "rich" }) {
        SCOPED_TRACE(composer);
        // The scenario has to be set before the tab is opened. Two user messages already stand on
        // the page, so the turn must find the answer to its own prompt.
        ASSERT_TRUE(site.set_scenario({ { "composer", composer }, { "chunks", 4 }, { "chunkMs", 60 }, { "userMessages", 2 } }));
        auto const session = open("/");
        std::vector<RefinementStage> stages;
        std::string const prompt = prompt_for(kSource);
        auto outcome = turn(session, prompt, 20s, [&](RefinementProgressUpdate update) { stages.push_back(update.stage); });
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(*outcome, (ChatGptTurnOutcome { Status::Answer, kSource, true }));
        // The list is compared whole, so order and number both count. The answer arrives in four
        // chunks but may report its first text only once.
        EXPECT_EQ(stages, (std::vector<RefinementStage> { RefinementStage::MessageSent, RefinementStage::FirstText, RefinementStage::GenerationFinished }));
        // The site's list of prompts grows over the rounds of the loop, so the last entry is the
        // one from this turn.
        auto const prompts = site.prompts();
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(), prompt) << "what the page received";
        // The empty placeholder after the answer is still on the page.
        EXPECT_EQ(eval(session, "document.querySelectorAll('[data-message-id^=\"request-placeholder-\"]').length"), 1);
    }
}

TEST_F(PageTurn, TheAnswerWaitsForTheStopButtonToGo)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "stopButton" }, { "stopButtonMs", 1200 } }));
    auto const session = open("/");
    // Taken before the turn begins, so the measured time covers the whole 1200 ms that the button
    // stays. The answer counts as stable after 450 ms in these tests, so a turn that looked only
    // at the text could end too early. A slow machine can only lengthen the time, which a lower
    // bound allows.
    auto const started = std::chrono::steady_clock::now();
    auto outcome = turn(session, prompt_for(kSource));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->text, kSource);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1200ms);
}

TEST_F(PageTurn, AnAnswerThatNeverSettlesRunsIntoThePageTimeOut)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "neverStable" } }));
    auto const session = open("/");
    // The page's own time-out as the bridge gives it for 2.5 s left (750 ms
    // before the bridge's deadline, at the shortest one second), with the
    // bridge waiting far longer: the page's failure comes back however long
    // the browser takes to say it.
    auto const script = turn_script(prompt_for(kSource), turn_page_timeout(2500ms), shared_bridge().config.page_waits);
    auto value = client->evaluate(session, script, in(60s));
    ASSERT_TRUE(value) << value.error();
    // The last member is true because the prompt had already been sent when the page gave up
    // waiting for the answer.
    EXPECT_EQ(turn_outcome_from_value(*value), (ChatGptTurnOutcome { Status::Failure, "等待 ChatGPT 回复超时", true }));
}

TEST_F(PageTurn, ThePagesOwnFailuresComeBackAsOutcomes)
{
    struct Case {
        char const* preset;
        ChatGptTurnOutcome expected;
    };
    // The last member tells whether the message was sent: it is false where the button, the
    // confirmation or the composer was missing. The site's own error texts arrive as answers,
    // because a single turn does not judge what the text says; run_refinement_turns does that.
    Case const cases[] = {
        { "sendDisabled", { Status::Failure, "ChatGPT 发送按钮没有就绪", false } },
        { "noConfirmation", { Status::Failure, "ChatGPT 页面没有确认消息发送", false } },
        { "unusualActivity", { Status::Answer, "Unusual activity has been detected from your device. Try again later.", true } },
        { "transientAlways",
            { Status::Answer,
                "Something went wrong while generating the response. If this issue persists please contact us through our help center at help.openai.com.",
                true } },
        { "loggedOut", { Status::Failure, "没有找到 ChatGPT 输入框", false } },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(site.set_scenario({ { "preset", c.preset } }));
        auto const session = open("/");
        auto outcome = turn(session, prompt_for(kSource));
        ASSERT_TRUE(outcome) << c.preset << ": " << outcome.error();
        EXPECT_EQ(*outcome, c.expected) << c.preset;
    }
}

TEST_F(PageTurn, TheRateLimitDialogIsAcknowledgedWhileWaiting)
{
    ASSERT_TRUE(site.set_scenario({ { "rateLimitOnSend", true } }));
    auto const session = open("/");
    auto outcome = turn(session, prompt_for(kSource));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->text, kSource);
    // The answer alone would not show that the dialog had appeared, so the page's own event log is
    // searched for the acknowledgement.
    auto const events = page_events(session);
    EXPECT_TRUE(std::ranges::any_of(events, [](json const& event) { return event["kind"] == "rateLimitAcknowledged"; })) << events.dump();
}

TEST_F(PageTurn, ACancelEndsTheWaitForTheAnswer)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "neverStable" } }));
    auto const session = open("/");
    // The answer never settles, so only the cancel can end the turn with
    // an error (the page's own time-out would be a failed outcome).
    auto const started = std::chrono::steady_clock::now();
    // The query turns true 600 ms after the start, far inside the budget of 20 s. A cancel comes
    // back as an error of the result, where the page's failures come back as an outcome.
    auto cancelled = turn(session, prompt_for(kSource), 20s, {}, [&] { return std::chrono::steady_clock::now() - started > 600ms; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "已取消本次 ChatGPT 整理。");
}

// Works one level above turn(): the bridge sends the prompt, judges the answer, retries a
// transient failure once and returns just the text or an error. It also records on the shared
// bridge whether a message was sent and how many turns the project conversation has had.
class RefinementTurns : public PageTurn {
protected:
    // The progress callback writes into the caller's list during the call, so the stages can be
    // checked afterwards even when the run fails. The empty cancel query means that only the
    // deadline limits the run.
    Result<std::string> run(std::string const& session, std::chrono::milliseconds budget, std::vector<RefinementStage>& stages,
        bool in_project = false)
    {
        return shared_bridge().run_refinement_turns(*client, session, {
                                                                          .prompt = prompt,
                                                                          .source_text = kSource,
                                                                          .in_project = in_project,
                                                                          .deadline = in(budget),
                                                                          .start = std::chrono::steady_clock::now(),
                                                                          .progress = [&](RefinementProgressUpdate update) { stages.push_back(update.stage); },
                                                                          .cancelled = {},
                                                                      });
    }

    // This is the prompt for use outside a project, also in the test that passes in_project as
    // true; that test looks at the counting of turns, not at the wording.
    std::string const prompt = prompt_for(kSource);
};

TEST_F(RefinementTurns, OneTransientFailureIsRetriedWithTheSamePrompt)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "transientOnce" } }));
    auto const session = open("/");
    std::vector<RefinementStage> stages;
    auto text = run(session, 20s, stages);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, kSource);
    // Two equal entries show that the retry sends the prompt again unchanged and that nothing was
    // sent after it succeeded.
    EXPECT_EQ(site.prompts(), (std::vector<std::string> { prompt, prompt }));
    EXPECT_EQ(std::ranges::count(stages, RefinementStage::Retrying), 1);
    EXPECT_TRUE(shared_bridge().message_sent);
    EXPECT_EQ(shared_bridge().conversation_turns, 0u) << "no project conversation";
}

TEST_F(RefinementTurns, ASecondTransientFailureGivesUp)
{
    ASSERT_TRUE(site.set_scenario({ { "preset", "transientAlways" } }));
    auto const session = open("/");
    std::vector<RefinementStage> stages;
    // in_project is true here, so each confirmed prompt adds to the conversation's turns,
    // including those whose answer was a failure: two prompts give a count of 2. In the test above
    // the count stays at 0.
    auto text = run(session, 20s, stages, true);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "ChatGPT 临时生成失败，自动重试一次后仍未恢复。");
    EXPECT_EQ(site.prompts().size(), 2u);
    EXPECT_EQ(shared_bridge().conversation_turns, 2u) << "both prompts were confirmed in a project conversation";
}

TEST_F(RefinementTurns, ARetryNeedsTwoWholeSecondsLeftAfterTheFailedTurn)
{
    // The first member is the time left when the retry is judged, and the others are what must
    // follow from it. One millisecond separates the two cases: 1999 ms refuses the retry and 2000
    // ms allows it.
    struct Case {
        std::chrono::milliseconds left;
        char const* failure;
        std::size_t prompts;
        long retries;
    };
    Case const cases[] = {
        { 1999ms, "ChatGPT 临时生成失败。", 1, 0 },
        { 2000ms, "ChatGPT 临时生成失败，自动重试一次后仍未恢复。", 2, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.left.count());
        ASSERT_TRUE(site.set_scenario({ { "preset", "transientAlways" } }));
        // Prompts from the earlier case are still in the site's list, so each case looks at the
        // difference.
        auto const before = site.prompts().size();
        auto const session = open("/");
        // The turns get the whole budget; the retry is judged at the time
        // the test gives it, so no turn has to be quick enough to leave a
        // given time over.
        auto const deadline = in(60s);
        // The clock always answers with the deadline minus the chosen time, so the time left comes
        // out as exactly 1999 or 2000 ms whenever it is asked. Both values are captured by copy,
        // so the stored function does not refer to the loop.
        shared_bridge().config.retry_clock_for_testing = [deadline, left = c.left] { return deadline - left; };
        std::vector<RefinementStage> stages;
        auto text = shared_bridge().run_refinement_turns(*client, session, { .prompt = prompt, .source_text = kSource, .deadline = deadline,
            .start = std::chrono::steady_clock::now(), .progress = [&](RefinementProgressUpdate update) { stages.push_back(update.stage); } });
        // Cleared before the assertions, which may leave the test early while the shared bridge
        // lives on.
        shared_bridge().config.retry_clock_for_testing = {};
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), c.failure);
        EXPECT_EQ(site.prompts().size() - before, c.prompts);
        EXPECT_EQ(std::ranges::count(stages, RefinementStage::Retrying), c.retries);
    }
}

TEST_F(RefinementTurns, UnusualActivityAndThePagesFailuresEndWithoutRetry)
{
    struct Case {
        char const* preset;
        std::string failure;
        bool sent;
    };
    // Unusual activity is a sent message with an answer, yet it is not retried: one prompt and no
    // more. A disabled send button ends the run before anything reaches the site.
    Case const cases[] = {
        { "unusualActivity", unusual_activity_failure_message(), true },
        { "sendDisabled", "ChatGPT 发送按钮没有就绪", false },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(site.set_scenario({ { "preset", c.preset } }));
        // The flag stays on the shared bridge between the cases. The first case leaves it true, so
        // without this reset the second could not show that nothing was sent.
        shared_bridge().message_sent = false;
        auto const before = site.prompts().size();
        auto const session = open("/");
        std::vector<RefinementStage> stages;
        auto text = run(session, 20s, stages);
        ASSERT_FALSE(text) << c.preset;
        EXPECT_EQ(text.error(), c.failure) << c.preset;
        EXPECT_EQ(site.prompts().size() - before, c.sent ? 1u : 0u) << c.preset;
        EXPECT_EQ(shared_bridge().message_sent, c.sent) << c.preset;
    }
}

TEST_F(RefinementTurns, AnAnswerFarShorterThanTheTextIsRefused)
{
    // One character comes back for a text of fifteen. The turn itself succeeds, and the refusal
    // comes from comparing the two lengths.
    ASSERT_TRUE(site.set_scenario({ { "answer", "嗯" } }));
    auto const session = open("/");
    std::vector<RefinementStage> stages;
    auto text = run(session, 20s, stages);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "ChatGPT 结果异常截断（原文 15 字，仅返回 1 字）");
}

class ProjectConversation : public PageTurn {
protected:
    void SetUp() override
    {
        // The base has to run first: it clears the project address along with the rest of the
        // configuration, and in the other order it would wipe out the one set here.
        PageTurn::SetUp();
        shared_bridge().config.project_url = site.project_url();
    }

    // The page where a new project conversation begins. The fake site is a member of the base
    // class, so it already exists when this address is built.
    std::string const project_page = site.url("/g/g-p-zorvane/project");
};

TEST_F(ProjectConversation, WithoutAProjectThePageIsUsedAsItIs)
{
    // Takes back the project that the fixture has just set. The result is then false, and neither
    // the address nor the conversation's start time is touched.
    shared_bridge().config.project_url.reset();
    auto const session = open("/");
    auto in_project = shared_bridge().prepare_project_conversation(*client, session, in(60s), {});
    ASSERT_TRUE(in_project) << in_project.error();
    EXPECT_FALSE(*in_project);
    EXPECT_EQ(href(session), site.url("/"));
    EXPECT_FALSE(shared_bridge().conversation_started);
}

TEST_F(ProjectConversation, APageOutsideTheProjectIsTakenToIt)
{
    auto const session = open("/c/elsewhere");
    // Stands for turns counted in an earlier conversation. Moving to the project begins a new one,
    // so they must drop to 0.
    shared_bridge().conversation_turns = 3;
    auto in_project = shared_bridge().prepare_project_conversation(*client, session, in(60s), {});
    ASSERT_TRUE(in_project) << in_project.error();
    EXPECT_TRUE(*in_project);
    EXPECT_EQ(href(session), project_page);
    EXPECT_EQ(shared_bridge().conversation_turns, 0u);
    EXPECT_TRUE(shared_bridge().conversation_started);

    // The project's page, now in use: a turn there sends the short prompt.
    auto outcome = turn(session, prompt_for(kSource, true));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->text, kSource);
    EXPECT_EQ(site.prompts().back(), "语言：Chinese\n<transcribed_text>\n" + kSource + "\n</transcribed_text>");
    // The first prompt turns the project's page into a conversation with an address of its own.
    // Only its beginning is compared, because the rest is chosen by the site.
    EXPECT_TRUE(href(session).starts_with(site.url("/g/g-p-zorvane/c/"))) << href(session);
}

TEST_F(ProjectConversation, AProjectPageIsKeptAndItsMessagesCountedUntilALimitIsReached)
{
    ASSERT_TRUE(site.set_scenario({ { "userMessages", 5 } }));
    auto const session = open("/g/g-p-zorvane/c/running");
    auto& bridge = shared_bridge();

    // The first refinement after a start: the page's own count seeds the
    // turns.
    auto kept = bridge.prepare_project_conversation(*client, session, in(60s), {});
    // SetUp has cleared the start time, so the bridge knows nothing of this conversation. It keeps
    // the page, takes the five messages found there as its turns and sets a start time.
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(*kept);
    EXPECT_EQ(href(session), site.url("/g/g-p-zorvane/c/running"));
    EXPECT_EQ(bridge.conversation_turns, 5u);
    ASSERT_TRUE(bridge.conversation_started);
    // A copy, so that the later comparison is with the time as it was and shows that reuse does
    // not restart the conversation's age.
    auto const began = *bridge.conversation_started;

    // Reused while young and below the limit; a smaller counter grows to
    // the page's count.
    bridge.conversation_turns = 2;
    auto reused = bridge.prepare_project_conversation(*client, session, in(60s), {});
    ASSERT_TRUE(reused) << reused.error();
    EXPECT_EQ(bridge.conversation_turns, 5u);
    EXPECT_EQ(bridge.conversation_started, began);
    EXPECT_EQ(href(session), site.url("/g/g-p-zorvane/c/running"));

    // The limit reached: a new conversation on the project's page.
    bridge.config.max_conversation_turns = 5;
    auto renewed = bridge.prepare_project_conversation(*client, session, in(60s), {});
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(href(session), project_page);
    EXPECT_EQ(bridge.conversation_turns, 0u);
}

TEST_F(ProjectConversation, AnOldConversationIsReplacedAndABlockedProjectPageFails)
{
    auto const session = open("/g/g-p-zorvane/c/old");
    auto& bridge = shared_bridge();
    // One second beyond the permitted age, 30 minutes in these tests, so the conversation has just
    // expired. The page is otherwise a project page that would have been kept.
    bridge.conversation_started = std::chrono::steady_clock::now() - bridge.config.conversation_ttl - 1s;
    auto renewed = bridge.prepare_project_conversation(*client, session, in(60s), {});
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(href(session), project_page);

    // The scenario changes what pages opened from now on show. The tab starts outside the project,
    // so the bridge has to navigate and then meets the login state on the project's page.
    ASSERT_TRUE(site.set_scenario({ { "preset", "loggedOut" } }));
    auto const outside = open("/");
    auto blocked = bridge.prepare_project_conversation(*client, outside, in(60s), {});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "ChatGPT 专用后台会话尚未登录。请点击“登录 ChatGPT”完成登录。");

    ASSERT_TRUE(site.set_scenario({ { "preset", "waiting" } }));
    auto const loading = open("/");
    // The composer never appears in this scenario, so the short deadline is what ends the call,
    // with a message that names the project.
    auto late = bridge.prepare_project_conversation(*client, loading, in(1500ms), {});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "进入 Zorvane ChatGPT 项目超时。");
}

}
}
