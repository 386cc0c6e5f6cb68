/*
 * Checks the two readers of a shortcut mode, one taking JSON text and one taking an already parsed
 * value. Each row goes through both and must give the same mode, or be refused by both with a
 * message of its own kind. The accepted forms are the bare name and an object whose single member
 * has that name and a null value.
 */
#include "core/shortcut_mode_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using core::ShortcutMode;

struct ModeCase {
    std::string json;
    // Empty means the input must be refused, and both messages below are then compared.
    std::optional<ShortcutMode> mode;
    // The message when read from text, and from the parsed value.
    std::string text_error {};
    // A parsed value no longer knows its place in the text, so this message carries no line or
    // column and can differ in wording.
    std::string value_error {};
};

TEST(ShortcutModeReading, AcceptsTheStringAndTheOneMemberObject)
{
    // Columns count from 1 and are part of the expected text. In {"hold":1} the brace is column 1,
    // the quoted name fills 2 to 7, the colon is 8 and the offending number is 9. For an unknown
    // name the column is that of the closing quote: 8 for "Toggle".
    ModeCase const cases[] = {
        { R"("toggle")", ShortcutMode::Toggle },
        { R"("hold")", ShortcutMode::Hold },
        { R"({"hold":null})", ShortcutMode::Hold },
        { " { \"toggle\" : null } ", ShortcutMode::Toggle },
        { R"("Toggle")", std::nullopt, "unknown variant `Toggle`, expected `hold` or `toggle` at line 1 column 8",
            "unknown variant `Toggle`, expected `hold` or `toggle`" },
        { R"("hold ")", std::nullopt, "unknown variant `hold `, expected `hold` or `toggle` at line 1 column 7",
            "unknown variant `hold `, expected `hold` or `toggle`" },
        { R"({"hold":1})", std::nullopt, "invalid type: integer `1`, expected unit at line 1 column 9",
            "invalid type: integer `1`, expected unit" },
        { R"({"hold":null,"toggle":null})", std::nullopt, "expected value at line 1 column 12",
            "invalid value: map, expected map with a single key" },
        { "{}", std::nullopt, "expected value at line 1 column 2",
            "invalid value: map, expected map with a single key" },
        { "0", std::nullopt, "expected value at line 1 column 1", "invalid type: integer `0`, expected string or map" },
        { "null", std::nullopt, "expected value at line 1 column 1", "invalid type: null, expected string or map" },
        { "[\"hold\"]", std::nullopt, "expected value at line 1 column 1", "invalid type: sequence, expected string or map" },
    };
    for (ModeCase const& c : cases) {
        auto const from_text = core::deserialize_shortcut_mode_from_text(c.json);
        // parse() throws on malformed JSON, so each row, refused ones included, must be
        // well-formed.
        auto const parsed = nlohmann::json::parse(c.json);
        auto const from_value = core::deserialize_shortcut_mode_from_value(parsed);
        // The value reader has to accept both JSON types, which differ in how they keep the order
        // of object members.
        auto const from_ordered = core::deserialize_shortcut_mode_from_value(nlohmann::ordered_json::parse(c.json));
        if (c.mode) {
            EXPECT_EQ(from_text, *c.mode) << c.json;
            EXPECT_EQ(from_value, *c.mode) << c.json;
            EXPECT_EQ(from_ordered, *c.mode) << c.json;
            continue;
        }
        ASSERT_FALSE(from_text.has_value()) << c.json;
        ASSERT_FALSE(from_value.has_value()) << c.json;
        EXPECT_EQ(from_text.error().text(), c.text_error) << c.json;
        EXPECT_EQ(from_value.error().text(), c.value_error) << c.json;
    }
}

}
