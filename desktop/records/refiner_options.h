// Refiner options: the closed value sets that choose the text refiner and
// the options the user gives it (models, reasoning efforts, speed tier).
//
// Each set is an enumeration whose order is fixed (first value 0) and whose
// members have a wire name (the text stored in the data file and exchanged
// with the frontend, compared exactly) and a display label. `ValueSet<E>`
// holds the two tables; `wire_name`, `label` and `from_wire_name` work for
// every set. Pure constant lookups: any thread may call them, and a valid
// value always has a name and a label.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace desktop {

enum class TextRefinerProvider : std::uint8_t {
    CodexAppServer,
    ChatGptWeb,
    LocalRules,
};

enum class CodexModel : std::uint8_t {
    Gpt56Luna,
    Gpt56Terra,
    Gpt56Sol,
    Gpt53CodexSpark,
};

enum class CodexReasoningEffort : std::uint8_t {
    Low,
    Medium,
    High,
    XHigh,
    Max,
    Ultra,
};

enum class CodexSpeed : std::uint8_t {
    Standard,
    Fast,
};

enum class ChatGptModel : std::uint8_t {
    Gpt56Sol,
    Gpt55,
    O3,
};

enum class ChatGptReasoningEffort : std::uint8_t {
    Instant,
    Medium,
    High,
    VeryHigh,
    Pro,
};

struct ValueName {
    std::string_view wire;
    std::string_view label;
};

// Specialised once per value set; `names` is indexed by the enumerator.
template<typename E>
struct ValueSet;

template<>
struct ValueSet<TextRefinerProvider> {
    static constexpr std::array<ValueName, 3> names { {
        { "codexAppServer", "Codex 智能整理" },
        { "chatGptWeb", "ChatGPT 对话整理" },
        { "localRules", "本地规则整理" },
    } };
};

template<>
struct ValueSet<CodexModel> {
    static constexpr std::array<ValueName, 4> names { {
        { "gpt-5.6-luna", "GPT-5.6 Luna" },
        { "gpt-5.6-terra", "GPT-5.6 Terra" },
        { "gpt-5.6-sol", "GPT-5.6 Sol" },
        { "gpt-5.3-codex-spark", "GPT-5.3 Codex Spark" },
    } };
};

// The label of an effort is its wire name: the settings message shows the
// identifier that goes to the app-server.
template<>
struct ValueSet<CodexReasoningEffort> {
    static constexpr std::array<ValueName, 6> names { {
        { "low", "low" },
        { "medium", "medium" },
        { "high", "high" },
        { "xhigh", "xhigh" },
        { "max", "max" },
        { "ultra", "ultra" },
    } };
};

template<>
struct ValueSet<CodexSpeed> {
    static constexpr std::array<ValueName, 2> names { {
        { "standard", "标准速度" },
        { "fast", "快速 Priority" },
    } };
};

template<>
struct ValueSet<ChatGptModel> {
    static constexpr std::array<ValueName, 3> names { {
        { "gpt-5.6-sol", "GPT-5.6 Sol" },
        { "gpt-5.5", "GPT-5.5" },
        { "o3", "o3" },
    } };
};

template<>
struct ValueSet<ChatGptReasoningEffort> {
    static constexpr std::array<ValueName, 5> names { {
        { "instant", "极速" },
        { "medium", "中" },
        { "high", "高" },
        { "veryHigh", "极高" },
        { "pro", "Pro" },
    } };
};

template<typename E>
concept ValueSetEnum = requires { ValueSet<E>::names; };

template<ValueSetEnum E>
constexpr std::size_t value_count()
{
    return ValueSet<E>::names.size();
}

template<ValueSetEnum E>
constexpr std::string_view wire_name(E value)
{
    return ValueSet<E>::names[static_cast<std::size_t>(value)].wire;
}

template<ValueSetEnum E>
constexpr std::string_view label(E value)
{
    return ValueSet<E>::names[static_cast<std::size_t>(value)].label;
}

// Exact, case-sensitive match; anything else is no value.
template<ValueSetEnum E>
constexpr std::optional<E> from_wire_name(std::string_view name)
{
    auto const& names = ValueSet<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].wire == name)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// The wire names in order, for messages that list what a set accepts.
template<ValueSetEnum E>
constexpr auto wire_names()
{
    std::array<std::string_view, value_count<E>()> result {};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = ValueSet<E>::names[i].wire;
    return result;
}

// The identifier of an effort on the app-server protocol.
std::string_view protocol_id(CodexReasoningEffort effort);

}
