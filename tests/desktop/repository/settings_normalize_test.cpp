/*
 * Checks the rules that normalized() applies to a Settings record: cleaning the filler words,
 * limiting the history size, tidying the shortcut and matching the Codex options to the model.
 * Each case sets the members under test on a fresh default record and compares the returned copy,
 * so cases share no state. The first and last tests guard the other side, that values already
 * within the rules come back unchanged.
 */
#include "desktop/repository/settings.h"
#include "support/repeated_text.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using desktop::Settings;
using Words = std::vector<std::string>;

using test_support::repeat;

// Gives w0, w1 and so on: short, distinct words without blanks or capitals, so nothing but the cap
// on the number of words can remove one.
Words numbered_words(std::size_t count)
{
    Words words;
    for (std::size_t i = 0; i < count; ++i)
        words.push_back(fmt::format("w{}", i));
    return words;
}

TEST(SettingsNormalize, DefaultsStayTheDefaults)
{
    // The second check spells the words out, because comparing defaults with their own normalized
    // form would still pass if the default list itself changed.
    EXPECT_EQ(Settings::defaults().normalized(), Settings::defaults());
    EXPECT_EQ(Settings::defaults().fillerWords,
        (Words { "嗯", "呃", "额", "那个", "就是", "you know", "um", "uh", "er", "like" }));
}

struct FillerCase {
    char const* name;
    Words given;
    Words expected;
};

TEST(SettingsNormalize, FillerWords)
{
    Words seventy = numbered_words(70);
    std::string fifty = repeat("ab", 25);
    // Lengths count characters, not bytes: forty of the Chinese character are kept although they
    // take 120 bytes in UTF-8. In the case with fifty letters, both words become the same forty
    // once capitals are ignored, so one remains, in the spelling that came first.
    FillerCase const cases[] = {
        { "trimmed, first spelling kept, blanks dropped", { " Um ", "um", "UM", "", "  \t" }, { "Um" } },
        { "ideographic space trimmed", { "\u3000嗯\u3000" }, { "嗯" } },
        { "first sixty kept", seventy, Words(seventy.begin(), seventy.begin() + 60) },
        { "cut to forty, then compared without capitals",
            { fifty, "ABAB" + fifty.substr(4) }, { fifty.substr(0, 40) } },
        { "forty Chinese characters", { repeat("嗯", 45) }, { repeat("嗯", 40) } },
        { "full Unicode lower-casing decides duplicates", { "ÄRGER", "ärger" }, { "ÄRGER" } },
        { "empty list stays empty", {}, {} },
    };
    for (auto const& c : cases) {
        Settings settings;
        settings.fillerWords = c.given;
        EXPECT_EQ(settings.normalized().fillerWords, c.expected) << c.name;
    }
}

TEST(SettingsNormalize, DroppedWordsDoNotCountTowardsTheCap)
{
    // Of these 64 words the two blanks and "X" are dropped, which leaves x and w0 to w59, 61 in
    // all. The cap of sixty then removes w59, so w58 is last. If dropped words used up places, the
    // list would end at w55.
    Words words { "", " ", "x", "X" };
    for (auto const& word : numbered_words(60))
        words.push_back(word);
    Settings settings;
    settings.fillerWords = words;
    auto normalized = settings.normalized().fillerWords;
    // An assertion rather than an expectation, since front() and back() must not be called on an
    // empty vector.
    ASSERT_EQ(normalized.size(), 60u);
    EXPECT_EQ(normalized.front(), "x");
    EXPECT_EQ(normalized.back(), "w58");
}

TEST(SettingsNormalize, HistoryLimit)
{
    // The limit is held between 1 and 500, so 0 becomes 1 and 501 becomes 500. The largest 64-bit
    // value would show a conversion to a signed type, where it could turn negative and end up at
    // 1.
    std::pair<std::uint64_t, std::uint64_t> const cases[] = {
        { 0, 1 }, { 1, 1 }, { 100, 100 }, { 500, 500 }, { 501, 500 }, { 100000, 500 }, { UINT64_MAX, 500 },
    };
    for (auto [given, expected] : cases) {
        Settings settings;
        settings.historyLimit = given;
        EXPECT_EQ(settings.normalized().historyLimit, expected) << given;
    }
}

TEST(SettingsNormalize, ShortcutBinding)
{
    std::string hundred = repeat("a", 100);
    // Trimming comes before the comparison, so " FN " still becomes "Globe". The whole name must
    // match, which is why "Glob" is kept. A blank binding falls back to the default, and long ones
    // are cut to 80 characters, again not bytes.
    std::pair<std::string, std::string> const cases[] = {
        { "fn", "Globe" },
        { " FN ", "Globe" },
        { "\u3000fN", "Globe" },
        { "GLOBE", "Globe" },
        { "globe", "Globe" },
        { "Glob", "Glob" },
        { "", "CommandOrControl+Shift+Space" },
        { " \t ", "CommandOrControl+Shift+Space" },
        { "  Alt+KeyD  ", "Alt+KeyD" },
        { hundred, hundred.substr(0, 80) },
        { repeat("键", 90), repeat("键", 80) },
    };
    for (auto const& [given, expected] : cases) {
        Settings settings;
        settings.shortcutBinding = given;
        EXPECT_EQ(settings.normalized().shortcutBinding, expected) << given;
    }
}

TEST(SettingsNormalize, CodexOptionsFollowTheModel)
{
    using desktop::CodexModel;
    using desktop::CodexReasoningEffort;
    using desktop::CodexSpeed;
    struct Case {
        CodexModel model;
        CodexReasoningEffort effort;
        CodexSpeed speed;
        CodexReasoningEffort expected_effort;
        CodexSpeed expected_speed;
    };
    // For Spark, Max and Ultra fall back to High while XHigh stays, and the speed becomes Standard
    // whatever was asked. Luna keeps Max and Fast but lowers Ultra to High; Sol and Terra keep
    // Ultra.
    Case const cases[] = {
        { CodexModel::Gpt53CodexSpark, CodexReasoningEffort::Ultra, CodexSpeed::Fast, CodexReasoningEffort::High, CodexSpeed::Standard },
        { CodexModel::Gpt53CodexSpark, CodexReasoningEffort::Max, CodexSpeed::Standard, CodexReasoningEffort::High, CodexSpeed::Standard },
        { CodexModel::Gpt53CodexSpark, CodexReasoningEffort::Low, CodexSpeed::Fast, CodexReasoningEffort::Low, CodexSpeed::Standard },
        { CodexModel::Gpt53CodexSpark, CodexReasoningEffort::XHigh, CodexSpeed::Fast, CodexReasoningEffort::XHigh, CodexSpeed::Standard },
        { CodexModel::Gpt56Luna, CodexReasoningEffort::Max, CodexSpeed::Fast, CodexReasoningEffort::Max, CodexSpeed::Fast },
        { CodexModel::Gpt56Luna, CodexReasoningEffort::Ultra, CodexSpeed::Fast, CodexReasoningEffort::High, CodexSpeed::Fast },
        { CodexModel::Gpt56Sol, CodexReasoningEffort::Ultra, CodexSpeed::Fast, CodexReasoningEffort::Ultra, CodexSpeed::Fast },
        { CodexModel::Gpt56Terra, CodexReasoningEffort::Ultra, CodexSpeed::Fast, CodexReasoningEffort::Ultra, CodexSpeed::Fast },
    };
    for (auto const& c : cases) {
        Settings settings;
        settings.codexModel = c.model;
        settings.codexReasoningEffort = c.effort;
        settings.codexSpeed = c.speed;
        Settings normalized = settings.normalized();
        EXPECT_EQ(normalized.codexReasoningEffort, c.expected_effort) << core::json::wire_name(c.model) << " " << core::json::wire_name(c.effort);
        EXPECT_EQ(normalized.codexSpeed, c.expected_speed) << core::json::wire_name(c.model);
    }
}

TEST(SettingsNormalize, LeavesTheOtherFieldsAlone)
{
    // These members are set away from their defaults, so resetting one would break the equality.
    // Turning removeFillers off must not empty the word list either, as the whole record is
    // compared.
    Settings settings;
    settings.autoLoadModel = true;
    settings.cleanupEnabled = false;
    settings.removeFillers = false;
    settings.removeRepetitions = false;
    settings.spokenPunctuation = false;
    settings.textRefinerProvider = desktop::TextRefinerProvider::ChatGptWeb;
    settings.chatGptModel = desktop::ChatGptModel::O3;
    settings.chatGptReasoningEffort = desktop::ChatGptReasoningEffort::Pro;
    settings.chatGptBrowserDebug = true;
    settings.historyEnabled = false;
    settings.shortcutMode = core::ShortcutMode::Hold;
    EXPECT_EQ(settings.normalized(), settings);
}

}
