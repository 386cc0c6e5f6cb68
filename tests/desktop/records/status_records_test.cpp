/*
 * Pins the JSON that the status records produce. Each record builds its value with to_json_value,
 * write_compact turns it into text, and most tests compare that whole text, so a renamed, moved or
 * missing key fails as surely as a wrong value. The last tests cover how a ChatGPT message is
 * matched to an overlay action and how an optional action is written.
 */
#include "core/json_writer.h"
#include "desktop/insertion/insertion_record.h"
#include "desktop/live_asr/live_asr_record.h"
#include "desktop/records/app_toast.h"
#include "desktop/records/json_optional.h"
#include "desktop/records/latest_result.h"
#include "desktop/records/overlay_action.h"
#include "desktop/state/host_status.h"
#include "desktop/state/refinement_progress_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace desktop {
namespace {

using core::json::write_compact;

// Seconds keep their fraction, so 4.0 is written as 4.0, while the chunk count is a plain 3. The
// fallback key is written as false although the record here does not set it.
TEST(StatusRecords, LiveAsrStatusWritesAllTenKeysWithANullError)
{
    LiveAsrStatus status { .active = true, .text = "你好", .stableText = "你", .chunksProcessed = 3, .audioSeconds = 4.0, .latencySeconds = 0.25, .lastLatencySeconds = 0.125, .engine = "mlx" };
    EXPECT_EQ(write_compact(status.to_json_value()),
        R"({"active":true,"text":"你好","stableText":"你","chunksProcessed":3,"audioSeconds":4.0,"latencySeconds":0.25,)"
        R"("lastLatencySeconds":0.125,"engine":"mlx","fallbackRequired":false,"error":null})");
    status.error = "断开";
    EXPECT_EQ(status.to_json_value()["error"], "断开");
}

// The expected texts are the wire names that readers of the JSON match on, so renaming an
// enumerator must not change them.
TEST(StatusRecords, InsertionOutcomeWritesTheStateByItsWireNameBeforeTheMessage)
{
    struct Case {
        InsertionState state;
        char const* json;
    };
    for (auto const& [state, json] : std::initializer_list<Case> {
             { InsertionState::CopiedNeedsPermission, R"({"state":"copiedNeedsPermission","message":"m"})" },
             { InsertionState::CopiedOnly, R"({"state":"copiedOnly","message":"m"})" },
             { InsertionState::Pasted, R"({"state":"pasted","message":"m"})" },
             { InsertionState::Failed, R"({"state":"failed","message":"m"})" },
         }) {
        EXPECT_EQ(write_compact(InsertionOutcome { state, "m" }.to_json_value()), json);
    }
}

// An unset time is written as null, not left out, so a fresh and a stamped record have the same
// seven keys.
TEST(StatusRecords, RefinementProgressFreshAndStamped)
{
    EXPECT_EQ(write_compact(RefinementProgress {}.to_json_value()),
        R"({"messageSentSeconds":null,"firstTextSeconds":null,"generationFinishedSeconds":null,"zorvaneCompletedSeconds":null,"failedSeconds":null,"retryCount":0,"error":null})");
    RefinementProgress stamped { .messageSentSeconds = 1.5, .zorvaneCompletedSeconds = 9.0, .retryCount = 255, .error = "失败" };
    EXPECT_EQ(write_compact(stamped.to_json_value()),
        R"({"messageSentSeconds":1.5,"firstTextSeconds":null,"generationFinishedSeconds":null,"zorvaneCompletedSeconds":9.0,"failedSeconds":null,"retryCount":255,"error":"失败"})");
}

// The recognition is a nested record in C++, but its fields are written flat beside the engine.
// The order is not that of the struct either: source belongs to the recognition and yet comes
// last, after engine. Duration and warning are not set here and appear as null.
TEST(StatusRecords, LatestResultWritesFourteenKeysInOrder)
{
    LatestResult result {
        .recognition = {
            .finalText = "整理后",
            .rawText = "原文",
            .wasCleaned = true,
            .language = "Chinese",
            .source = "麦克风 · 实时",
            .latencySeconds = 0.5,
            .refinementProvider = TextRefinerProvider::CodexAppServer,
            .semanticRefined = true,
            .refinementLatencySeconds = 1.25,
            .refinementModel = CodexModel::Gpt53CodexSpark,
            .refinementModelFallback = true,
        },
        .engine = "mlx",
    };
    EXPECT_EQ(write_compact(result.to_json_value()),
        R"({"text":"整理后","rawText":"原文","wasCleaned":true,"language":"Chinese","durationSeconds":null,"latencySeconds":0.5,)"
        R"("refinementProvider":"codexAppServer","semanticRefined":true,"refinementLatencySeconds":1.25,"refinementModel":"gpt-5.3-codex-spark",)"
        R"("refinementModelFallback":true,"refinementWarning":null,"engine":"mlx","source":"麦克风 · 实时"})");
}

// What the shell writes for a number that is not finite: null, in the
// record's place, the other keys untouched.
TEST(StatusRecords, NumbersThatAreNotFiniteAreWrittenAsNull)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        // ordered_json keeps keys in the order they were inserted; the library's default json type
        // would sort them, and the text comparison would fail.
        nlohmann::ordered_json json;
        char const* text;
    };
    for (auto const& c : std::initializer_list<Case> {
             { "live status",
                 LiveAsrStatus { .chunksProcessed = 1, .audioSeconds = kNan, .latencySeconds = kInfinity, .lastLatencySeconds = -kInfinity }.to_json_value(),
                 R"({"active":false,"text":"","stableText":"","chunksProcessed":1,"audioSeconds":null,"latencySeconds":null,"lastLatencySeconds":null,"engine":"","fallbackRequired":false,"error":null})" },
             { "refinement progress", RefinementProgress { .messageSentSeconds = kInfinity, .failedSeconds = kNan }.to_json_value(),
                 R"({"messageSentSeconds":null,"firstTextSeconds":null,"generationFinishedSeconds":null,"zorvaneCompletedSeconds":null,"failedSeconds":null,"retryCount":0,"error":null})" },
         }) {
        EXPECT_EQ(write_compact(c.json), c.text) << c.name;
    }
    // The three numbers cover NaN and both infinities. The provider has a default and is written
    // as localRules, whereas the unset model is null.
    LatestResult result { .recognition = { .language = "Chinese", .durationSeconds = kInfinity, .latencySeconds = kNan, .refinementLatencySeconds = -kInfinity } };
    EXPECT_EQ(write_compact(result.to_json_value()),
        R"({"text":"","rawText":"","wasCleaned":false,"language":"Chinese","durationSeconds":null,"latencySeconds":null,)"
        R"("refinementProvider":"localRules","semanticRefined":false,"refinementLatencySeconds":null,"refinementModel":null,)"
        R"("refinementModelFallback":false,"refinementWarning":null,"engine":"","source":""})");
}

// The payload is filled by position: title, message, tone.
TEST(StatusRecords, ToastKeysInOrder)
{
    EXPECT_EQ(write_compact(AppToastPayload { "已退出登录", "好", "info" }.to_json_value()), R"({"title":"已退出登录","message":"好","tone":"info"})");
}

// The browser rules come before the login rules: the third message says both that no browser is
// available and that the user is not logged in, and BrowserRequired wins. Mentioning a browser is
// not enough, since the request to finish logging in inside it gives ChatGptLogin. Matching
// respects case: the input box message gives an action with "ChatGPT" and none with "chatgpt".
TEST(OverlayActionForChatGptMessage, SubstringRulesInOrder)
{
    struct Case {
        char const* message;
        std::optional<OverlayAction> action;
    };
    for (auto const& [message, action] : std::initializer_list<Case> {
             { "未找到 Chrome、Chromium 或 Edge，无法使用 ChatGPT 对话整理。", OverlayAction::BrowserRequired },
             { "未找到 Google Chrome", OverlayAction::BrowserRequired },
             { "没有可用浏览器，且尚未登录", OverlayAction::BrowserRequired },
             { "ChatGPT 尚未登录", OverlayAction::ChatGptLogin },
             { "请在浏览器中完成登录", OverlayAction::ChatGptLogin },
             { "没有找到 ChatGPT 输入框", OverlayAction::ChatGptLogin },
             { "没有找到 chatgpt 输入框", std::nullopt },
             { "Chrome was not found", std::nullopt },
             { "", std::nullopt },
         }) {
        EXPECT_EQ(overlay_action_for_chatgpt_message(message), action) << message;
    }
}

// An empty optional becomes a JSON null, not an empty string.
TEST(OverlayActionForChatGptMessage, JsonIsTheNameOrNull)
{
    EXPECT_EQ(optional_json(std::optional(OverlayAction::ChatGptLogin)), "chatGptLogin");
    EXPECT_EQ(optional_json(std::optional(OverlayAction::BrowserRequired)), "browserRequired");
    EXPECT_TRUE(optional_json(std::optional<OverlayAction>()).is_null());
}

}
}
