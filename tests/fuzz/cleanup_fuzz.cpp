// Fuzz target for the transcript clean-up. Input layout: the first byte
// holds the four switches (bit 0 enabled, 1 fillers, 2 repetitions, 3
// spoken punctuation); the rest is cut at NUL bytes into the text, then up
// to four dictionary pairs (spoken form, replacement), then fillers.
//
// Besides surviving every input, the clean-up must keep its promises:
// nothing changes when disabled, `changed` tells the truth, a compiled
// dictionary cleans as the bare pairs do, valid UTF-8
// stays valid, the text grows no longer than the dictionary's limit, and
// its last two steps leave their own output as it is.
#include "core/cleanup.h"
#include "core/cleanup_dictionary.h"
#include "core/utf8.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t MAX_PAIRS = 4;
constexpr std::size_t MAX_FILLERS = 6;

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::uint8_t const switches = data[0];
    core::CleanupOptions const options {
        .enabled = (switches & 1) != 0,
        .remove_fillers = (switches & 2) != 0,
        .remove_repetitions = (switches & 4) != 0,
        .spoken_punctuation = (switches & 8) != 0,
    };

    std::string_view rest(reinterpret_cast<char const*>(data + 1), size - 1);
    std::vector<std::string_view> pieces;
    while (true) {
        std::size_t const nul = rest.find('\0');
        pieces.push_back(rest.substr(0, nul));
        if (nul == std::string_view::npos)
            break;
        rest.remove_prefix(nul + 1);
    }

    std::string_view const text = pieces[0];
    std::vector<core::DictionaryReplacement> dictionary;
    std::vector<std::string> fillers;
    std::size_t next = 1;
    for (; next + 1 < pieces.size() && dictionary.size() < MAX_PAIRS; next += 2)
        dictionary.push_back({ .from = pieces[next], .to = pieces[next + 1] });
    for (; next < pieces.size() && fillers.size() < MAX_FILLERS; ++next)
        fillers.emplace_back(pieces[next]);

    core::CleanupResult const result = core::cleanup_text_with_fillers(text, options, dictionary, fillers);
    fuzz::check(result.original == text);
    fuzz::check(result.changed == (result.cleaned != result.original));
    if (!options.enabled)
        fuzz::check(!result.changed);

    // The dictionary compiled beforehand cleans exactly as the pairs do.
    core::CompiledDictionary const compiled(dictionary);
    core::CleanupResult const cached = core::cleanup_text_with_fillers(text, options, compiled, fillers);
    fuzz::check(cached.cleaned == result.cleaned && cached.changed == result.changed);
    // Only the dictionary lengthens the text, and never past its limit.
    fuzz::check(result.cleaned.size() <= core::cleanup_detail::dictionary_output_limit(text.size()));

    bool inputs_valid = core::is_valid_utf8(text);
    for (auto const& pair : dictionary)
        inputs_valid = inputs_valid && core::is_valid_utf8(pair.from) && core::is_valid_utf8(pair.to);
    for (auto const& filler : fillers)
        inputs_valid = inputs_valid && core::is_valid_utf8(filler);
    if (inputs_valid)
        fuzz::check(core::is_valid_utf8(result.cleaned));

    // A changed text is the normalised work text, never the fallback.
    if (result.changed)
        fuzz::check(core::normalize_whitespace_and_punctuation(result.cleaned) == result.cleaned);
    // Repetitions come out already removed. A final empty line is kept as
    // a final line feed, which a second pass drops, so only a text that
    // does not end so must come back unchanged.
    std::string const once = core::remove_adjacent_repetitions(text);
    if (!once.ends_with('\n'))
        fuzz::check(core::remove_adjacent_repetitions(once) == once);
    return 0;
}
