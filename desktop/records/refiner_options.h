// Refiner options: the closed value sets that choose the text refiner and
// the options the user gives it (models, reasoning efforts, speed tier).
//
// Each set is an enumeration whose order is fixed (first value 0) and whose
// members have a wire name (the text stored in the data file and exchanged
// with the frontend, compared exactly) and a display label, both in its
// `core::json::Variants` table (core/json_variants.h has the lookups).
// Pure constant lookups: any thread may call them, and a valid value always
// has a name and a label.
#pragma once

#include "core/json_variants.h"

#include <array>
#include <cstdint>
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

}

template<>
struct core::json::Variants<desktop::TextRefinerProvider> {
    static constexpr std::array<std::string_view, 3> names { "codexAppServer", "chatGptWeb", "localRules" };
    static constexpr std::array<std::string_view, 3> labels { "Codex 智能整理", "ChatGPT 对话整理", "本地规则整理" };
};

template<>
struct core::json::Variants<desktop::CodexModel> {
    static constexpr std::array<std::string_view, 4> names { "gpt-5.6-luna", "gpt-5.6-terra", "gpt-5.6-sol", "gpt-5.3-codex-spark" };
    static constexpr std::array<std::string_view, 4> labels { "GPT-5.6 Luna", "GPT-5.6 Terra", "GPT-5.6 Sol", "GPT-5.3 Codex Spark" };
};

// The label of an effort is its wire name: the settings message shows the
// identifier that goes to the app-server.
template<>
struct core::json::Variants<desktop::CodexReasoningEffort> {
    static constexpr std::array<std::string_view, 6> names { "low", "medium", "high", "xhigh", "max", "ultra" };
    static constexpr auto labels = names;
};

template<>
struct core::json::Variants<desktop::CodexSpeed> {
    static constexpr std::array<std::string_view, 2> names { "standard", "fast" };
    static constexpr std::array<std::string_view, 2> labels { "标准速度", "快速 Priority" };
};

template<>
struct core::json::Variants<desktop::ChatGptModel> {
    static constexpr std::array<std::string_view, 3> names { "gpt-5.6-sol", "gpt-5.5", "o3" };
    static constexpr std::array<std::string_view, 3> labels { "GPT-5.6 Sol", "GPT-5.5", "o3" };
};

template<>
struct core::json::Variants<desktop::ChatGptReasoningEffort> {
    static constexpr std::array<std::string_view, 5> names { "instant", "medium", "high", "veryHigh", "pro" };
    static constexpr std::array<std::string_view, 5> labels { "极速", "中", "高", "极高", "Pro" };
};

namespace desktop {

// The lookups of every value set, also by their unqualified names here.
using core::json::from_wire_name;
using core::json::label;
using core::json::wire_name;

// The identifier of an effort on the app-server protocol.
std::string_view protocol_id(CodexReasoningEffort effort);

}
