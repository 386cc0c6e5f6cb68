/*
 * Sorts the text a turn produced into failure notices and usable answers. Two recognisers match a
 * trimmed, lower-cased copy against the phrase lists, and validate_result runs both before it
 * compares the answer's length with the source. The same lists are also exported for the page
 * script, so a phrase changed here changes both sides.
 */
#include "desktop/chatgpt_bridge/turn_failures.h"

#include "core/text.h"
#include "desktop/chatgpt_bridge/page_script_text.h"
#include "desktop/records/result.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

namespace desktop {

namespace {

// Every list is in lower case: the texts are compared after lower-casing.
constexpr std::array<std::string_view, 2> kUnusualSentences {
    "unusual activity has been detected from your device",
    "unusual activity detected from your device",
};
// Or all of these, together with one of the next.
constexpr std::array<std::string_view, 2> kUnusualChineseAll { "检测到", "异常活动" };
// The two words of the list above are not enough without one of these, so a text that merely
// mentions abnormal activity does not match.
constexpr std::array<std::string_view, 2> kUnusualChineseDevice { "设备", "装置" };

// Matched at the start of the text only, so an answer that quotes such a sentence further on is
// not taken for a notice.
constexpr std::array<std::string_view, 4> kTransientOpenings {
    "something went wrong while generating the response",
    "there was an error generating a response",
    "生成回复时出现问题",
    "生成回答时出现问题",
};
// With the help site's host anywhere in the text.
constexpr std::array<std::string_view, 2> kTransientWithHelpHost { "something went wrong", "出现问题" };

// Answers shorter than a third of a source of at least this many
// characters count as cut short.
constexpr std::size_t kTruncationMinimumSource = 12;
// Gives short sources room: 10 characters would otherwise allow 2 * 10 + 64 = 84, and get 128.
// From 32 characters on the formula reaches 128 by itself.
constexpr std::size_t kExpansionFloor = 128;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template<std::size_t N>
bool contains_any(std::string_view text, std::array<std::string_view, N> const& parts)
{
    return std::ranges::any_of(parts, [&](std::string_view part) { return contains(text, part); });
}

std::string normalised(std::string_view text) { return core::to_lowercase(core::trim(text)); }

template<std::size_t N>
nlohmann::json phrase_list(std::array<std::string_view, N> const& phrases)
{
    auto list = nlohmann::json::array();
    for (auto phrase : phrases)
        list.push_back(phrase);
    return list;
}

// Stays at the largest size_t instead of wrapping, since a wrapped sum would turn a huge limit
// into a tiny one.
std::size_t saturating_add(std::size_t a, std::size_t b)
{
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::size_t saturating_double(std::size_t a) { return saturating_add(a, a); }

}

bool is_unusual_activity_failure(std::string_view text)
{
    auto const lowered = normalised(text);
    if (contains_any(lowered, kUnusualSentences))
        return true;
    return std::ranges::all_of(kUnusualChineseAll, [&](std::string_view part) { return contains(lowered, part); })
        && contains_any(lowered, kUnusualChineseDevice);
}

bool is_transient_generation_failure(std::string_view text)
{
    auto const lowered = normalised(text);
    std::string_view const view(lowered);
    if (std::ranges::any_of(kTransientOpenings, [&](std::string_view opening) { return view.starts_with(opening); }))
        return true;
    return contains(view, kChatGptHelpHost) && contains_any(view, kTransientWithHelpHost);
}

std::string unusual_activity_failure_message()
{
    return "ChatGPT 检测到设备活动异常，本次不再自动重试；已保留原始识别文字。请稍后再试。";
}

std::string transient_generation_failure_message(bool retried)
{
    return retried ? "ChatGPT 临时生成失败，自动重试一次后仍未恢复。" : "ChatGPT 临时生成失败。";
}

// The order matters: a failure notice is often short, and the length checks would report it as a
// truncated answer if they ran first.
Result<std::string> validate_result(std::string_view answer, std::string_view source_text)
{
    auto const trimmed = core::trim(answer);
    if (trimmed.empty())
        return std::unexpected(std::string("ChatGPT 返回了空白整理结果。"));
    if (is_unusual_activity_failure(trimmed))
        return std::unexpected(unusual_activity_failure_message());
    // Passes false because nothing here knows of a retry; run_refinement_turns tests for both
    // notices itself beforehand and words its message with its own flag.
    if (is_transient_generation_failure(trimmed))
        return std::unexpected(transient_generation_failure_message(false));

    // Both lengths count characters rather than bytes, so Chinese text, at three bytes for most
    // characters in UTF-8, is measured like Latin text.
    std::size_t const source = core::scalar_count(source_text);
    std::size_t const length = core::scalar_count(trimmed);
    // Adding 2 rounds the third up: a source of 12 needs at least 4 characters, one of 13 needs 5.
    // Shorter sources skip the check, as removing filler words may leave very little of them.
    if (source >= kTruncationMinimumSource && length < (source + 2) / 3)
        return std::unexpected(fmt::format("ChatGPT 结果异常截断（原文 {} 字，仅返回 {} 字）", source, length));
    // Twice the source plus 64, so 100 characters allow 264.
    std::size_t const limit = std::max(saturating_add(saturating_double(source), 64), kExpansionFloor);
    if (length > limit)
        return std::unexpected(fmt::format("ChatGPT 结果异常扩写（{} 字，允许最多 {} 字）", length, limit));
    return std::string(trimmed);
}

// The keys are the contract with the page script that reads this object; rename them on both sides
// together.
std::string failure_phrases_literal()
{
    nlohmann::json const phrases = {
        { "unusual", phrase_list(kUnusualSentences) },
        { "unusualAll", phrase_list(kUnusualChineseAll) },
        { "unusualAny", phrase_list(kUnusualChineseDevice) },
        { "transientStarts", phrase_list(kTransientOpenings) },
        { "helpHost", kChatGptHelpHost },
        { "helpAny", phrase_list(kTransientWithHelpHost) },
    };
    return page_literal(phrases);
}

}
