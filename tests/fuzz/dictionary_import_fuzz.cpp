// Fuzz target for the dictionary import. The first byte chooses the format
// (even: text, odd: CSV) and the largest context length; the rest is the
// file's content, imported into a dictionary that already holds "abc".
//
// Besides surviving every input, the import must account for every line
// once (imported, skipped or rejected), take only valid, trimmed pairs
// whose spoken forms are new, and the recognition context built from the
// result must stay within its length.
#include "core/text.h"
#include "desktop/repository/dictionary_context.h"
#include "desktop/repository/dictionary_import.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    auto format = data[0] % 2 == 0 ? desktop::ImportFormat::Text : desktop::ImportFormat::Csv;
    std::size_t max_length = data[0] * 8;
    std::string_view content(reinterpret_cast<char const*>(data + 1), size - 1);

    std::vector<desktop::DictionaryEntry> dictionary { { .id = "dict-1-1", .spoken = "abc", .replacement = "ABC", .createdAt = 1, .updatedAt = 1 } };
    auto plan = desktop::plan_dictionary_import(format, content, dictionary);

    std::string_view lines = content;
    if (lines.starts_with("\xEF\xBB\xBF"))
        lines.remove_prefix(3);
    fuzz::check(plan.report.imported + plan.report.skipped + plan.report.error_count() == core::split_lines(lines).size());
    fuzz::check(plan.report.errors.size() <= desktop::kMaxListedImportErrors);
    fuzz::check(plan.report.more_errors == 0 || plan.report.errors.size() == desktop::kMaxListedImportErrors);
    fuzz::check(plan.report.imported == plan.pairs.size());
    fuzz::check(!plan.report.cancelled);

    std::unordered_set<std::string> spoken { "abc" };
    for (auto const& pair : plan.pairs) {
        fuzz::check(desktop::validate_dictionary_values(pair.spoken, pair.replacement).has_value());
        fuzz::check(core::trim(pair.spoken) == pair.spoken && core::trim(pair.replacement) == pair.replacement);
        fuzz::check(spoken.insert(pair.spoken).second);
        dictionary.push_back({ .id = "dict-0-0", .spoken = pair.spoken, .replacement = pair.replacement, .createdAt = 0, .updatedAt = 0 });
    }

    auto context = desktop::build_dictionary_context(dictionary, max_length);
    if (context)
        fuzz::check(!context->empty() && core::scalar_count(*context) <= max_length);
    return 0;
}
