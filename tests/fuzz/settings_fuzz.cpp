// Fuzz target for reading a settings record. The input is read as the
// data file's text and, when it parses, again as an already parsed value.
//
// Besides surviving every input, reading must keep its promises: a record
// that was read writes back to text that reads as the same record, and
// normalising it gives a record within every bound. (A word or binding is
// trimmed before it is cut, so a cut may end in white space that a second
// normalisation would trim; those two fields are only checked for bounds.)
#include "core/json_reader.h"
#include "core/text.h"
#include "desktop/repository/settings.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace {

void check_record(desktop::Settings const& settings)
{
    auto again = desktop::Settings::from_json(settings.to_json());
    fuzz::check(again.has_value() && *again == settings);

    desktop::Settings normalized = settings.normalized();
    desktop::Settings twice = normalized.normalized();
    twice.fillerWords = normalized.fillerWords;
    twice.shortcutBinding = normalized.shortcutBinding;
    fuzz::check(twice == normalized);
    fuzz::check(normalized.fillerWords.size() <= 60);
    std::unordered_set<std::string> keys;
    for (auto const& word : normalized.fillerWords) {
        fuzz::check(!word.empty() && core::trim_start(word) == word);
        fuzz::check(core::scalar_count(word) <= 40);
        fuzz::check(keys.insert(core::to_lowercase(word)).second);
    }
    fuzz::check(normalized.historyLimit >= 1 && normalized.historyLimit <= 500);
    fuzz::check(!normalized.shortcutBinding.empty() && core::trim_start(normalized.shortcutBinding) == normalized.shortcutBinding);
    fuzz::check(core::scalar_count(normalized.shortcutBinding) <= 80);
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);
    if (auto settings = desktop::Settings::from_json(text))
        check_record(*settings);
    if (auto value = core::json::parse(text)) {
        if (auto settings = desktop::Settings::from_json(*value))
            check_record(*settings);
    }
    return 0;
}
