// Transcript clean-up: fixed local rules that tidy a recognised transcript.
//
// In order: personal-dictionary replacements, spoken punctuation words,
// filler words, adjacent repeated words, and a final whitespace and
// punctuation normalisation. Pure functions over UTF-8 text that keep no
// state, cannot fail and touch only their arguments, so any thread may call
// them, several at once. Every rule works on Unicode scalar values; an
// ill-formed byte sequence is carried along as one character that is
// neither whitespace, punctuation nor a word character. Every step runs in
// time linear in the text (and the pattern), however the text is made; the
// dictionary step leaves out a pair whose replacements would make the text
// longer than 16 times the transcript and 64 KiB (chained pairs would
// otherwise multiply its length without bound).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace core {

namespace cleanup_detail {
class DictionaryMatcher;
}

// One personal-dictionary pair, borrowed from the caller for the call.
// `from` is the spoken form exactly as stored (untrimmed), `to` the text
// put in its place.
struct DictionaryReplacement {
    std::string_view from;
    std::string_view to;
};

struct CleanupOptions {
    bool enabled { false };
    bool remove_fillers { false };
    bool remove_repetitions { false };
    bool spoken_punctuation { false };
};

struct CleanupResult {
    std::string original;
    std::string cleaned;
    // `cleaned` differs from `original`, byte for byte.
    bool changed { false };
};

// A personal dictionary made ready for the clean-up: the pairs copied in
// the order they are applied, and the matcher that finds them all in one
// pass. Building it costs time linear in the dictionary; a clean-up with
// it then costs the same whatever the dictionary's size, so it is built
// once per dictionary, not once per text. Immutable once built: any number
// of threads may clean with one at once.
class CompiledDictionary {
public:
    CompiledDictionary();
    explicit CompiledDictionary(std::span<DictionaryReplacement const> replacements);
    ~CompiledDictionary();
    CompiledDictionary(CompiledDictionary&&) noexcept;
    CompiledDictionary& operator=(CompiledDictionary&&) noexcept;

    // The pairs kept: those whose spoken form is not blank.
    std::size_t size() const;
    cleanup_detail::DictionaryMatcher const& matcher() const { return *m_matcher; }

private:
    std::unique_ptr<cleanup_detail::DictionaryMatcher const> m_matcher;
};

// The whole clean-up. With `enabled` off the text comes back unchanged and
// no rule runs; the replacements are read only with `enabled` on, the
// fillers only with `remove_fillers` on. A text that would clean to nothing
// but whitespace comes back unchanged.
CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    std::span<DictionaryReplacement const> replacements, std::span<std::string const> fillers);
// The same with the dictionary compiled beforehand; the result is the one
// the pairs it was built from give.
CleanupResult cleanup_text_with_fillers(std::string_view text, CleanupOptions const& options,
    CompiledDictionary const& dictionary, std::span<std::string const> fillers);

// The steps. Each returns the text unchanged when its pattern is empty.
//
// A `from` made only of ASCII letters and digits is replaced only as a
// whole word, case-sensitively; any other `from` wherever it stands.
std::string replace_dictionary_entry(std::string_view text, std::string_view from, std::string_view to);
// "逗号" and the other spoken marks, where both neighbours are absent,
// whitespace or punctuation.
std::string replace_spoken_punctuation(std::string_view text);
// Removes `phrase` where both neighbours are absent, whitespace or
// punctuation; with `ascii_case_insensitive` A-Z match a-z.
std::string remove_phrase_at_boundaries(std::string_view text, std::string_view phrase, bool ascii_case_insensitive);
// Per line: drops a whitespace-separated word whose key (punctuation
// stripped from its ends, lower-cased) repeats the last non-empty key.
std::string remove_adjacent_repetitions(std::string_view text);
// Per line: single spaces, no space before punctuation or after a
// full-width comma, full stop, enumeration comma, semicolon, colon,
// question or exclamation mark, no leading comma-like mark, no empty line.
std::string normalize_whitespace_and_punctuation(std::string_view text);

// The 32 ASCII punctuation characters and —‘’“”… 、。【】 ！（），：；？.
bool is_punctuation(char32_t scalar);

}
