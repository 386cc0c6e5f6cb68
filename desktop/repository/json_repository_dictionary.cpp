// The personal-dictionary operations of JsonRepository.
#include "desktop/records/result.h"
#include "desktop/repository/dictionary_context.h"
#include "desktop/repository/dictionary_entry.h"
#include "desktop/repository/dictionary_import.h"
#include "desktop/repository/json_repository.h"
#include "desktop/repository/repository_file.h"
#include "desktop/repository/write_id.h"

#include "core/text.h"

#include <algorithm>

namespace desktop {

namespace {

// The timestamp is read before the id, which reads the clock again.
DictionaryEntry make_dictionary_entry(std::string_view spoken, std::string_view replacement)
{
    std::uint64_t now = now_millis();
    return DictionaryEntry {
        .id = make_record_id("dict"),
        .spoken = std::string(core::trim(spoken)),
        .replacement = std::string(core::trim(replacement)),
        .createdAt = now,
        .updatedAt = now,
    };
}

}

Result<DictionaryEntry, core::Error> JsonRepository::add_dictionary(std::string_view spoken, std::string_view replacement)
{
    // Checked before anything is copied, so a refused pair leaves without a copy or a commit.
    TRY(validate_dictionary_values(spoken, replacement));
    DictionaryEntry entry = make_dictionary_entry(spoken, replacement);
    RepositoryFile next = m_file;
    // Copied in rather than moved, because the same entry is returned once the commit succeeds.
    next.dictionary.push_back(entry);
    TRY(commit(std::move(next)));
    return entry;
}

Result<DictionaryEntry, core::Error> JsonRepository::update_dictionary(std::string_view id, std::string_view spoken, std::string_view replacement)
{
    TRY(validate_dictionary_values(spoken, replacement));
    // The search runs on the stored dictionary, so an unknown id is answered before the whole
    // content is copied.
    auto found = std::ranges::find(m_file.dictionary, id, &DictionaryEntry::id);
    if (found == m_file.dictionary.end())
        return std::unexpected(core::Error::message("找不到要编辑的词典条目。"));
    RepositoryFile next = m_file;
    // The iterator belongs to the stored vector, so its position is carried over as an index: an
    // entry found at offset 2 is edited as element 2 of the copy. The id and `createdAt` stay as
    // they were.
    DictionaryEntry& entry = next.dictionary[found - m_file.dictionary.begin()];
    entry.spoken = core::trim(spoken);
    entry.replacement = core::trim(replacement);
    entry.updatedAt = now_millis();
    // Taken before the move: `entry` refers into `next`, which is given up to the commit on the
    // next line.
    DictionaryEntry changed = entry;
    TRY(commit(std::move(next)));
    return changed;
}

Result<bool, core::Error> JsonRepository::delete_dictionary(std::string_view id)
{
    RepositoryFile next = m_file;
    // The erased count decides: zero drops the copy without a commit.
    if (std::erase_if(next.dictionary, [&](DictionaryEntry const& entry) { return entry.id == id; }) == 0)
        return false;
    TRY(commit(std::move(next)));
    return true;
}

std::optional<std::string> JsonRepository::dictionary_context(std::size_t max_length) const
{
    return build_dictionary_context(m_file.dictionary, max_length);
}

Result<ImportReport, core::Error> JsonRepository::import_dictionary_text(std::optional<std::string_view> extension, std::string_view content)
{
    ImportPlan plan = plan_dictionary_import(import_format_for(extension), content, m_file.dictionary);
    // With nothing to add, the report is the whole answer and no commit is made.
    if (plan.pairs.empty())
        return plan.report;
    RepositoryFile next = m_file;
    next.dictionary.reserve(next.dictionary.size() + plan.pairs.size());
    for (auto const& pair : plan.pairs)
        next.dictionary.push_back(make_dictionary_entry(pair.spoken, pair.replacement));
    // One commit carries all the new entries, so an import is stored whole or not at all, and the
    // report is answered only after it succeeds.
    TRY(commit(std::move(next)));
    return plan.report;
}

}
