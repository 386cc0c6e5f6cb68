// Settings: the user settings record, stored in the data file and exchanged
// whole with the frontend.
//
// A plain value: every holder owns its copy and the record has no lock (the
// stored copy lives under the repository lock). The fields carry their
// JSON keys as names and are declared in the order in which they are
// written. A default-constructed record is `Settings::defaults()`. Only the
// settings update normalises; a record read back from the data file keeps
// its values as stored. All functions here are pure and may run on any
// thread.
#pragma once

#include "core/error.h"
#include "core/shortcut_coordinator.h"
#include "desktop/records/refiner_options.h"
#include "desktop/records/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace core::json {
class JsonValue;
}

namespace desktop {

inline constexpr char const* kDefaultShortcutBinding = "CommandOrControl+Shift+Space";
inline constexpr char const* kGlobeShortcutBinding = "Globe";

inline constexpr std::uint64_t kMinHistoryLimit = 1;
inline constexpr std::uint64_t kMaxHistoryLimit = 500;

// The history limit as applied: a stored 0 keeps one entry, anything above
// 500 keeps 500.
std::uint64_t bounded_history_limit(std::uint64_t limit);

std::vector<std::string> default_filler_words();

struct Settings {
    bool autoLoadModel { false };
    bool cleanupEnabled { true };
    bool removeFillers { true };
    std::vector<std::string> fillerWords { default_filler_words() };
    bool removeRepetitions { true };
    bool spokenPunctuation { true };
    TextRefinerProvider textRefinerProvider { TextRefinerProvider::CodexAppServer };
    CodexModel codexModel { CodexModel::Gpt56Luna };
    CodexReasoningEffort codexReasoningEffort { CodexReasoningEffort::High };
    CodexSpeed codexSpeed { CodexSpeed::Standard };
    ChatGptModel chatGptModel { ChatGptModel::Gpt56Sol };
    ChatGptReasoningEffort chatGptReasoningEffort { ChatGptReasoningEffort::Instant };
    bool chatGptBrowserDebug { false };
    bool historyEnabled { true };
    std::uint64_t historyLimit { 100 };
    std::string shortcutBinding { kDefaultShortcutBinding };
    core::ShortcutMode shortcutMode { core::ShortcutMode::Toggle };

    // `default` is taken by the language; this is the record of defaults.
    static Settings defaults() { return Settings {}; }

    // The record as the settings update stores it: filler words trimmed,
    // cut, de-duplicated and capped; the history limit within 1..500; the
    // binding trimmed and cut, "Globe" for the Globe key; Codex options that
    // the chosen model cannot take brought to ones it can.
    Settings normalized() const;

    // Reads the object form (unknown keys skipped, absent members from the
    // defaults) or the array form (values in field order, a shorter array
    // leaving the rest at the defaults). From text the message ends with
    // the position; from a parsed value it has none. Never normalises.
    static Result<Settings, core::Error> from_json(std::string_view text);
    static Result<Settings, core::Error> from_json(core::json::JsonValue const& value);

    // The compact JSON object, members in field order (the field list of
    // json_records.h).
    std::string to_json() const;
    // The same object as a value, for replies that carry the record.
    nlohmann::ordered_json to_json_value() const;

    bool operator==(Settings const&) const = default;
};

}
