/*
 * Checks a pair of dictionary values before it is stored and writes entries as JSON through their
 * shared field list.
 */
#include "desktop/repository/dictionary_entry.h"

#include "core/text.h"
#include "desktop/records/json_fields.h"
#include "desktop/repository/json_list.h"
#include "desktop/repository/json_records.h"

namespace desktop {

Result<void, core::Error> validate_dictionary_values(std::string_view spoken, std::string_view replacement)
{
    if (core::trim(spoken).empty() || core::trim(replacement).empty())
        return std::unexpected(core::Error::message("说法和替换文字都不能为空。"));
    // Surrounding whitespace counts here, though the test above ignores it: 119 letters with a
    // space on each side make 121 and are refused, so the import trims before it calls.
    if (core::scalar_count(spoken) > kMaxSpokenLength || core::scalar_count(replacement) > kMaxReplacementLength)
        return std::unexpected(core::Error::message("单条词典的说法最多 120 个字，替换文字最多 240 个字。"));
    return {};
}

nlohmann::ordered_json DictionaryEntry::to_json_value() const
{
    return record_json_value(*this);
}

std::string dictionary_to_json(std::span<DictionaryEntry const> entries)
{
    return compact_list(entries);
}

}
