/*
 * Cuts text into lower-cased words and uses them to tell whether a text says nothing beyond the
 * dictionary. The text and both fields of each entry go through the same tokeniser, so case and
 * punctuation do not affect the comparison. The speech test applies the same character rule but
 * stops at the first match.
 */
#include "desktop/repository/recognized_speech.h"

#include "core/text.h"
#include "core/utf8.h"

#include <algorithm>
#include <unordered_set>

namespace desktop {

bool has_recognized_speech(std::string_view text)
{
    return std::ranges::any_of(core::Utf8Scalars(text), [](core::Utf8Scalar scalar) { return scalar.valid && core::is_alphanumeric(scalar.value); });
}

std::vector<std::string> context_tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::size_t run_start = 0;
    bool in_run = false;
    for (auto scalar : core::Utf8Scalars(text)) {
        // An invalid scalar ends a run just as punctuation does.
        bool const counts = scalar.valid && core::is_alphanumeric(scalar.value);
        if (counts && !in_run) {
            run_start = scalar.offset;
            in_run = true;
        } else if (!counts && in_run) {
            // "Hi, Bob2" gives "hi" here, from bytes 0 to 2; "bob2" reaches the end of the text
            // and is added after the loop.
            tokens.push_back(core::to_lowercase(text.substr(run_start, scalar.offset - run_start)));
            in_run = false;
        }
    }
    if (in_run)
        tokens.push_back(core::to_lowercase(text.substr(run_start)));
    return tokens;
}

std::vector<std::string> dictionary_vocabulary(std::span<DictionaryEntry const> dictionary)
{
    std::vector<std::string> vocabulary;
    for (auto const& entry : dictionary) {
        for (auto const* field : { &entry.spoken, &entry.replacement }) {
            auto tokens = context_tokens(*field);
            vocabulary.insert(vocabulary.end(), std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
        }
    }
    return vocabulary;
}

bool is_dictionary_only_transcription(std::string_view text, std::span<DictionaryEntry const> dictionary)
{
    if (dictionary.empty())
        return false;
    auto const tokens = context_tokens(text);
    // Needed because `all_of` is true for an empty range.
    if (tokens.empty())
        return false;
    auto const vocabulary = dictionary_vocabulary(dictionary);
    if (vocabulary.empty())
        return false;
    // The set holds views into `vocabulary`, which must therefore outlive it unchanged.
    std::unordered_set<std::string_view> const known(vocabulary.begin(), vocabulary.end());
    return std::ranges::all_of(tokens, [&](std::string const& token) { return known.contains(token); });
}

}
