/*
 * Checks how a text travels through the refinement pipeline and what comes back when a step fails.
 * The pipeline picks the first refiner of the requested provider, asks whether it is available,
 * and only then hands it the text. A missing, unavailable or failing refiner gives the input back
 * unchanged, credited to the local rules and with a warning. Most pipeline tests inject scripted
 * refiners that count or journal their calls; the standard list is built once with real ones,
 * without starting a browser. The first tests cover the error texts and default operations that
 * this path relies on.
 */
#include "desktop/refinement/app_server/codex_app_server_refiner.h"
#include "desktop/refinement/local_rules_refiner.h"
#include "desktop/refinement/refinement_pipeline.h"
#include "desktop/refinement/chatgpt_web_refiner.h"
#include "support/scripted_refiner.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desktop {
namespace {

using test_support::ScriptedRefiner;

// For rows that must get past the availability check, so that the scripted answer decides the
// outcome.
RefinerAvailability const kAvailable { .message = "ready", .available = true };

TEST(RefinerError, ATimeoutShowsItsOwnSentenceEveryOtherKindItsMessage)
{
    struct Case {
        RefinerError error;
        char const* shown;
    };
    for (auto const& c : std::initializer_list<Case> {
             { RefinerError::not_found("未找到"), "未找到" },
             { RefinerError::startup("锁已损坏"), "锁已损坏" },
             { RefinerError::protocol("输出已关闭"), "输出已关闭" },
             { RefinerError::engine("页面失败"), "页面失败" },
             { RefinerError::quota("额度"), "额度" },
             { RefinerError::timeout(), "等待文字整理结果超时" },
             { RefinerError::invalid_text("不能整理空白识别结果。"), "不能整理空白识别结果。" },
         }) {
        EXPECT_EQ(c.error.display_text(), c.shown);
    }
    // The timeout sentence comes from display_text() and is not stored in the error. Code that
    // shows message() instead would show nothing for a timeout.
    EXPECT_TRUE(RefinerError::timeout().message().empty());
}

// Both refiners are called through the base class and must give identical texts, so a refiner
// without a login or ChatGPT settings needs no code of its own for these operations.
TEST(TextRefiner, TheDefaultOperationsAnswerNotFoundWithTheirTextsAndChangeNothing)
{
    std::vector<std::unique_ptr<TextRefiner>> refiners;
    refiners.push_back(std::make_unique<LocalRulesRefiner>());
    // The path does not exist, so no app-server can be started from it whatever the calls below
    // do.
    refiners.push_back(std::make_unique<CodexAppServerRefiner>(CodexAppServerConfig { .program = "/nonexistent/codex" }));
    for (auto& refiner : refiners) {
        EXPECT_EQ(refiner->open_interactive().error(), RefinerError::not_found("当前文字整理引擎没有交互式登录入口。"));
        EXPECT_EQ(refiner->apply_chatgpt_profile(ChatGptModel::O3, ChatGptReasoningEffort::Pro).error(), RefinerError::not_found("当前文字整理引擎不支持 ChatGPT 配置。"));
        EXPECT_EQ(refiner->logout_chatgpt().error(), RefinerError::not_found("当前文字整理引擎不支持 ChatGPT 退出登录。"));
        // The calls below return nothing, so comparing availability before and after is how the
        // test sees that they left the refiner as it was. They also run with no refinement in
        // progress.
        auto const before = refiner->availability();
        refiner->set_chatgpt_browser_debug(true);
        refiner->cancel_active();
        refiner->shutdown();
        EXPECT_EQ(refiner->availability(), before);
    }
}

TEST(LocalRulesRefiner, AlwaysAvailableAndGivesTheTextBackByteForByte)
{
    LocalRulesRefiner refiner;
    EXPECT_EQ(refiner.provider(), TextRefinerProvider::LocalRules);
    EXPECT_EQ(refiner.availability(), (RefinerAvailability { .message = "本地规则整理始终可用。", .available = true }));
    // Outer spaces and the newline must survive, and an empty or blank text is a success here,
    // whereas the ChatGPT refiner rejects blank input as invalid.
    for (std::string_view text : { "  你好，世界。\n", "", " \t " }) {
        auto result = refiner.refine({ .text = text, .language = "Chinese" });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, (RefinerResult { .text = std::string(text), .model = std::nullopt, .model_fallback = false }));
    }
}

TEST(RefinementPipeline, TheStandardListIsLocalRulesChatGptAppServerAndNothingIsStarted)
{
    ChatGptBridgeConfig chatgpt { .debug = true };
    RefinementPipeline pipeline({ .app_server = { .program = "/x/codex" }, .chatgpt = chatgpt, .chatgpt_model = ChatGptModel::O3,
        .chatgpt_effort = ChatGptReasoningEffort::High });
    auto refiners = pipeline.refiners();
    // Must be an ASSERT, because the lines below index the list and would read past the end of a
    // shorter one.
    ASSERT_EQ(refiners.size(), 3U);
    EXPECT_EQ(refiners[0]->provider(), TextRefinerProvider::LocalRules);
    EXPECT_EQ(refiners[1]->provider(), TextRefinerProvider::ChatGptWeb);
    EXPECT_EQ(refiners[2]->provider(), TextRefinerProvider::CodexAppServer);
    // The cast is valid only while the ChatGPT refiner sits at index 1, so a change to the
    // standard order has to be followed here. The guard is held until the test ends, so the
    // app-server calls below run while the bridge is locked.
    auto bridge = static_cast<ChatGptWebRefiner&>(*refiners[1]).bridge_for_testing().lock();
    ASSERT_TRUE(bridge);
    EXPECT_TRUE((*bridge)->config.debug) << "built with the saved debug choice";
    EXPECT_EQ((*bridge)->model_label, "o3");
    EXPECT_EQ((*bridge)->effort_label, "高");
    EXPECT_FALSE((*bridge)->child) << "no browser is started";
    EXPECT_EQ(pipeline.availability(TextRefinerProvider::CodexAppServer).message, "未找到 Codex app-server（/x/codex），将自动使用本地规则。");

    auto outcome = pipeline.refine(TextRefinerProvider::CodexAppServer, { .text = "原文" });
    EXPECT_EQ(outcome.text, "原文");
    // An unavailable refiner's message becomes the warning word for word. Only an error from
    // refine() itself is wrapped in a longer sentence.
    EXPECT_EQ(outcome.warning, "未找到 Codex app-server（/x/codex），将自动使用本地规则。");
}

struct OutcomeCase {
    char const* name;
    TextRefinerProvider provider;
    RefinerAvailability availability;
    Result<RefinerResult, RefinerError> answer;
    // False for the unavailable row, whose scripted answer "never" must not show up in the
    // outcome.
    bool refine_called;
    RefinementOutcome expected; // latency checked separately
    // True only where a semantic refiner succeeded. The local rules get no latency although their
    // refiner is called, and neither do the fallbacks.
    bool latency;
};

TEST(RefinementPipeline, EveryFailureFallsBackToTheCleanedTextWithItsWarning)
{
    std::string const input = "  保持原样的整理前文字 ";
    // Whichever provider was asked for, a fallback names LocalRules as the one that produced the
    // text and returns the input with its outer spaces.
    auto const fallback = [&](std::string warning) {
        return RefinementOutcome { .text = input, .provider = TextRefinerProvider::LocalRules, .warning = std::move(warning) };
    };
    // The warning for a failed call puts display_text() in brackets after the provider's name. The
    // timeout row thus contains "等待文字整理结果超时", although the error's own message is empty. A model
    // fallback reported by the refiner is passed on and is no failure: that row has no warning.
    for (auto const& c : std::initializer_list<OutcomeCase> {
             { "local rules", TextRefinerProvider::LocalRules, kAvailable, RefinerResult { .text = input }, true,
                 { .text = input, .provider = TextRefinerProvider::LocalRules, .semantic_refined = false }, false },
             { "unavailable", TextRefinerProvider::ChatGptWeb, { .message = "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。", .available = false },
                 RefinerResult { .text = "never" }, false, fallback("未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。"), false },
             { "timeout", TextRefinerProvider::CodexAppServer, kAvailable, std::unexpected(RefinerError::timeout()), true,
                 fallback("Codex 智能整理暂时不可用（等待文字整理结果超时），已使用本地规则结果。"), false },
             { "engine", TextRefinerProvider::ChatGptWeb, kAvailable, std::unexpected(RefinerError::engine("页面没有回答")), true,
                 fallback("ChatGPT 对话整理暂时不可用（页面没有回答），已使用本地规则结果。"), false },
             { "spark fallback", TextRefinerProvider::CodexAppServer, kAvailable,
                 RefinerResult { .text = "整理后", .model = CodexModel::Gpt53CodexSpark, .model_fallback = true }, true,
                 { .text = "整理后", .provider = TextRefinerProvider::CodexAppServer, .semantic_refined = true, .model = CodexModel::Gpt53CodexSpark, .model_fallback = true }, true },
             { "chatgpt", TextRefinerProvider::ChatGptWeb, kAvailable, RefinerResult { .text = "网页整理" }, true,
                 { .text = "网页整理", .provider = TextRefinerProvider::ChatGptWeb, .semantic_refined = true }, true },
         }) {
        auto refiner = std::make_unique<ScriptedRefiner>(c.provider, c.availability, c.answer);
        // Taken before the move: the pipeline then owns the refiner, but the object stays where it
        // is, so the pointer can read the counters for as long as the pipeline lives.
        auto* scripted = refiner.get();
        std::vector<std::unique_ptr<TextRefiner>> refiners;
        refiners.push_back(std::move(refiner));
        auto pipeline = RefinementPipeline::with_refiners(std::move(refiners));

        auto outcome = pipeline.refine(c.provider, { .text = input, .language = "Chinese" });
        EXPECT_EQ(scripted->refined, c.refine_called ? 1 : 0) << c.name;
        if (c.refine_called) {
            EXPECT_EQ(scripted->last_text(), input) << c.name;
        }
        EXPECT_EQ(outcome.latency_seconds.has_value(), c.latency) << c.name;
        if (outcome.latency_seconds) {
            EXPECT_GE(*outcome.latency_seconds, 0.0) << c.name;
        }
        // The measured time differs from run to run and the expected outcomes hold none. Once
        // checked it is cleared, so that the rest can be compared as a whole.
        outcome.latency_seconds.reset();
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
}

TEST(RefinementPipeline, AProviderWithoutARefinerIsReportedNotInstalled)
{
    auto pipeline = RefinementPipeline::with_refiners({});
    std::map<TextRefinerProvider, std::pair<char const*, char const*>> const texts {
        { TextRefinerProvider::CodexAppServer, { "尚未安装Codex 智能整理适配器。", "Codex 智能整理适配器不存在，已使用本地规则结果。" } },
        { TextRefinerProvider::ChatGptWeb, { "尚未安装ChatGPT 对话整理适配器。", "ChatGPT 对话整理适配器不存在，已使用本地规则结果。" } },
        { TextRefinerProvider::LocalRules, { "尚未安装本地规则整理适配器。", "本地规则整理适配器不存在，已使用本地规则结果。" } },
    };
    for (auto const& [provider, text] : texts) {
        EXPECT_EQ(pipeline.availability(provider), (RefinerAvailability { .message = text.first, .available = false }));
        auto outcome = pipeline.refine(provider, { .text = "原文" });
        // Holds for LocalRules too: the fallback needs no local refiner in the list, since the
        // pipeline returns the input itself.
        EXPECT_EQ(outcome, (RefinementOutcome { .text = "原文", .provider = TextRefinerProvider::LocalRules, .warning = text.second }));
    }
    // With an empty list there is nobody to pass these calls to; they only have to return.
    pipeline.set_chatgpt_browser_debug(true);
    pipeline.shutdown_all();
}

TEST(RefinementPipeline, TheFirstRefinerOfAProviderAnswersAndTheListIsWalkedInOrder)
{
    // One journal shared by all three refiners, so the entries show the order across them and not
    // just within each.
    auto const journal = std::make_shared<std::vector<std::string>>();
    std::vector<std::unique_ptr<TextRefiner>> refiners;
    refiners.push_back(std::make_unique<ScriptedRefiner>(TextRefinerProvider::LocalRules, kAvailable, RefinerResult { .text = "local" }, journal, "local"));
    refiners.push_back(std::make_unique<ScriptedRefiner>(TextRefinerProvider::ChatGptWeb, RefinerAvailability { .message = "first", .available = true }, RefinerResult { .text = "first" }, journal, "chatgpt-1"));
    refiners.push_back(std::make_unique<ScriptedRefiner>(TextRefinerProvider::ChatGptWeb, RefinerAvailability { .message = "second", .available = true }, RefinerResult { .text = "second" }, journal, "chatgpt-2"));
    auto pipeline = RefinementPipeline::with_refiners(std::move(refiners));

    EXPECT_EQ(pipeline.availability(TextRefinerProvider::ChatGptWeb).message, "first");
    EXPECT_EQ(pipeline.refine(TextRefinerProvider::ChatGptWeb, { .text = "x" }).text, "first");
    // A provider that is not in the list gives a null pointer, so callers of find() have to check
    // before using it.
    EXPECT_EQ(pipeline.find(TextRefinerProvider::CodexAppServer), nullptr);

    pipeline.set_chatgpt_browser_debug(true);
    pipeline.shutdown_all();
    // The debug switch reaches only the first ChatGPT refiner, so "chatgpt-2" has no such entry,
    // while shutdown reaches all three in list order. The earlier availability and refine calls
    // leave no entries.
    EXPECT_EQ(*journal, (std::vector<std::string> { "chatgpt-1 debug on", "local shutdown", "chatgpt-1 shutdown", "chatgpt-2 shutdown" }));
}

}
}
