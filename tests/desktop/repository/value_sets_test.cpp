/*
 * Pins the wire name, label and order of the members of the settings' value sets. One template
 * walks a set by index and compares it with a table, so renaming, adding or reordering a member
 * fails here until the table is changed too. Names are checked in both directions, and the later
 * tests cover lookups that must miss.
 */
#include "desktop/records/refiner_options.h"
#include "desktop/repository/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace desktop;
using core::json::from_wire_name;
using core::json::label;
using core::json::wire_name;

struct ValueName {
    std::string_view wire;
    std::string_view label;
};

// Every member of a set, in order, with its wire name and label, and the
// name must read back as the same member.
template<typename E>
void expect_set(std::vector<ValueName> const& expected)
{
    // An ASSERT, since the loop indexes the set by the size of the table. It returns from this
    // function only, so the sets after it are still checked.
    ASSERT_EQ(core::json::variant_count<E>(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Members have to be numbered from 0 without gaps for the cast to reach each one.
        E value = static_cast<E>(i);
        EXPECT_EQ(wire_name(value), expected[i].wire);
        EXPECT_EQ(label(value), expected[i].label);
        EXPECT_EQ(from_wire_name<E>(expected[i].wire), value);
        EXPECT_EQ(core::json::Variants<E>::names[i], expected[i].wire);
    }
}

TEST(ValueSets, WireNamesAndLabelsInOrder)
{
    expect_set<TextRefinerProvider>({ { "codexAppServer", "Codex 智能整理" }, { "chatGptWeb", "ChatGPT 对话整理" }, { "localRules", "本地规则整理" } });
    expect_set<CodexModel>({ { "gpt-5.6-luna", "GPT-5.6 Luna" }, { "gpt-5.6-terra", "GPT-5.6 Terra" }, { "gpt-5.6-sol", "GPT-5.6 Sol" },
        { "gpt-5.3-codex-spark", "GPT-5.3 Codex Spark" } });
    expect_set<CodexReasoningEffort>({ { "low", "low" }, { "medium", "medium" }, { "high", "high" }, { "xhigh", "xhigh" }, { "max", "max" }, { "ultra", "ultra" } });
    expect_set<CodexSpeed>({ { "standard", "标准速度" }, { "fast", "快速 Priority" } });
    expect_set<ChatGptModel>({ { "gpt-5.6-sol", "GPT-5.6 Sol" }, { "gpt-5.5", "GPT-5.5" }, { "o3", "o3" } });
    expect_set<ChatGptReasoningEffort>({ { "instant", "极速" }, { "medium", "中" }, { "high", "高" }, { "veryHigh", "极高" }, { "pro", "Pro" } });
    expect_set<core::ShortcutMode>({ { "hold", "按住" }, { "toggle", "切换" } });
}

TEST(ValueSets, NamesMatchExactly)
{
    // A near miss gives nullopt, not a default member: case and a trailing space both count.
    EXPECT_EQ(from_wire_name<CodexSpeed>("Fast"), std::nullopt);
    EXPECT_EQ(from_wire_name<CodexSpeed>("fast "), std::nullopt);
    EXPECT_EQ(from_wire_name<CodexSpeed>(""), std::nullopt);
    // One identifier, two sets: each reads it as its own member.
    EXPECT_EQ(from_wire_name<CodexModel>("gpt-5.6-sol"), CodexModel::Gpt56Sol);
    EXPECT_EQ(from_wire_name<ChatGptModel>("gpt-5.6-sol"), ChatGptModel::Gpt56Sol);
    EXPECT_EQ(from_wire_name<CodexModel>("gpt-5.5"), std::nullopt);
}

TEST(ValueSets, EffortProtocolIdIsItsWireName)
{
    char const* const ids[] = { "low", "medium", "high", "xhigh", "max", "ultra" };
    // The index follows the order in the first test, so 3 is "xhigh".
    for (std::size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(protocol_id(static_cast<CodexReasoningEffort>(i)), ids[i]);
}

}
