/*
 * Brings user settings into the form in which they are stored, and converts them to and from JSON.
 * `normalized` copies the record and corrects the filler words, the history limit, the binding and
 * the Codex options; other fields pass through unchanged. The JSON functions hand over to shared
 * record helpers and do not normalise.
 */
#include "desktop/repository/settings.h"

#include "core/text.h"
#include "desktop/records/json_fields.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

#include <algorithm>
#include <unordered_set>

namespace desktop {

namespace {

constexpr std::size_t kMaxFillerWords = 60;
constexpr std::size_t kMaxFillerWordLength = 40;
constexpr std::size_t kMaxBindingLength = 80;

std::vector<std::string> normalized_filler_words(std::vector<std::string> const& words)
{
    std::vector<std::string> accepted;
    // Holds lower-case forms for comparison, while `accepted` keeps the spelling. From "Um", " um
    // " and "uh" the set gets "um" and "uh", and the result is "Um" and "uh".
    std::unordered_set<std::string> seen;
    for (auto const& word : words) {
        // Counts accepted words only, so blanks and duplicates use up none of the 60 places.
        if (accepted.size() == kMaxFillerWords)
            break;
        // Trimmed before the cut, so that leading blanks do not count towards the 40. Duplicates
        // are looked for after the cut, so two long words with the same first 40 scalars become
        // one.
        std::string_view cut = core::first_scalars(core::trim(word), kMaxFillerWordLength);
        if (cut.empty())
            continue;
        // Words that differ only in capitals are one word; the first
        // spelling is the one kept.
        if (!seen.insert(core::to_lowercase(cut)).second)
            continue;
        accepted.emplace_back(cut);
    }
    return accepted;
}

std::string normalized_binding(std::string_view binding)
{
    std::string_view trimmed = core::trim(binding);
    // Compared after trimming, so " FN " and "globe" both become the one constant. A blank binding
    // falls through to the default below and is not stored empty.
    if (core::equals_ignoring_ascii_case(trimmed, "globe") || core::equals_ignoring_ascii_case(trimmed, "fn"))
        return kGlobeShortcutBinding;
    if (trimmed.empty())
        return kDefaultShortcutBinding;
    return std::string(core::first_scalars(trimmed, kMaxBindingLength));
}

// Spark takes neither the two highest efforts nor the fast tier; Luna
// lacks only the highest effort.
void normalize_codex_options(Settings& settings)
{
    auto& effort = settings.codexReasoningEffort;
    switch (settings.codexModel) {
    case CodexModel::Gpt56Luna:
        // Ultra drops straight to High; Max is left alone for this model.
        if (effort == CodexReasoningEffort::Ultra)
            effort = CodexReasoningEffort::High;
        break;
    case CodexModel::Gpt53CodexSpark:
        if (effort == CodexReasoningEffort::Max || effort == CodexReasoningEffort::Ultra)
            effort = CodexReasoningEffort::High;
        settings.codexSpeed = CodexSpeed::Standard;
        break;
    // These two keep the chosen effort and speed. With no default label, a compiler that checks
    // switches over enums can point here when a model is added.
    case CodexModel::Gpt56Terra:
    case CodexModel::Gpt56Sol:
        break;
    }
}

}

std::uint64_t bounded_history_limit(std::uint64_t limit)
{
    return std::clamp(limit, kMinHistoryLimit, kMaxHistoryLimit);
}

std::vector<std::string> default_filler_words()
{
    return { "嗯", "呃", "额", "那个", "就是", "you know", "um", "uh", "er", "like" };
}

Settings Settings::normalized() const
{
    Settings result = *this;
    result.fillerWords = normalized_filler_words(fillerWords);
    result.historyLimit = bounded_history_limit(historyLimit);
    result.shortcutBinding = normalized_binding(shortcutBinding);
    normalize_codex_options(result);
    return result;
}

Result<Settings, core::Error> Settings::from_json(std::string_view text)
{
    return core::json::from_text<Settings>(text);
}

Result<Settings, core::Error> Settings::from_json(core::json::JsonValue const& value)
{
    return core::json::from_value<Settings>(value);
}

std::string Settings::to_json() const
{
    return compact_record(*this);
}

nlohmann::ordered_json Settings::to_json_value() const
{
    return record_json_value(*this);
}

}
